// The character each code from 128 to 255 becomes in a document. Kept apart
// from the token table so that programs outside the filter (the front end,
// the document viewer) read the very same table.
#pragma once

#include <cstdint>

inline constexpr uint16_t kFirstHighCode = 0x80;
inline constexpr uint16_t kLastHighCode = 0xFF;

// The X a code without a counterpart becomes.
inline constexpr uint8_t kNoCounterpart = 0x58;

// Entry k is the character for source code 128 + k. kNoCounterpart stands
// for a character without a counterpart; box drawing becomes + | - =.
// clang-format off
inline constexpr uint8_t char_map_high[128] = {
    // 80..8F
    0x99, 0xE8, 0xAE, 0xA0, 0xA3, 0xA1, 0xA6, 0xA9, 0xAC, 0xAF, 0xAD, 0xC6, 0xC3, 0xC4, 0x93, 0x96,
    // 90..9F
    0x9E, 0xA8, 0x98, 0xC9, 0xCC, 0xCA, 0xE5, 0xE6, 0x79, 0xBC, 0xD8, 0x7F, 0xF0, 0xF2, 0x50, 0xF1,
    // A0..AF
    0xA2, 0xC5, 0xCB, 0xE7, 0xC8, 0xB8, 0xDC, 0xEC, 0x8F, 0x2D, 0x2D, 0xF4, 0xF3, 0x8E, 0xDD, 0xED,
    // B0..BF
    0x58, 0x58, 0x58, 0x7C, 0x2B, 0x2B, 0x2B, 0x2B, 0x2B, 0x2B, 0x7C, 0x2B, 0x2B, 0x2B, 0x2B, 0x2B,
    // C0..CF
    0x2B, 0x2B, 0x2B, 0x2B, 0x2D, 0x2B, 0x2B, 0x2B, 0x2B, 0x2B, 0x2B, 0x2B, 0x2B, 0x3D, 0x2B, 0x2B,
    // D0..DF
    0x2B, 0x2B, 0x2B, 0x2B, 0x2B, 0x2B, 0x2B, 0x2B, 0x2B, 0x2B, 0x2B, 0x58, 0x58, 0x58, 0x58, 0x58,
    // E0..EF
    0x61, 0xEE, 0x58, 0x58, 0x58, 0x58, 0x58, 0x58, 0x58, 0x58, 0x58, 0x58, 0x58, 0xCF, 0x58, 0x58,
    // F0..FF
    0x3D, 0x8D, 0x3E, 0x3C, 0x58, 0x58, 0x58, 0x7E, 0x80, 0x9B, 0x58, 0x58, 0x58, 0x58, 0x87, 0x58,
};
// clang-format on

// The code page 437 code whose character a document byte stands for, when
// exactly one code maps there and the byte is not plain ASCII text; -1 when
// the byte is ASCII or a stand-in shared by several codes.
constexpr int char_map_source(uint8_t document_byte) {
    if (document_byte < 0x7F) return -1;
    int found = -1;
    for (int k = 0; k < 128; ++k) {
        if (char_map_high[k] != document_byte) continue;
        if (found >= 0) return -1;
        found = static_cast<int>(kFirstHighCode) + k;
    }
    return found;
}

// Whether a code from 128 to 255 reaches a document as its own character
// rather than as a stand-in that other codes share.
constexpr bool char_map_keeps(uint16_t code) {
    return code >= kFirstHighCode && code <= kLastHighCode &&
           char_map_source(char_map_high[code - kFirstHighCode]) == code;
}

// Whether a code from 128 to 255 reaches a document as a stand-in that says
// what it was ('y' for ÿ, '+' for a box corner): neither as itself nor as
// the X of no counterpart.
constexpr bool char_map_stands_in(uint16_t code) {
    return code >= kFirstHighCode && code <= kLastHighCode && !char_map_keeps(code) &&
           char_map_high[code - kFirstHighCode] != kNoCounterpart;
}
