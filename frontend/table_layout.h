// A table as a reader finds it, and the one way every reader lays it out:
// one paragraph a row, its cells apart by tabs, against tab stops set for
// its columns.
#pragma once

#include <cstddef>
#include <vector>

#include "model.h"

namespace frontend {

struct TableCell {
    Block text;         // its inlines on one line; any but text stand for a space
    size_t column = 0;  // the first column it stands in
    size_t span = 1;    // how many columns it covers
};

struct TableRow {
    std::vector<TableCell> cells;  // in column order
    AttributeSet attributes = 0;   // added to every cell's: bold for a head row
};

// The table's blocks: the tab stops of its columns, a paragraph for each
// row, then `after` (the stops in force before it) again; nothing for a
// table without rows. Each column is as wide as its widest single cell and
// a gap, squeezed in proportion when the whole is wider than a line.
std::vector<Block> table_blocks(const std::vector<TableRow>& rows, const std::vector<int>& after);

}  // namespace frontend
