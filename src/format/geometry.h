// The document file's sizes and places, the rule that closes a full page and
// the bytes a format line is made of: what the filter writes, what the
// inspector reads back, and what qlxconv's writer and viewer predict.
#pragma once

#include <cstdint>

// ---- blocks and the tables of block 0 --------------------------------------
constexpr int kBlockSize = 1024;
constexpr int kBlockTextBytes = 1022;  // bytes 1022..1023 of a block are the link
constexpr int kHeaderAreaSize = 256;
constexpr int kPageIndexOffset = 256;
constexpr int kPageIndexWords = 128;
constexpr int kBlockMapOffset = 512;
constexpr int kBlockMapSize = 512;
constexpr int kFirstPageWord = 5;  // words 0..4 describe the document, 5..127 list body pages
constexpr int kLastPageWord = kPageIndexWords - 1;
constexpr int kRunningText1Word = 2;  // the page-index words of the running-text records
constexpr int kRunningText2Word = 3;
constexpr uint16_t kNoBlock = 0xFFFF;  // an unused page-index word; a last block's link
constexpr uint8_t kFirstPageTag = 0xFE;

// ---- record bytes ----------------------------------------------------------
constexpr uint8_t kEndOfPage = 0x1F;
constexpr uint8_t kFormatLineStart = 0x86;
constexpr uint8_t kFormatLineEnd = 0x83;  // also the hard line end in text
constexpr uint8_t kTabMark = 0x82;
constexpr int kRunListSize = 256;
// A run list, stored reversed after the page's text, opens with this pair,
// then holds an attribute and a length less one per run, and ends with
// kRunListEnd.
constexpr uint8_t kRunListStart[2] = {0xFF, 0x00};
constexpr uint8_t kRunListEnd = 0xFF;
constexpr int kRunPiece = 256;             // a run is cut into pieces of at most this many bytes
constexpr int kPieceLast = kRunPiece - 1;  // bytes in the open run when the next one fills a piece
constexpr int kRunningTextSize = 1048;
constexpr int kFormatLineSize = 256;

// ---- format lines ----------------------------------------------------------
// Bounds of a format line's width, whatever the margins say.
constexpr int kMinLineWidth = 5;
constexpr int kMaxLineWidth = 158;
constexpr int clamp_line_width(int width) {
    return width < kMinLineWidth ? kMinLineWidth : (width > kMaxLineWidth ? kMaxLineWidth : width);
}
// The width a format line takes from the margins token's left and right
// columns, both counted in.
constexpr int line_width_of_margins(int left, int right) {
    return clamp_line_width(right - left + 1);
}
// A format line is 0x86, the pitch, then one byte per text column, the first
// of which never carries a tab mark, and 0x83: the byte at this index stands
// for the first text column.
constexpr int kFirstColumnIndex = 2;
constexpr int column_of_index(int index) {
    return index - kFirstColumnIndex;
}
constexpr int index_of_column(int column) {
    return column + kFirstColumnIndex;
}

// A tab or an indent at text column `column` takes the text to the first tab
// stop right of it; where the format line marks none there (a format line
// with no tab marks marks none at all), one column on. `stops` are the
// format line's tab stops as text columns, ascending.
template <typename Stops>
constexpr int tab_target(const Stops& stops, int column) {
    for (auto stop : stops)
        if (static_cast<int>(stop) > column) return static_cast<int>(stop);
    return column + 1;
}

// ---- pages -------------------------------------------------------------------
constexpr int kPageBlocks = 4;
constexpr int kLastStage = kPageBlocks - 1;  // the block where the close margin applies
// A page's stage once it must close: past its last block, or full before it.
constexpr int kFullStage = kPageBlocks;
constexpr int kPageCloseMargin = 1010;
// The body text a page holds, format lines included, less its run list.
constexpr int kPageTextLimit = kLastStage * kBlockTextBytes + kPageCloseMargin;
// A body byte is stored only while the page's run list holds at most this
// many bytes: counting it may add 2, the marker's count 2 more, the close 2.
constexpr int kBodyRunsCloseAt = kRunListSize - 6;
// What a run list grows by as its page closes: the open run's length and
// the list's end byte.
constexpr int kRunListCloseBytes = 2;

// The page rule: a body page whose text so far (format lines included) is
// text_bytes, with a run list of run_list_bytes as it stands, stores one more
// byte; otherwise that byte closes it and opens the next page.
constexpr bool page_stores_byte(int text_bytes, int run_list_bytes) {
    return run_list_bytes <= kBodyRunsCloseAt && text_bytes + run_list_bytes < kPageTextLimit;
}

// The page index lists this many body pages at most; the filter stops, with
// status 11, once it has opened the last.
constexpr int kPageIndexLimit = kPageIndexWords - 1;
// The pages of a document cut at the limit, its last cut in the middle.
constexpr int kPagesAtTheLimit = kPageIndexLimit - kFirstPageWord + 1;
static_assert(kPagesAtTheLimit == 123);
// The pages a document can hold and still be closed by the filter itself:
// one more and it is cut in the middle of its last page.
constexpr int kMaxClosedPages = kLastPageWord - kFirstPageWord;
static_assert(kMaxClosedPages == 122);
