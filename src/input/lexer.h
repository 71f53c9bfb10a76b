// Token syntax: ESC GS, three name bytes, parameters ended by US, RS at the end.
#pragma once

#include <cstdint>

struct ConversionState;

constexpr uint8_t kEsc = 0x1B;
constexpr uint8_t kGs = 0x1D;
constexpr uint8_t kRs = 0x1E;
constexpr uint8_t kUs = 0x1F;
constexpr uint16_t kLeadingDocumentToken = 4388;

uint16_t token_code(const uint8_t* name);
int16_t read_decimal_param(ConversionState& s);
int16_t read_hex_param(ConversionState& s);
int16_t skip_token(ConversionState& s);         // through the closing RS, counting nesting
int16_t skip_to_token_end(ConversionState& s);  // through the next RS, nesting ignored
int16_t next_token_is(ConversionState& s, uint16_t code);  // 0 when it is, -1 when not
int16_t read_leading_token(ConversionState& s);
