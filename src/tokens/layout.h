// Margins, pitch and tab stops: the layout carried into format lines.
#pragma once

#include <cstdint>

struct ConversionState;
struct TokenEntry;

int16_t set_margins(ConversionState& s, const TokenEntry& row);
int16_t set_pitch(ConversionState& s, const TokenEntry& row);
int16_t set_tab_stops(ConversionState& s, const TokenEntry& row);
int16_t read_tab_stop_chain(ConversionState& s, uint16_t code);
int16_t read_tab_stop_bitmap(ConversionState& s, uint16_t code);
