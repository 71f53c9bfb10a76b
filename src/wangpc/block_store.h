// Text blocks, page closes and the final document tables.
#pragma once

#include <cstdint>
#include <cstring>

#include "state/conversion_state.h"
#include "wangpc/file_format.h"

void write_reversed_bytes(ConversionState& s, const uint8_t* bytes, int16_t n);
void continue_block(ConversionState& s);
void close_page(ConversionState& s);
void flush_block(ConversionState& s);
[[nodiscard]] int16_t finish_document(ConversionState& s);  // kOk, kWriteFailed or kWroteNothing

// Stores text bytes into the block, continuing into the next block or closing
// the page as due; returns how many it stored: none when the buffer starts
// with 0x00, fewer than n when the page limit stops it. Bytes that are
// not stored must not be counted into a run.
int16_t store_text_bytes(ConversionState& s, const uint8_t* bytes, int16_t n);
// How many bytes store_text_bytes would now put into the block with nothing
// else to do for any of them: its make_room returns at once, changing
// nothing, while no page close is pending, the run list (which these bytes
// leave as it is) is short of its close, and the cursor is short of the
// block's end and, in the fourth block, of the threshold. store_plain_text
// stores that many at most, at once.
inline int16_t body_block_room(const ConversionState& s) {
    const Writer& w = s.writer;
    if (w.new_page_pending || w.page_break_stage > kLastStage || w.body.end > kBodyRunsCloseAt)
        return 0;
    int end = kBlockTextBytes;
    if (w.page_break_stage == kLastStage && kPageCloseMargin - w.body.end < end)
        end = kPageCloseMargin - w.body.end;
    return static_cast<int16_t>(end > w.text_cursor ? end - w.text_cursor : 0);
}

// store_text_bytes, in one copy when the block has room for all n bytes.
int16_t store_line_bytes(ConversionState& s, const uint8_t* bytes, int16_t n);

inline void store_plain_text(ConversionState& s, const uint8_t* bytes, int16_t n) {
    std::memcpy(s.writer.text_block + s.writer.text_cursor, bytes, static_cast<size_t>(n));
    s.writer.text_cursor = static_cast<int16_t>(s.writer.text_cursor + n);
}

// Whether n more bytes fit on the current body page without a close.
bool body_page_has_room(const ConversionState& s, int16_t n);
// A further body page may be opened: the page index has a word for it, or the
// finish is writing its records.
bool may_open_page(const ConversionState& s);
