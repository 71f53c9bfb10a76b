// Text looked at eight bytes at a time: the bytes of a word in their order
// in memory, each byte a test finds marked by its high bit.
#pragma once

#include <cstdint>

namespace frontend {

inline constexpr uint64_t kOnes = 0x0101010101010101ULL;
inline constexpr uint64_t kHighBits = 0x8080808080808080ULL;

// The bytes of x equal to c; exact for every byte.
constexpr uint64_t bytes_equal(uint64_t x, char c) {
    constexpr uint64_t kLow7 = ~kHighBits;
    uint64_t y = x ^ (kOnes * static_cast<unsigned char>(c));
    return ~(((y & kLow7) + kLow7) | y) & kHighBits;
}

}  // namespace frontend
