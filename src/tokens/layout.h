// Margins, pitch and tab stops: the layout carried into format lines.
#pragma once

#include <cstdint>

struct ConversionState;
struct TokenEntry;  // tokens/token_entry.h

void set_margins(ConversionState& s, const TokenEntry& row);
void set_pitch(ConversionState& s, const TokenEntry& row);
void set_tab_stops(ConversionState& s, const TokenEntry& row);
void read_tab_stop_chain(ConversionState& s, uint16_t code);
void read_tab_stop_bitmap(ConversionState& s, uint16_t code);
