#include "tokens/text_tokens.h"

#include "format/char_map.h"
#include "format/tokens.h"
#include "input/lexer.h"
#include "state/conversion_state.h"
#include "tokens/text_char.h"
#include "tokens/token_entry.h"
#include "wangpc/emit.h"

namespace {

constexpr uint16_t kFirstPrintable = kFirstTextByte;

void put_placeholder(ConversionState& s, PlaceholderText text) {
    for (int i = 0; i < text.count; ++i) put_text_char(s, text.character);
}

}  // namespace

void ignore_token(ConversionState& s, const TokenEntry&) {
    skip_token(s);
}

void skip_silent_token(ConversionState& s, const TokenEntry&) {
    skip_to_token_end(s);
}

void end_soft_line(ConversionState& s, const TokenEntry&) {
    TextRoom room;
    soft_line_effect(s, room);
    skip_token(s);
}

void end_hard_line(ConversionState& s, const TokenEntry&) {
    hard_line_effect(s);
    skip_token(s);
}

// An empty block means nothing of the page has been stored yet, so there is
// no page to end; the format line is requested either way.
void page_break_effect(ConversionState& s) {
    if (s.writer.text_cursor > 0) {
        emit_char(s, kEndOfPage);
        s.writer.new_page_pending = true;
    }
    s.text.column = 1;
    s.writer.format_line_pending = 1;
}

void break_page(ConversionState& s, const TokenEntry&) {
    page_break_effect(s);
    skip_token(s);
}

void set_attribute(ConversionState& s, const TokenEntry& row) {
    TextRoom room;
    attribute_effect(s, row.attribute, room);
    skip_token(s);
}

// Each running text is taken once per conversion; a later start leaves its
// text in the body.
void running_text_start_effect(ConversionState& s, RunningText& r) {
    if (!r.seen) {
        r.active = true;
        s.writer.format_line_pending = 1;
        r.seen = true;
    }
}

void running_text_end_effect(ConversionState& s) {
    s.running[0].active = false;
    s.running[1].active = false;
}

void start_running_text_1(ConversionState& s, const TokenEntry&) {
    running_text_start_effect(s, s.running[0]);
    skip_token(s);
}

void start_running_text_2(ConversionState& s, const TokenEntry&) {
    running_text_start_effect(s, s.running[1]);
    skip_token(s);
}

void end_running_text(ConversionState& s, const TokenEntry&) {
    running_text_end_effect(s);
    skip_token(s);
}

// The target is kept in 16 bits so that the column, which counts up to it,
// can never wrap while it fills.
void put_tab(ConversionState& s, const TokenEntry&) {
    if (read_decimal_param(s) != kTabToColumn) {
        TextRoom room;
        tab_mark_effect(s, room);
        skip_token(s);
        return;
    }
    read_decimal_param(s);
    int16_t target = static_cast<int16_t>(read_decimal_param(s) - s.layout.left_margin);
    while (s.text.column < target) {
        emit_token_char(s, kSpace);
        s.text.column = static_cast<int16_t>(s.text.column + 1);
    }
    skip_token(s);
}

void add_indent(ConversionState& s, const TokenEntry&) {
    int16_t from = read_decimal_param(s);
    int16_t to = read_decimal_param(s);
    s.text.indent_column = static_cast<int16_t>(s.text.indent_column + (to - from));
    skip_token(s);
}

// Codes above 255 have no character in the map and are dropped, like the
// control codes below 32.
void put_char_codes(ConversionState& s, const TokenEntry&) {
    for (int16_t v = read_hex_param(s); v >= 0; v = read_hex_param(s)) {
        if (v > kLastHighCode) continue;
        uint16_t c = static_cast<uint16_t>(v);
        if (c >= kFirstHighCode) c = char_map_high[c - kFirstHighCode];
        if (c < kFirstPrintable) continue;
        put_text_char(s, c);
    }
    skip_token(s);
}

void put_placeholder_x(ConversionState& s, const TokenEntry&) {
    skip_token(s);
    put_placeholder(s, kPlaceholderX);
}

void put_placeholder_hashes(ConversionState& s, const TokenEntry&) {
    skip_token(s);
    put_placeholder(s, kPlaceholderHashes);
}
