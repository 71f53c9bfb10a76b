// The page rule as the writer predicts it, over the filter's own.
#pragma once

#include "format/geometry.h"
#include "stream_writer.h"

namespace frontend::stream {

// The list's start pair (0xFF 0x00), which every run list opens with.
constexpr int kRunListStartPair = 2;

// The writer's upper bound on the run list the filter closes a page with,
// for a page of `bytes` bytes (its marker included) in `runs` attribute
// runs: the start pair; each run's attribute byte and, but for the open
// run's, its length byte; a length and an attribute byte for each cut of a
// run at kRunPiece bytes, of which there are at most bytes / kRunPiece (one
// more is counted); and what the close adds, the open run's length and the
// end byte. The list as it stands while the page fills is never longer.
constexpr int run_list_bound(int bytes, int runs) {
    int cuts = bytes / kRunPiece + 1;
    return kRunListStartPair + (2 * runs - 1) + 2 * cuts + kRunListCloseBytes;
}
static_assert(run_list_bound(1, 1) == 7 && run_list_bound(4000, 10) == 55);

// Whether the filter keeps a page of `bytes` bytes, its marker included, in
// `runs` runs whole, with the writer's slack to spare. The page break's
// marker is the last byte the page stores under the page rule: it comes
// after bytes - 1 others, and the run list is taken at the writer's bound
// grown by the slack.
constexpr bool page_takes(int bytes, int runs) {
    return page_stores_byte(bytes - 1, run_list_bound(bytes, runs) + kPageSlack);
}

}  // namespace frontend::stream
