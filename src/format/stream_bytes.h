// The bytes an intermediate stream is made of, and the code that names a
// token. The filter's lexer and every reader of streams outside it (qlxconv's
// scanner, the front end's writer) take them from here.
#pragma once

#include <cstdint>

constexpr uint8_t kEsc = 0x1B;
constexpr uint8_t kGs = 0x1D;
constexpr uint8_t kRs = 0x1E;
constexpr uint8_t kUs = 0x1F;
// Met outside a token, it ends the document: nothing after it is read.
constexpr uint8_t kEndOfDocument = 0xFF;
// Bytes the main loop takes as text; 0x7F is text too. Every other byte
// outside a token but ESC and 0xFF is dropped as a stray byte.
constexpr uint8_t kFirstTextByte = 0x20;
constexpr uint8_t kLastTextByte = 0x7F;
constexpr int kTokenNameLength = 3;
// ESC, GS and the name: the bytes a token starts with.
constexpr int kTokenHeadLength = 2 + kTokenNameLength;
constexpr uint16_t kLeadingDocumentToken = 4388;

constexpr bool is_text_byte(uint8_t b) {
    return b >= kFirstTextByte && b <= kLastTextByte;
}

// Index 0 is the space, which every byte not found from index 1 on shares.
inline constexpr char kThirdLetterAlphabet[] = " ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
static_assert(sizeof kThirdLetterAlphabet - 1 == 37);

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
static_assert(token_code("DID") == kLeadingDocumentToken);

// The value of a parameter digit in the given base (10 or 16), or -1.
constexpr int param_digit(int b, int base) {
    if (b >= '0' && b <= '9') return b - '0';
    if (base != 16) return -1;
    if (b >= 'A' && b <= 'F') return b - 'A' + 10;
    if (b >= 'a' && b <= 'f') return b - 'a' + 10;
    return -1;
}
