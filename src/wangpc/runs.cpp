#include "wangpc/runs.h"

#include <cstring>

#include "state/conversion_state.h"
#include "wangpc/file_format.h"

namespace {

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

}  // namespace

RunningStream running_stream(ConversionState& s) {
    if (s.in_running_text_2 == 1)
        return {s.running_text_2_buf, s.running_text_2_end, s.running_text_2_runs,
                s.running_text_2_runs_end, s.running_text_2_run_count};
    return {s.running_text_1_buf, s.running_text_1_end, s.running_text_1_runs,
            s.running_text_1_runs_end, s.running_text_1_run_count};
}

namespace {

void append_run_byte(uint8_t* runs, int16_t& end, uint8_t byte) {
    if (end >= kRunListSize) return;
    runs[end++] = byte;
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

}  // namespace

bool in_running_text(const ConversionState& s) {
    return s.in_running_text_2 == 1 || s.in_running_text_1 == 1;
}

void append_body_run_byte(ConversionState& s, uint8_t byte) {
    append_run_byte(s.body_runs, s.body_runs_end, byte);
    s.run_list_length = s.body_runs_end;
}

void count_run_char(ConversionState& s) {
    if (in_running_text(s)) {
        count_running_run_char(s, running_stream(s));
        return;
    }
    count_body_run_char(s);
}

void count_running_run_char(ConversionState& s) {
    count_running_run_char(s, running_stream(s));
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

void reset_body_runs(ConversionState& s) {
    std::memset(s.body_runs, 0, kRunListSize);
    s.body_runs[0] = 0xFF;
    s.body_runs[1] = 0x00;
    s.body_runs_end = 2;
    s.run_list_length = 2;
    s.run_char_count = 0;
    s.attr_value = 0;
    s.attr_pending = 0;
}
