// PLACEHOLDER: replaced by the exception list.
#include "entry/exception_list.h"
#include "state/conversion_state.h"
int16_t open_exception_list(ConversionState&, const char*) { return 0; }
void close_exception_list(ConversionState&) {}
int16_t log_exception_token(ConversionState&) { return 0; }
