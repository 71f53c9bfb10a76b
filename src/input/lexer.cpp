// PLACEHOLDER: replaced by the lexer implementation.
#include "input/lexer.h"
#include "state/conversion_state.h"
uint16_t token_code(const uint8_t*) { return 0; }
int16_t read_decimal_param(ConversionState&) { return -1; }
int16_t read_hex_param(ConversionState&) { return -1; }
int16_t skip_token(ConversionState&) { return 0; }
int16_t skip_to_token_end(ConversionState&) { return 0; }
int16_t next_token_is(ConversionState&, uint16_t) { return -1; }
int16_t read_leading_token(ConversionState&) { return 0; }
