// pandoc's tables: their cells flattened to a line each, laid out as the
// Markdown reader lays out its tables.
#include <algorithm>
#include <cstdint>
#include <utility>

#include "pandoc/walker.h"
#include "table_layout.h"

namespace frontend::pandoc {

namespace {

// Spans beyond any real table, so that a hostile one cannot ask for billions
// of tabs.
constexpr int64_t kMaxSpan = 1000;
constexpr size_t kMaxTableColumns = 1000;

struct TableText {
    std::vector<TableRow> rows;
    std::vector<size_t> rows_left;  // per column: rows still covered by a cell above
};

// [attributes, alignment, row span, column span, [block]]
bool read_cell(Walker& w, const Json& cell, TableCell& out, int64_t& row_span) {
    int64_t col_span = 1;
    if (!int_at(cell, 2, row_span) || !int_at(cell, 3, col_span) || cell.size() < 5) {
        return fail(w, "a table cell without its spans or blocks");
    }
    row_span = std::clamp<int64_t>(row_span, 1, kMaxSpan);
    out.span = static_cast<size_t>(std::clamp<int64_t>(col_span, 1, kMaxSpan));
    std::string_view container = std::exchange(w.container, "table cell");
    bool ok = flatten_blocks(w, cell[4], out.text, 0);
    w.container = container;
    return ok;
}

// [attributes, [cell]]; the columns covered from rows above are skipped.
bool read_row(Walker& w, const Json& row, AttributeSet a, TableText& t) {
    if (!row.is_array() || row.size() < 2 || !row[1].is_array()) {
        return fail(w, "a table row without its cells");
    }
    TableRow r;
    r.attributes = a;
    size_t column = 0;
    for (const Json& cell : row[1]) {
        while (column < t.rows_left.size() && t.rows_left[column] > 0) ++column;
        TableCell c;
        int64_t row_span = 1;
        if (!read_cell(w, cell, c, row_span)) return false;
        c.column = column;
        size_t end = std::min(column + c.span, kMaxTableColumns);
        if (t.rows_left.size() < end) t.rows_left.resize(end, 0);
        for (size_t k = column; k < end; ++k) t.rows_left[k] = static_cast<size_t>(row_span);
        column = end;
        r.cells.push_back(std::move(c));
    }
    for (size_t& left : t.rows_left) left = left > 0 ? left - 1 : 0;
    t.rows.push_back(std::move(r));
    return true;
}

bool read_rows(Walker& w, const Json& rows, AttributeSet a, TableText& t) {
    if (!rows.is_array()) return fail(w, "table rows that are not a list");
    for (const Json& row : rows) {
        if (!read_row(w, row, a, t)) return false;
    }
    return true;
}

// Head and foot: [attributes, [row]]; a body: [attributes, row head columns,
// [head row], [row]].
bool read_table(Walker& w, const Json& table, TableText& t) {
    const Json& head = table[3];
    const Json& bodies = table[4];
    const Json& foot = table[5];
    if (!head.is_array() || head.size() < 2 || !bodies.is_array() || !foot.is_array() ||
        foot.size() < 2) {
        return fail(w, "Table without its head, bodies or foot");
    }
    if (!read_rows(w, head[1], kTableHeadShown, t)) return false;
    for (const Json& body : bodies) {
        if (!body.is_array() || body.size() < 4) return fail(w, "a table body without its rows");
        if (!read_rows(w, body[2], kTableHeadShown, t) || !read_rows(w, body[3], 0, t))
            return false;
    }
    return read_rows(w, foot[1], 0, t);
}

}  // namespace

// [attributes, caption, [column alignment and width], head, [body], foot]; the caption is
// [short caption, [block]].
bool table(Walker& w, const Json* c) {
    const Json* t = array_of(c, 6);
    if (t == nullptr || !(*t)[1].is_array() || (*t)[1].size() < 2) {
        return fail(w, "Table without its caption, columns and rows");
    }
    if (!walk_blocks(w, (*t)[1][1])) return false;
    TableText text;
    if (!read_table(w, *t, text)) return false;
    if (text.rows.empty()) return true;
    w.layout->table(table_blocks(text.rows, w.layout->tab_columns()));
    return true;
}

}  // namespace frontend::pandoc
