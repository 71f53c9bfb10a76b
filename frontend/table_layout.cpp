/*
 * Turns table rows into blocks: tab stops, one paragraph per row, then the earlier stops again.
 * The stops come from a pass over all rows before any paragraph is built. Measuring and writing
 * take cell text through the same helper, so the widths match what is written.
 */
#include "table_layout.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

namespace frontend {

namespace {

constexpr int kColumnGap = 2;
// A stop beyond the default format line's text columns is never marked, so
// a wide table is squeezed into them, less a gap for its last column.
constexpr int kTableColumns = kDefaultLineWidth - kRulerEnds - kColumnGap;

size_t char_count(std::string_view utf8) {
    return static_cast<size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

std::string_view shown_text(const Inline& i) {
    return i.kind == InlineKind::kText ? std::string_view(i.text) : std::string_view(" ");
}

int64_t cell_width(const Block& text) {
    size_t n = 0;
    for (const Inline& i : text.content) n += char_count(shown_text(i));
    return static_cast<int64_t>(n);
}

// Stops are running sums of the column widths; the last column needs none after it. Cells of 3 and
// 5 characters make widths 5 and 7, so one stop at 5 if the line holds them.
std::vector<int> column_stops(const std::vector<TableRow>& rows) {
    std::vector<int64_t> widths;
    for (const TableRow& r : rows) {
        for (const TableCell& c : r.cells) {
            if (widths.size() < c.column + c.span) widths.resize(c.column + c.span, kColumnGap);
            // A spanning cell adds its columns but widens none; a column without a single cell
            // keeps the bare gap.
            if (c.span != 1) continue;
            widths[c.column] = std::max(widths[c.column], cell_width(c.text) + kColumnGap);
        }
    }
    int64_t total = 0;
    for (int64_t w : widths) total += w;
    std::vector<int> stops;
    int64_t at = 0;
    for (size_t i = 0; i + 1 < widths.size(); ++i) {
        // Division rounds down, so the floor of 1 keeps stops strictly ascending. With many
        // columns it can carry the sum to the limit, where the stops end.
        int64_t w = total > kTableColumns ? std::max<int64_t>(1, widths[i] * kTableColumns / total)
                                          : widths[i];
        at += w;
        if (at >= kTableColumns) break;
        stops.push_back(static_cast<int>(at));
    }
    return stops;
}

Block row_paragraph(const TableRow& r) {
    Block b;
    size_t column = 0;
    for (const TableCell& c : r.cells) {
        // A cell in column 2 after one in column 0 gets two tabs; a row starting in column 1 opens
        // with one.
        for (; column < c.column; ++column) add_break(b, InlineKind::kTab);
        for (const Inline& i : c.text.content) {
            add_text(b, shown_text(i), static_cast<AttributeSet>(i.attributes | r.attributes),
                     i.line);
            if (b.line == 0) b.line = i.line;
        }
        // A spanned cell's text stays in its first column; the next cell
        // gives the tabs across the whole span.
        column = c.column;
    }
    return b;
}

Block tab_stops(std::vector<int> columns) {
    Block b;
    b.kind = BlockKind::kTabStops;
    b.tab_columns = std::move(columns);
    return b;
}

}  // namespace

std::vector<Block> table_blocks(const std::vector<TableRow>& rows, const std::vector<int>& after) {
    std::vector<Block> blocks;
    if (rows.empty()) return blocks;
    blocks.push_back(tab_stops(column_stops(rows)));
    for (const TableRow& r : rows) blocks.push_back(row_paragraph(r));
    blocks.push_back(tab_stops(after));
    return blocks;
}

}  // namespace frontend
