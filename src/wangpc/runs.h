// Attribute run lists: the body's, one per page, and one per running text.
#pragma once

#include <cstdint>

#include "state/conversion_state.h"

// The running text being collected in place of the body (text 2 while its
// mode is on, else text 1), or nullptr while text goes to the body.
inline RunningText* collecting_running_text(ConversionState& s) {
    if (s.running[1].active) return &s.running[1];
    if (s.running[0].active) return &s.running[0];
    return nullptr;
}

// count_run_char in every case.
void count_run_char_in_full(ConversionState& s, RunList& list);
// Bytes that count_run_char would count into the open run of `list` with one
// increment each, while no attribute change is pending: the open run has
// begun and its 256-byte cut is not yet due. count_plain_run_chars counts
// that many at most.
inline int16_t plain_run_room(const RunList& list) {
    if (list.count < 1 || list.count >= kPieceLast) return 0;
    return static_cast<int16_t>(kPieceLast - list.count);
}
inline void count_plain_run_chars(RunList& list, int16_t n) {
    list.count = static_cast<int16_t>(list.count + n);
}
// Counts one stored byte into the open run of `list`; a pending attribute
// change starts a new run with it. Most bytes fall inside an open run, short
// of its cut, with no change pending: one increment.
inline void count_run_char(ConversionState& s, RunList& list) {
    if (!s.writer.attr_pending && plain_run_room(list) > 0) {
        count_plain_run_chars(list, 1);
        return;
    }
    count_run_char_in_full(s, list);
}
// count_run_char n times, with one addition for as many of them as fall
// inside the open run short of its cut.
inline void count_run_chars(ConversionState& s, RunList& list, int16_t n) {
    while (n > 0) {
        int16_t room = s.writer.attr_pending ? int16_t{0} : plain_run_room(list);
        if (room <= 0) {
            count_run_char_in_full(s, list);
            --n;
            continue;
        }
        int16_t k = room < n ? room : n;
        count_plain_run_chars(list, k);
        n = static_cast<int16_t>(n - k);
    }
}
// A byte past the end of `list` is dropped: the list never outgrows its
// 256 bytes.
void append_run_byte(RunList& list, uint8_t byte);
// A fresh body run list: the start pair, attribute 0, nothing counted.
void reset_body_runs(ConversionState& s);
