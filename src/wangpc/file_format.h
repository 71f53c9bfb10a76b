// The document file's fixed sizes and places, and the page index as kept in
// memory. Everything else in wangpc/ stands on this.
#pragma once

#include <cstdint>

#include "state/conversion_state.h"

constexpr int kBlockSize = 1024;
constexpr int kBlockTextBytes = 1022;  // bytes 1022..1023 of a block are the link
constexpr int kPageCloseMargin = 1010;
constexpr int kRunListSize = 256;
constexpr int kRunningTextSize = 1048;
constexpr int kFormatLineSize = 256;
constexpr int kPageIndexWords = 128;
constexpr int kBlockMapSize = 512;
constexpr int kHeaderAreaSize = 256;
constexpr int kPageIndexOffset = 256;
constexpr int kBlockMapOffset = 512;
constexpr int kFirstPageWord = 5;  // words 0..4 describe the document, 5..127 list body pages
constexpr int kLastPageWord = kPageIndexWords - 1;
constexpr int kRunningText1Word = 2;  // the page-index words of the running-text records
constexpr int kRunningText2Word = 3;
constexpr int kLastTagByte = kBlockMapSize - 1;  // repeats the tag of the last record written
constexpr uint16_t kNoBlock = 0xFFFF;            // an unused page-index word; a last block's link
constexpr uint8_t kEndOfPage = 0x1F;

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
