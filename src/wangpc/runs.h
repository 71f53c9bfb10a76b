// Attribute run lists: the body's, one per page, and one per running text.
#pragma once

#include <cstdint>

struct ConversionState;

// The running text being collected: text 2 while its mode is on, else text 1.
struct RunningStream {
    uint8_t* buf;
    int16_t& end;
    uint8_t* runs;
    int16_t& runs_end;
    uint8_t& count;
};
RunningStream running_stream(ConversionState& s);

// Counts one stored byte into the open run of the current stream (the body,
// or the running text being collected).
void count_run_char(ConversionState& s);
// The body's run list, whatever stream is current: for bytes that go into the
// body while a running text is being collected, and for the block store.
void count_body_run_char(ConversionState& s);
// The running text being collected's run list.
void count_running_run_char(ConversionState& s);
// A byte the block store appends to the body list as it closes it.
void append_body_run_byte(ConversionState& s, uint8_t byte);
// A fresh body run list: the start pair, attribute 0, nothing counted.
void reset_body_runs(ConversionState& s);
bool in_running_text(const ConversionState& s);
