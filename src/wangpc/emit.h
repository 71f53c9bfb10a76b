// Characters, format lines and attribute runs into the current stream.
#pragma once

#include <cstdint>

struct ConversionState;

void emit_char(ConversionState& s, uint16_t c);
void emit_main_char(ConversionState& s, uint16_t c);  // always the body, no format line
void count_run_char(ConversionState& s);
void build_format_line(ConversionState& s);

// The body's run list, whatever stream is current: for bytes that go into the
// body while a running text is being collected, and for the block store.
void count_body_run_char(ConversionState& s);
int16_t format_line_length(const ConversionState& s);  // bytes before the NUL
