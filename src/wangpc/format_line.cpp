/*
 * Renders pitch, width and tab stops into the shared format_line buffer as a NUL-terminated line,
 * whose length is then found by searching for that NUL.
 */
#include "wangpc/format_line.h"

#include <cstring>

#include "state/conversion_state.h"
#include "wangpc/file_format.h"

namespace {

constexpr int kFirstTabIndex = kFirstColumnIndex + 1;  // the first column takes no tab mark

}  // namespace

void build_format_line(ConversionState& s) {
    s.writer.format_line_pending = 1;
    int width = clamp_line_width(s.writer.line_width);
    uint8_t* line = s.writer.format_line;
    line[0] = kFormatLineStart;
    line[1] = s.writer.pitch_code;
    std::memset(line + 2, 0x20, static_cast<size_t>(width - 3));
    line[width - 1] = kFormatLineEnd;
    // Cuts off what a longer earlier line left behind.
    line[width] = 0x00;
    int stops = s.layout.tab_count < 0
                    ? 0
                    : (s.layout.tab_count > kMaxTabStops ? kMaxTabStops : s.layout.tab_count);
    for (int k = 0; k < stops; ++k) {
        // Stops count from the left margin: with margin 10, a stop at 25 marks index 15.
        int p = s.layout.tab_positions[k] - s.layout.left_margin;
        if (p < kFirstTabIndex) continue;
        // Ending the loop here relies on stops in ascending order.
        if (p >= width - 1) break;
        line[p] = kTabMark;
    }
}

int16_t format_line_length(const ConversionState& s) {
    const void* end = std::memchr(s.writer.format_line, 0x00, kFormatLineSize);
    if (end == nullptr) return kFormatLineSize;
    return static_cast<int16_t>(static_cast<const uint8_t*>(end) - s.writer.format_line);
}
