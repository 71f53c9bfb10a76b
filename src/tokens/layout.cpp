#include "tokens/layout.h"

#include "format/geometry.h"
#include "format/tokens.h"
#include "input/lexer.h"
#include "state/conversion_state.h"
#include "tokens/token_entry.h"
#include "wangpc/format_line.h"

namespace {

static_assert(kTabStopsLong == 2702 && kTabStopsShort == 2707 && kTabStopsFollower == 20564);

// A size value in this range overrides the selector with selector 0.
constexpr int16_t kOverrideSizeLow = 30;
constexpr int16_t kOverrideSizeHigh = 90;

// clang-format off
constexpr uint8_t pitch_codes[] = {
    //  selector  pitch character
    0x51,  // 0   'Q'
    0x48,  // 1   'H'
    0x31,  // 2   '1'
    0x57,  // 3   'W'
    0x32,  // 4   '2'
    0x32,  // 5   '2'
    0x33,  // 6   '3'
};
// clang-format on
constexpr uint8_t kDefaultPitchCode = 0x31;  // '1', for every other selector

uint8_t pitch_code_of(int16_t selector) {
    if (selector < 0 || selector >= static_cast<int16_t>(sizeof(pitch_codes))) {
        return kDefaultPitchCode;
    }
    return pitch_codes[selector];
}

void read_ignored_values(ConversionState& s, int count) {
    for (int i = 0; i < count; ++i) {
        if (read_hex_param(s) < 0) return;
    }
}

// Appends the set bits of one bitmap byte, lowest position first. False once
// the stop list is full.
bool append_stops(ConversionState& s, int16_t v, int byte_index) {
    for (int position = 8 * byte_index; position < 8 * (byte_index + 1); ++position) {
        if ((v & tab_bitmap_bit(position)) == 0) continue;
        s.layout.tab_positions[s.layout.tab_count] = static_cast<int16_t>(position);
        s.layout.tab_count = static_cast<int16_t>(s.layout.tab_count + 1);
        if (s.layout.tab_count >= kMaxTabStops) return false;
    }
    return true;
}

}  // namespace

// A width equal to the current one requests no format line even when the
// left margin moved; the next format line written shows the new margin.
void set_margins(ConversionState& s, const TokenEntry&) {
    read_decimal_param(s);
    read_decimal_param(s);
    int16_t left = read_decimal_param(s);
    int16_t right = read_decimal_param(s);
    s.layout.left_margin = left;
    int width = line_width_of_margins(left, right);
    if (width != s.writer.line_width) {
        s.writer.line_width = static_cast<int16_t>(width);
        build_format_line(s);
    }
    skip_to_token_end(s);
}

void set_pitch(ConversionState& s, const TokenEntry&) {
    read_decimal_param(s);
    int16_t selector = read_decimal_param(s);
    int16_t size = read_decimal_param(s);
    skip_to_token_end(s);
    if (size != -1 && size >= kOverrideSizeLow && size <= kOverrideSizeHigh) selector = 0;
    s.writer.pitch_code = pitch_code_of(selector);
    build_format_line(s);
}

void set_tab_stops(ConversionState& s, const TokenEntry& row) {
    read_tab_stop_chain(s, row.code);
    build_format_line(s);
}

// The look-ahead leaves each following token whole in the stream, so its ESC,
// GS and letters meet the parameter reader first; each token of the chain
// replaces the stops of the one before.
void read_tab_stop_chain(ConversionState& s, uint16_t code) {
    read_tab_stop_bitmap(s, code);
    for (;;) {
        if (next_token_is(s, kTabStopsFollower) == 0) {
            skip_to_token_end(s);
        } else if (next_token_is(s, kTabStopsShort) == 0) {
            read_tab_stop_bitmap(s, kTabStopsShort);
        } else if (next_token_is(s, kTabStopsLong) == 0) {
            read_tab_stop_bitmap(s, kTabStopsLong);
        } else {
            return;
        }
    }
}

// Positions come out ascending, which the format line's tab marking relies on.
void read_tab_stop_bitmap(ConversionState& s, uint16_t code) {
    bool short_form = code == kTabStopsShort;
    if (short_form) read_ignored_values(s, kShortFormIgnoredValues);
    s.layout.tab_count = 0;
    int bytes = short_form ? kShortFormBitmapBytes : kLongFormBitmapBytes;
    for (int k = 0; k < bytes; ++k) {
        int16_t v = read_hex_param(s);
        if (v < 0 || !append_stops(s, v, k)) break;
    }
    skip_to_token_end(s);
}
