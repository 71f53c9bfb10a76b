// Characters into the current stream: the body's text blocks or the running
// text being collected.
#pragma once

#include <cstdint>
#include <cstring>

#include "state/conversion_state.h"
#include "wangpc/block_store.h"
#include "wangpc/runs.h"

void emit_char(ConversionState& s, uint16_t c);
void emit_main_char(ConversionState& s, uint16_t c);  // always the body, no format line

// How many characters emit_char would now put into the body with a store and
// a count each and nothing else: no format line or page close due, no
// attribute change pending, no block end, page threshold or 256-byte cut on
// the way. emit_plain_text emits that many at most, at once, exactly as
// emit_char would one by one.
inline int16_t plain_text_room(const ConversionState& s) {
    const Writer& w = s.writer;
    if (w.format_line_pending > 0 || w.new_page_pending || w.attr_pending || s.running[0].active ||
        s.running[1].active)
        return 0;
    int16_t block = body_block_room(s);
    int16_t run = plain_run_room(w.body);
    return block < run ? block : run;
}

// Whether emit_char would put a byte other than 0x00 into the body with a
// store and count_run_char and nothing else: no running text collecting, no
// format line or page close due, and room in the block. Unlike
// plain_text_room this holds at a pending attribute and a 256-byte cut,
// which count_run_char deals with.
inline bool body_char_fits(const ConversionState& s) {
    const Writer& w = s.writer;
    return w.format_line_pending <= 0 && !w.new_page_pending && !s.running[0].active &&
           !s.running[1].active && body_block_room(s) > 0;
}

// emit_char for a byte other than 0x00 where body_char_fits.
inline void emit_body_char(ConversionState& s, uint8_t c) {
    s.writer.last_emitted_char = c;
    s.writer.one_char_buf = c;
    store_plain_text(s, &s.writer.one_char_buf, 1);
    count_run_char(s, s.writer.body);
}

// Where a stretch of plain text may be copied before emit_plain_text_in_place
// counts it: room for plain_text_room(s) bytes, and whatever is stored there
// past the stretch is overwritten by later text or cleared before the block
// is written.
inline uint8_t* plain_text_slot(ConversionState& s) {
    return s.writer.text_block + s.writer.text_cursor;
}

// emit_plain_text for n bytes already at plain_text_slot(s).
inline void emit_plain_text_in_place(ConversionState& s, int16_t n) {
    if (n <= 0) return;
    uint8_t last = s.writer.text_block[s.writer.text_cursor + n - 1];
    s.writer.text_cursor = static_cast<int16_t>(s.writer.text_cursor + n);
    count_plain_run_chars(s.writer.body, n);
    s.writer.last_emitted_char = last;
    s.writer.one_char_buf = last;
}

inline void emit_plain_text(ConversionState& s, const uint8_t* bytes, int16_t n) {
    if (n <= 0) return;
    std::memcpy(plain_text_slot(s), bytes, static_cast<size_t>(n));
    emit_plain_text_in_place(s, n);
}
