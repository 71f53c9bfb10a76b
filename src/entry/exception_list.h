// Tokens without a row in the token table: reported to a file, inline, or not
// at all, as the options say.
#pragma once

#include <cstdint>

struct ConversionState;

[[nodiscard]] int16_t open_exception_list(ConversionState& s,
                                          const char* path);  // kOk or kCannotOpenExceptionList
void close_exception_list(ConversionState& s);
// Consumes the unlisted token whose three letters are in token_name_buf.
// 0, or kExceptionListWriteFailed, which stops the conversion at once.
[[nodiscard]] int16_t log_exception_token(ConversionState& s);
