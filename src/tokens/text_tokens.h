// Handlers of the text tokens: line ends, attributes, tabs, indents, page
// breaks, running text, character codes and placeholders. Every handler is
// called with the token's ESC, GS and letters already consumed and leaves the
// stream after the token's closing RS.
#pragma once

#include <cstdint>

struct ConversionState;
struct TokenEntry;

int16_t ignore_token(ConversionState& s, const TokenEntry& row);
int16_t skip_silent_token(ConversionState& s, const TokenEntry& row);
int16_t end_soft_line(ConversionState& s, const TokenEntry& row);
int16_t end_hard_line(ConversionState& s, const TokenEntry& row);
int16_t break_page(ConversionState& s, const TokenEntry& row);
int16_t set_attribute(ConversionState& s, const TokenEntry& row);
int16_t start_running_text_1(ConversionState& s, const TokenEntry& row);
int16_t start_running_text_2(ConversionState& s, const TokenEntry& row);
int16_t end_running_text(ConversionState& s, const TokenEntry& row);
int16_t put_tab(ConversionState& s, const TokenEntry& row);
int16_t add_indent(ConversionState& s, const TokenEntry& row);
int16_t put_char_codes(ConversionState& s, const TokenEntry& row);
int16_t put_placeholder_x(ConversionState& s, const TokenEntry& row);
int16_t put_placeholder_hashes(ConversionState& s, const TokenEntry& row);
