// Token syntax: ESC GS, three name bytes, parameters ended by US, RS at the end.
#pragma once

#include <cstdint>

struct ConversionState;

constexpr uint8_t kEsc = 0x1B;
constexpr uint8_t kGs = 0x1D;
constexpr uint8_t kRs = 0x1E;
constexpr uint8_t kUs = 0x1F;
constexpr uint16_t kLeadingDocumentToken = 4388;

// Index 0 is the space, which every byte not found from index 1 on shares.
inline constexpr char kThirdLetterAlphabet[] = " ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

constexpr uint16_t third_letter_index(uint8_t b) {
    if (b >= 'A' && b <= 'Z') return static_cast<uint16_t>(b - 64);
    for (int i = sizeof kThirdLetterAlphabet - 2; i >= 1; --i)
        if (static_cast<uint8_t>(kThirdLetterAlphabet[i]) == b) return static_cast<uint16_t>(i);
    return 0;
}

// A token's 16-bit code from its three name bytes: the first two letters in
// five bits each, the third as its index in kThirdLetterAlphabet. Nothing is
// masked: a first or second byte outside A..Z spills into the next field or,
// below 64, sets every bit above its own. Codes are only compared.
template <typename Byte>
constexpr uint16_t token_code(const Byte* name) {
    auto first = static_cast<uint16_t>(static_cast<uint8_t>(name[0]) - 64);
    auto second =
        static_cast<uint16_t>(static_cast<uint16_t>(static_cast<uint8_t>(name[1]) - 64) << 5);
    auto third = static_cast<uint16_t>(third_letter_index(static_cast<uint8_t>(name[2])) << 10);
    return static_cast<uint16_t>(first | second | third);
}
static_assert(token_code("SNL") == 12755 && token_code("WS5") == 33399);
int16_t read_decimal_param(ConversionState& s);
int16_t read_hex_param(ConversionState& s);
void skip_token(ConversionState& s);         // through the closing RS, counting nesting
void skip_to_token_end(ConversionState& s);  // through the next RS, nesting ignored
int16_t next_token_is(ConversionState& s, uint16_t code);  // 0 when it is, -1 when not
void read_leading_token(ConversionState& s);
