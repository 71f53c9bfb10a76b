// Handlers of the text tokens: line ends, attributes, tabs, indents, page
// breaks, running text, character codes and placeholders. Every handler is
// called with the token's ESC, GS and letters already consumed and leaves the
// stream after the token's closing RS.
#pragma once

#include <cstdint>

#include "format/geometry.h"

#include "state/conversion_state.h"
#include "tokens/text_char.h"

struct ConversionState;
struct RunningText;
struct TokenEntry;  // tokens/token_entry.h

void ignore_token(ConversionState& s, const TokenEntry& row);
void skip_silent_token(ConversionState& s, const TokenEntry& row);
void end_soft_line(ConversionState& s, const TokenEntry& row);
void end_hard_line(ConversionState& s, const TokenEntry& row);
void break_page(ConversionState& s, const TokenEntry& row);
void set_attribute(ConversionState& s, const TokenEntry& row);
void start_running_text_1(ConversionState& s, const TokenEntry& row);
void start_running_text_2(ConversionState& s, const TokenEntry& row);
void end_running_text(ConversionState& s, const TokenEntry& row);
void put_tab(ConversionState& s, const TokenEntry& row);
void add_indent(ConversionState& s, const TokenEntry& row);
void put_char_codes(ConversionState& s, const TokenEntry& row);
void put_placeholder_x(ConversionState& s, const TokenEntry& row);
void put_placeholder_hashes(ConversionState& s, const TokenEntry& row);

// What some handlers do, apart from reading their token's parameters; the
// writer's tests drive the writer through these.
void page_break_effect(ConversionState& s);

constexpr uint16_t kSpace = 0x20;

// Attribute tokens between two characters add up; the next character starts
// the run, so until then no character goes in as a plain run.
inline void attribute_effect(ConversionState& s, uint16_t value, TextRoom& room) {
    if (s.writer.attr_pending) {
        s.writer.attr_value = static_cast<uint16_t>(s.writer.attr_value + value);
    } else {
        s.writer.attr_value = value;
        s.writer.attr_pending = true;
    }
    room.bytes = 0;
}

inline void soft_line_effect(ConversionState& s, TextRoom& room) {
    if (s.writer.last_emitted_char != kSpace) emit_token_char(s, kSpace, room);
    s.text.column = s.text.indent_column;
}

inline void hard_line_effect(ConversionState& s) {
    s.text.column = 1;
}

// A tab token whose first parameter is not 10.
inline void tab_mark_effect(ConversionState& s, TextRoom& room) {
    emit_token_char(s, kTabMark, room);
}
void running_text_start_effect(ConversionState& s, RunningText& r);
void running_text_end_effect(ConversionState& s);
