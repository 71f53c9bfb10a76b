// Tokens without a row in the token table: reported to a file, inline, or not
// at all, as the options say.
#pragma once

#include <cstdint>

struct ConversionState;

int16_t open_exception_list(ConversionState& s, const char* path);  // 0 or 6
void close_exception_list(ConversionState& s);
// Consumes the token whose three letters are in token_name_buf. 0 or 7.
int16_t log_exception_token(ConversionState& s);
