#include "wangpc/emit.h"

#include <cstring>

#include "state/conversion_state.h"
#include "wangpc/block_store.h"
#include "wangpc/document.h"

namespace {

constexpr uint8_t kFormatLineStart = 0x86;
constexpr uint8_t kFormatLineEnd = 0x83;
constexpr uint8_t kTabMark = 0x82;
constexpr int kMinLineWidth = 5;
constexpr int kMaxLineWidth = 158;
constexpr int kFirstTabIndex = 3;     // index 2 of a format line is always a space
constexpr uint8_t kFullPiece = 0xFF;  // length byte of a 256-byte piece of a run
constexpr int kPieceLast = 255;       // bytes in the open run when the next one fills a piece

// A running text's list is appended after a fresh start pair at the finish and
// followed there by the marker's count (one byte at most: the close that opens
// the record has cleared any pending attribute) and the two closing bytes;
// one byte is left to spare.
constexpr int kRunningRunsRoom = kRunListSize - 6;
// What the 256-byte cuts of a full buffer may still need (a length byte and
// the next piece's attribute byte each), and the first run's attribute byte.
constexpr int kRunningCutReserve = 2 * (kRunningTextSize / kRunListSize) + 1;

struct RunningStream {
    uint8_t* buf;
    int16_t& end;
    uint8_t* runs;
    int16_t& runs_end;
    uint8_t& count;
};

RunningStream running_stream(ConversionState& s) {
    if (s.in_running_text_2 == 1)
        return {s.running_text_2_buf, s.running_text_2_end, s.running_text_2_runs,
                s.running_text_2_runs_end, s.running_text_2_run_count};
    return {s.running_text_1_buf, s.running_text_1_end, s.running_text_1_runs,
            s.running_text_1_runs_end, s.running_text_1_run_count};
}

bool in_running_text(const ConversionState& s) {
    return s.in_running_text_2 == 1 || s.in_running_text_1 == 1;
}

void append_run_byte(uint8_t* runs, int16_t& end, uint8_t byte) {
    if (end >= kRunListSize) return;
    runs[end++] = byte;
}

void append_body_run_byte(ConversionState& s, uint8_t byte) {
    append_run_byte(s.body_runs, s.body_runs_end, byte);
    s.run_list_length = s.body_runs_end;
}

void count_running_run_char(ConversionState& s, RunningStream r) {
    if (s.attr_pending == 1) {
        s.attr_pending = 0;
        // A list without room for the change keeps the byte in the open run.
        if (r.runs_end + 2 + kRunningCutReserve <= kRunningRunsRoom) {
            // A run that is still empty gets no length byte.
            if (r.count > 0) append_run_byte(r.runs, r.runs_end, r.count - 1);
            append_run_byte(r.runs, r.runs_end, static_cast<uint8_t>(s.attr_value & 0xFF));
            r.count = 1;
            return;
        }
    }
    if (r.count == kPieceLast) {
        append_run_byte(r.runs, r.runs_end, kFullPiece);
        r.count = 0;
        return;
    }
    if (r.count == 0)
        append_run_byte(r.runs, r.runs_end, static_cast<uint8_t>(s.attr_value & 0xFF));
    ++r.count;
}

// Counts `n` format-line bytes into the open run, without letting a pending
// attribute change take effect before the character that follows them.
template <typename Count>
void count_format_line(ConversionState& s, int16_t n, Count count) {
    uint16_t saved_value = s.attr_value;
    int16_t saved_pending = s.attr_pending;
    s.attr_pending = 0;
    for (s.format_line_pending = n; s.format_line_pending > 0; --s.format_line_pending) count(s);
    s.attr_value = saved_value;
    s.attr_pending = saved_pending;
}

void emit_running_char(ConversionState& s, uint16_t c) {
    RunningStream r = running_stream(s);
    uint8_t byte = static_cast<uint8_t>(c & 0xFF);
    // A running text is one record: a page end inside it would give the record
    // a second marker, and a zero byte is never part of a record's text.
    if (byte == 0x00 || byte == kEndOfPage) return;
    if (s.format_line_pending > 0) {
        build_format_line(s);
        int16_t width = format_line_length(s);
        // A line that does not fit whole is left out: half a line is no line.
        if (r.end + width <= kRunningTextSize) {
            std::memcpy(r.buf + r.end, s.format_line, static_cast<size_t>(width));
            r.end += width;
            count_format_line(s, width,
                              [r](ConversionState& st) { count_running_run_char(st, r); });
        }
        s.format_line_pending = 0;
    }
    if (r.end >= kRunningTextSize) return;  // beyond the buffer: dropped, not counted
    r.buf[r.end++] = byte;
    count_running_run_char(s, r);
}

void emit_body_format_line(ConversionState& s) {
    build_format_line(s);
    int16_t width = format_line_length(s);
    if (s.new_page_pending == 0 && !body_page_has_room(s, width)) {
        // The page would close inside the line: close it now, as a full page,
        // and the line that opens the next page takes this one's place.
        s.page_break_stage = 4;
        s.new_page_pending = 1;
        if (may_open_page(s)) close_page(s);
        s.format_line_pending = 0;
        return;
    }
    int16_t stored = store_text_bytes(s, s.format_line, width);
    count_format_line(s, stored, count_body_run_char);
    s.format_line_pending = 0;
}

}  // namespace

void emit_char(ConversionState& s, uint16_t c) {
    s.last_emitted_char = c;
    if (in_running_text(s)) {
        emit_running_char(s, c);
        return;
    }
    if (s.format_line_pending > 0 || s.new_page_pending == 1) emit_body_format_line(s);
    s.one_char_buf = static_cast<uint8_t>(c & 0xFF);
    if (store_text_bytes(s, &s.one_char_buf, 1) == 1) count_body_run_char(s);
}

void emit_main_char(ConversionState& s, uint16_t c) {
    // Any byte can come here (a token letter in an inline mark): one that the
    // record layout reserves would end the page or open a format line in the
    // middle of the text.
    uint8_t byte = static_cast<uint8_t>(c & 0xFF);
    if (byte == kEndOfPage || byte == kFormatLineStart) return;
    s.one_char_buf = byte;
    if (store_text_bytes(s, &s.one_char_buf, 1) == 1) count_body_run_char(s);
}

void count_run_char(ConversionState& s) {
    if (in_running_text(s)) {
        count_running_run_char(s, running_stream(s));
        return;
    }
    count_body_run_char(s);
}

void count_body_run_char(ConversionState& s) {
    if (s.attr_pending == 1) {
        // A run that is still empty gets no length byte.
        if (s.run_char_count > 0)
            append_body_run_byte(s, static_cast<uint8_t>((s.run_char_count - 1) & 0xFF));
        append_body_run_byte(s, static_cast<uint8_t>(s.attr_value & 0xFF));
        s.run_char_count = 1;
        s.attr_pending = 0;
        return;
    }
    if (s.run_char_count == kPieceLast) {
        append_body_run_byte(s, kFullPiece);
        s.run_char_count = 0;
        return;
    }
    if (s.run_char_count == 0) append_body_run_byte(s, static_cast<uint8_t>(s.attr_value & 0xFF));
    ++s.run_char_count;
}

void build_format_line(ConversionState& s) {
    s.format_line_pending = 1;
    int width = s.line_width;
    if (width < kMinLineWidth) width = kMinLineWidth;
    if (width > kMaxLineWidth) width = kMaxLineWidth;
    uint8_t* line = s.format_line;
    line[0] = kFormatLineStart;
    line[1] = s.pitch_code;
    std::memset(line + 2, 0x20, static_cast<size_t>(width - 3));
    line[width - 1] = kFormatLineEnd;
    line[width] = 0x00;
    int stops = s.tab_count < 0 ? 0 : (s.tab_count > kMaxTabStops ? kMaxTabStops : s.tab_count);
    for (int k = 0; k < stops; ++k) {
        int p = s.tab_positions[k] - s.left_margin;
        if (p < kFirstTabIndex) continue;
        if (p >= width - 1) break;
        line[p] = kTabMark;
    }
}

int16_t format_line_length(const ConversionState& s) {
    int16_t n = 0;
    while (n < kFormatLineSize && s.format_line[n] != 0x00) ++n;
    return n;
}
