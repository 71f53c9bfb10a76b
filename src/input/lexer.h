// Token syntax: ESC GS, three name bytes, parameters ended by US, RS at the end.
#pragma once

#include <cstdint>

#include "format/stream_bytes.h"

struct ConversionState;

int16_t read_decimal_param(ConversionState& s);
int16_t read_hex_param(ConversionState& s);
void skip_token(ConversionState& s);         // through the closing RS, counting nesting
void skip_to_token_end(ConversionState& s);  // through the next RS, nesting ignored
int16_t next_token_is(ConversionState& s, uint16_t code);  // 0 when it is, -1 when not
void read_leading_token(ConversionState& s);
