// convert --split: an input that would pass the filter's page limit becomes
// several documents, OUTPUT's name with -1, -2, ... before its extension.
// Each piece is converted on its own from the intermediate stream, with the
// layout and running texts in force where it starts given again at its start;
// where a piece ends is where the stream's writer ended its pages, or for an
// intermediate input where the format's page rule ends them, checked by one
// conversion; where that piece does not fit, it is found by converting
// candidate pieces and keeping the longest one the filter finishes whole.
#pragma once

#include <string>
#include <vector>

#include "conversion/conversion_options.h"
#include "format/geometry.h"
#include "host/filter_library.h"

namespace qlxconv {

// Pages a piece may have. The filter closes its last page and the running
// texts after its page-index test, so a piece right at the limit is where
// the index overflows; one page under it leaves that room.
constexpr int kMaxPiecePages = kMaxClosedPages;

struct SplitJob {
    std::string intermediate;  // the whole input; read here, never handed to the filter
    ConversionOptions options;
    // The names the filter is handed for its document and its exception
    // list, relative to the private directory, which is the current
    // directory while run_split runs.
    std::string document_name;
    std::string list_name;
    ProgressCallback filter_progress = nullptr;  // returns -1 once the user interrupts
    void (*report)(int percent) = nullptr;       // share of the input placed; may be null
    // Where the writer of a composed stream ended its pages (right after
    // each page break, ascending); empty for an intermediate input. Pieces
    // are cut there and the filter only checks them.
    std::vector<size_t> page_ends = {};
    // How a piece of an intermediate input is cut: where the format's page
    // rule says its 122nd page ends, checked by one conversion; or by the
    // search alone, for holding the two against each other.
    enum class CutBy { kPageRule, kSearch } cut_by = CutBy::kPageRule;
    // Tests only: the page rule's cut taken this many cut points further on,
    // a prediction that is wrong.
    long cut_overshoot = 0;
};

// One finished piece in the private directory.
struct Piece {
    std::string document;  // relative to the private directory
    std::string list;      // its exception-list section, naming document_name; may be missing
};

struct SplitOutcome {
    int status = 0;             // 0, 12 (some piece dropped stray bytes) or a failure
    std::vector<Piece> pieces;  // in order; one when the whole input fits
    std::string message;        // for a failure, when the status alone does not say it
    int trials = 0;             // conversions run to find the pieces
    int searched = 0;  // pieces found by a search: the cut predicted did not fit, or none was
    // Pieces that begin inside a word, where no space was left to end the
    // one before, and the number of the first.
    size_t begun_inside_word = 0;
    size_t first_inside_word = 0;
};

// "dir/report.wpc", 2 -> "dir/report-2.wpc".
std::string piece_path(const std::string& output, size_t number);

SplitOutcome run_split(const FilterLibrary& filter, const SplitJob& job);

}  // namespace qlxconv
