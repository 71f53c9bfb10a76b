// Characters into the current stream: the body's text blocks or the running
// text being collected.
#pragma once

#include <cstdint>

struct ConversionState;

void emit_char(ConversionState& s, uint16_t c);
void emit_main_char(ConversionState& s, uint16_t c);  // always the body, no format line
