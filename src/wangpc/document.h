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

// Allocates the writer's buffers and writes the 1024-byte header area. 0, 4 or 8.
int16_t start_document(ConversionState& s);
// Releases every writer buffer (those allocated so far); safe to call twice.
void release_writer_buffers(ConversionState& s);
