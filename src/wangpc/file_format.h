// The page index as kept in memory, over the file's sizes and places
// (format/geometry.h). Everything else in wangpc/ stands on this.
#pragma once

#include <cstdint>

#include "format/geometry.h"
#include "state/conversion_state.h"

constexpr int kLastTagByte = kBlockMapSize - 1;  // repeats the tag of the last record written

// Page-index words as kept in memory (little-endian, as in the file). Words
// outside 0..127 read as kNoBlock and are never stored.
inline uint16_t page_word(const ConversionState& s, int index) {
    if (index < 0 || index > kLastPageWord) return kNoBlock;
    return static_cast<uint16_t>(s.writer.page_index[2 * index] |
                                 (s.writer.page_index[2 * index + 1] << 8));
}

inline void set_page_word(ConversionState& s, int index, uint16_t value) {
    if (index < 0 || index > kLastPageWord) return;
    s.writer.page_index[2 * index] = static_cast<uint8_t>(value & 0xFF);
    s.writer.page_index[2 * index + 1] = static_cast<uint8_t>(value >> 8);
}
