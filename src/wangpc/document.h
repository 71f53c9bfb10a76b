// The document file: header area, page index and block map, and the writer's
// buffers.
#pragma once

#include <cstdint>

struct ConversionState;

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
constexpr int kLastTagByte = kBlockMapSize - 1;  // repeats the tag of the last record written
constexpr uint16_t kNoBlock = 0xFFFF;            // an unused page-index word; a last block's link
constexpr uint8_t kEndOfPage = 0x1F;

// Allocates the writer's buffers and writes the 1024-byte header area. 0, 4 or
// 8; 10 when a placeholder write wrote nothing.
int16_t start_document(ConversionState& s);
// Releases every writer buffer (those allocated so far); safe to call twice.
void release_writer_buffers(ConversionState& s);

// Page-index words as kept in memory (little-endian, as in the file). Words
// outside 0..127 read as kNoBlock and are never stored.
uint16_t page_word(const ConversionState& s, int index);
void set_page_word(ConversionState& s, int index, uint16_t value);
