#include "wangpc/emit.h"

#include <cstring>

#include "state/conversion_state.h"
#include "wangpc/block_store.h"
#include "wangpc/file_format.h"
#include "wangpc/format_line.h"
#include "wangpc/runs.h"

namespace {

// Counts `n` format-line bytes into the open run, without letting a pending
// attribute change take effect before the character that follows them.
void count_format_line(ConversionState& s, int16_t n, RunList& list) {
    Writer& w = s.writer;
    uint16_t saved_value = w.attr_value;
    bool saved_pending = w.attr_pending;
    w.attr_pending = false;
    count_run_chars(s, list, n);
    w.format_line_pending = 0;
    w.attr_value = saved_value;
    w.attr_pending = saved_pending;
}

void emit_running_char(ConversionState& s, RunningText& r, uint16_t c) {
    uint8_t byte = static_cast<uint8_t>(c & 0xFF);
    // A running text is one record: a page end inside it would give the record
    // a second marker, and a zero byte is never part of a record's text.
    if (byte == 0x00 || byte == kEndOfPage) return;
    if (s.writer.format_line_pending > 0) {
        build_format_line(s);
        int16_t width = format_line_length(s);
        // A line that does not fit whole is left out: half a line is no line.
        if (r.end + width <= kRunningTextSize) {
            std::memcpy(r.text + r.end, s.writer.format_line, static_cast<size_t>(width));
            r.end = static_cast<int16_t>(r.end + width);
            count_format_line(s, width, r.runs);
        }
        s.writer.format_line_pending = 0;
    }
    if (r.end >= kRunningTextSize) return;  // beyond the buffer: dropped, not counted
    r.text[r.end++] = byte;
    count_run_char(s, r.runs);
}

void emit_body_format_line(ConversionState& s) {
    build_format_line(s);
    int16_t width = format_line_length(s);
    if (!s.writer.new_page_pending && !body_page_has_room(s, width)) {
        // The page would close inside the line: close it now, as a full page,
        // and the line that opens the next page takes this one's place.
        s.writer.page_break_stage = kFullStage;
        s.writer.new_page_pending = true;
        if (may_open_page(s)) close_page(s);
        s.writer.format_line_pending = 0;
        return;
    }
    int16_t stored = store_line_bytes(s, s.writer.format_line, width);
    count_format_line(s, stored, s.writer.body);
    s.writer.format_line_pending = 0;
}

}  // namespace

void emit_char(ConversionState& s, uint16_t c) {
    s.writer.last_emitted_char = c;
    if (RunningText* r = collecting_running_text(s)) {
        emit_running_char(s, *r, c);
        return;
    }
    if (s.writer.format_line_pending > 0 || s.writer.new_page_pending) emit_body_format_line(s);
    s.writer.one_char_buf = static_cast<uint8_t>(c & 0xFF);
    // With room in the block, store_text_bytes would only store the byte (a
    // zero byte it stores not at all).
    if (s.writer.one_char_buf != 0x00 && body_block_room(s) > 0) {
        store_plain_text(s, &s.writer.one_char_buf, 1);
        count_run_char(s, s.writer.body);
        return;
    }
    if (store_text_bytes(s, &s.writer.one_char_buf, 1) == 1) count_run_char(s, s.writer.body);
}

void emit_main_char(ConversionState& s, uint16_t c) {
    // Any byte can come here (a token letter in an inline mark): one that the
    // record layout reserves would end the page or open a format line in the
    // middle of the text.
    uint8_t byte = static_cast<uint8_t>(c & 0xFF);
    if (byte == kEndOfPage || byte == kFormatLineStart) return;
    s.writer.one_char_buf = byte;
    if (store_text_bytes(s, &s.writer.one_char_buf, 1) == 1) count_run_char(s, s.writer.body);
}
