#include "input/lexer.h"

#include "input/reader.h"
#include "state/conversion_state.h"

namespace {

constexpr int kLookAhead = kTokenHeadLength;

// US ends a parameter, RS ends the token and is left in the stream; bytes that
// are not digits are skipped. The value wraps at 16 bits, so large parameters
// come out negative, and an empty or zero parameter before RS reads as -1.
int16_t read_param(ConversionState& s, int base) {
    uint16_t value = 0;
    for (;;) {
        int16_t b = read_byte(s);
        int16_t signed_value = static_cast<int16_t>(value);
        if (b == -1) return signed_value > 0 ? signed_value : -1;
        if (b == kUs) return signed_value;
        if (b == kRs) {
            unread_byte(s, b);
            return signed_value > 0 ? signed_value : -1;
        }
        int digit = param_digit(b, base);
        if (digit >= 0) value = static_cast<uint16_t>(value * base + digit);
    }
}

}  // namespace

int16_t read_decimal_param(ConversionState& s) {
    return read_param(s, 10);
}
int16_t read_hex_param(ConversionState& s) {
    return read_param(s, 16);
}

// Only ESC and RS change the depth or end the token, so the bytes between
// them are passed over as one stretch; the byte-at-a-time loop below takes
// whatever the stretch leaves (those two, given-back bytes, a refill, a
// progress report).
void skip_token(ConversionState& s) {
    int depth = 1;
    for (;;) {
        skip_to_either(s, kEsc, kRs);
        int16_t b = read_byte(s);
        if (b == -1) return;
        if (b == kEsc) ++depth;
        if (b == kRs && --depth <= 0) return;
    }
}

void skip_to_token_end(ConversionState& s) {
    for (;;) {
        skip_to_either(s, kRs, kRs);  // as in skip_token, with RS the only byte that matters
        int16_t b = read_byte(s);
        if (b == -1 || b == kRs) return;
    }
}

// The first byte is not examined: in a well-formed stream it is the ESC.
int16_t next_token_is(ConversionState& s, uint16_t code) {
    uint8_t ahead[kLookAhead];
    int taken = 0;
    while (taken < kLookAhead) {
        int16_t b = read_byte(s);
        if (b == -1) break;
        ahead[taken++] = static_cast<uint8_t>(b);
    }
    for (int i = taken - 1; i >= 0; --i) unread_byte(s, ahead[i]);
    if (taken < kLookAhead || ahead[1] != kGs) return -1;
    return token_code(ahead + 2) == code ? 0 : -1;
}

// A -1 taken here goes back as 255, which the driver takes as the end of input.
void read_leading_token(ConversionState& s) {
    int16_t esc = read_byte(s);
    if (esc != kEsc) {
        unread_byte(s, esc);
        return;
    }
    int16_t after[kLookAhead - 1];
    for (int16_t& b : after) b = read_byte(s);
    uint8_t name[3] = {static_cast<uint8_t>(after[1]), static_cast<uint8_t>(after[2]),
                       static_cast<uint8_t>(after[3])};
    if (token_code(name) == kLeadingDocumentToken) {
        read_decimal_param(s);
        skip_token(s);
        return;
    }
    for (int i = kLookAhead - 2; i >= 0; --i) unread_byte(s, after[i]);
    unread_byte(s, esc);
}
