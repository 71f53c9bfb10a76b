// Reads a Wang PC 3.0 document back into its parts and checks every layout
// rule the writer promises. It knows the file's geometry from format/, as the
// filter does, and nothing of the filter's code, so it judges the filter's
// output from the outside.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "format/geometry.h"

namespace inspect {

// The file's geometry as sizes and offsets into the document's bytes.
constexpr size_t kBlockSize = ::kBlockSize;
constexpr size_t kBlockTextBytes = ::kBlockTextBytes;  // bytes 1022..1023 of a block are the link
constexpr size_t kHeaderAreaSize = ::kHeaderAreaSize;
constexpr size_t kPageIndexOffset = ::kPageIndexOffset;
constexpr size_t kPageIndexWords = ::kPageIndexWords;
constexpr size_t kFirstPageWord = ::kFirstPageWord;  // words 5..127 list the body pages
constexpr size_t kBlockMapOffset = ::kBlockMapOffset;
constexpr size_t kBlockMapSize = ::kBlockMapSize;
constexpr size_t kMaxPageBlocks = ::kPageBlocks;
constexpr size_t kRunListSize = ::kRunListSize;  // a record's run list holds at most this many
constexpr uint16_t kNoBlock = ::kNoBlock;        // an unused page-index word, a last block's link
constexpr uint8_t kFirstTag = kFirstPageTag;

constexpr uint8_t kMarker = kEndOfPage;
constexpr uint8_t kFormatLineStart = ::kFormatLineStart;
constexpr uint8_t kFormatLineEnd = ::kFormatLineEnd;
constexpr uint8_t kTabMark = ::kTabMark;
constexpr size_t kMinLineWidth = ::kMinLineWidth;
constexpr size_t kMaxLineWidth = ::kMaxLineWidth;

enum class RecordKind { kBodyPage, kRunningText2, kRunningText1 };
const char* record_kind_name(RecordKind kind);  // "page", "running text 2", "running text 1"

// One entry of a run list: a stretch of record text under one attribute.
struct RunEntry {
    uint8_t attribute = 0;
    uint16_t length = 0;  // 1..256: the stored length byte plus 1
    size_t start = 0;     // offset of the run's first byte in the record's covered bytes
};

// A format line found in the record text: 0x86, pitch byte, 0x20/0x82 ..., 0x83.
struct FormatLine {
    size_t offset = 0;  // index of its 0x86 in the record text
    size_t width = 0;   // bytes from 0x86 to 0x83, both included; 0 when no 0x83 closes it
    uint8_t pitch = 0;
    std::vector<size_t> tab_stops;  // indices within the line that hold 0x82
    bool well_formed = false;       // closed by 0x83, width 5..158, index 2 is 0x20
};

struct Record {
    RecordKind kind = RecordKind::kBodyPage;
    int page = 0;  // 1-based for body pages, 0 for running text
    uint16_t first_block = 0;
    std::vector<uint16_t> blocks;  // the chain, first to last, as the links give it
    uint8_t tag = 0;               // block map entry of the first block
    // Bytes 0..1021 of every block of the chain, with the zero padding after
    // the record's last nonzero byte removed.
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> text;  // the record text: everything before the marker
    bool has_marker = false;    // a 0x1F stands right before the run list
    // The run list in the order it was built (the stored bytes reversed):
    // 0xFF 0x00, then attribute and length-1 per entry, then 0xFF.
    std::vector<uint8_t> run_list;
    bool run_list_complete = false;  // start pair and end byte both found
    std::vector<RunEntry> runs;      // in text order
    std::vector<FormatLine> format_lines;
};

struct Document {
    size_t file_size = 0;
    size_t block_count = 0;  // whole blocks in the file, block 0 included
    std::array<uint16_t, kPageIndexWords> page_index{};
    std::array<uint8_t, kBlockMapSize> block_map{};
    std::vector<uint16_t> links;  // link word of each block; entry 0 is unused
    // Body pages in page order, then running text 2, then running text 1: the
    // order in which the writer writes them.
    std::vector<Record> records;
    std::vector<std::string> problems;  // what could not be parsed (short file, broken chain, ...)
};

// Never fails: whatever cannot be read is described in `problems`.
Document parse_document(std::span<const uint8_t> bytes);

// Every violation of the document layout, one sentence each; empty when the
// document is well-formed.
std::vector<std::string> check_document(std::span<const uint8_t> bytes);
// The same for a document parsed already from those bytes.
std::vector<std::string> check_document(const Document& d, std::span<const uint8_t> bytes);

// The record text without its format lines (those closed by 0x83).
std::vector<uint8_t> text_without_format_lines(const Record& record);

// The record text without its format lines, as printable text: 0x83 as "\n",
// 0x82 as "\t", 0x1F as "\f", other bytes outside 0x20..0x7E as "\xNN".
std::string record_plain_text(const Record& record);

// Review form of a document: a header line per block, then one line per 16
// bytes with its file offset and hex bytes; lines of 16 zero bytes are left
// out. parse_hex_dump turns the text back into the bytes (the file length
// comes from the block headers).
std::string hex_dump(std::span<const uint8_t> bytes);
std::vector<uint8_t> parse_hex_dump(std::string_view text);

}  // namespace inspect
