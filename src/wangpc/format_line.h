// Format lines: the record that carries pitch, line width and tab stops.
#pragma once

#include <cstdint>

struct ConversionState;

// Builds the line the layout settings describe into format_line and asks for
// it to be written before the next text.
void build_format_line(ConversionState& s);
int16_t format_line_length(const ConversionState& s);  // bytes before the NUL
