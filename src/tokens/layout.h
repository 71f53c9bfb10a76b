// Margins, pitch and tab stops: the layout carried into format lines.
#pragma once

#include <cstdint>

struct ConversionState;

int16_t set_margins(ConversionState& s, uint16_t character, uint16_t code);
int16_t set_pitch(ConversionState& s, uint16_t character, uint16_t code);
int16_t set_tab_stops(ConversionState& s, uint16_t character, uint16_t code);
int16_t read_tab_stop_chain(ConversionState& s, uint16_t code);
int16_t read_tab_stop_bitmap(ConversionState& s, uint16_t code);
