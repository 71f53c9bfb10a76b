// Characters into the current stream: the body's text blocks or the running
// text being collected.
#pragma once

#include <cstdint>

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

inline void emit_plain_text(ConversionState& s, const uint8_t* bytes, int16_t n) {
    if (n <= 0) return;
    store_plain_text(s, bytes, n);
    count_plain_run_chars(s.writer.body, n);
    s.writer.last_emitted_char = bytes[n - 1];
    s.writer.one_char_buf = bytes[n - 1];
}
