// convert --split: an input that would pass the filter's page limit becomes
// several documents, OUTPUT's name with -1, -2, ... before its extension.
// Each piece is converted on its own from the intermediate stream, with the
// layout and running texts in force where it starts given again at its start;
// where a piece ends is found by converting candidate pieces and keeping the
// longest one the filter finishes whole.
#pragma once

#include <string>
#include <vector>

#include "conversion_options.h"
#include "filter_library.h"
#include "host_files.h"

namespace qlxconv {

// Pages a piece may have. The filter closes its last page and the running
// texts after its page-index test, so a piece right at the limit is where
// the index overflows; one page under it leaves that room.
constexpr int kMaxPiecePages = 122;

struct SplitJob {
    std::string intermediate;  // read here, never handed to the filter
    std::string output;        // OUTPUT as the user named it
    ConversionOptions options;
    ProgressCallback filter_progress = nullptr;  // returns -1 once the user interrupts
    // Overall progress in per cent, after each piece; may be empty.
    void (*report)(int percent) = nullptr;
};

struct SplitOutcome {
    int status = 0;                  // 0, 12 (some piece dropped stray bytes) or a failure
    std::vector<std::string> files;  // what was published, in order
    std::string message;             // for a failure: what happened, for the user
};

// "dir/report.wpc", 2 -> "dir/report-2.wpc".
std::string piece_path(const std::string& output, size_t number);

// Converts job.intermediate in pieces inside work and publishes them: OUTPUT
// itself when one document holds everything, else every piece at once, and
// only then are pieces an earlier run left beyond the new last one removed.
// Nothing under a final name changes unless every piece converted.
SplitOutcome run_split(const FilterLibrary& filter, const SplitJob& job, const WorkDir& work);

}  // namespace qlxconv
