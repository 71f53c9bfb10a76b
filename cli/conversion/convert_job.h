// One conversion as the user asked for it, and the checks that refuse what
// cannot work before the filter is loaded or called.
#pragma once

#include <string>

#include "conversion/conversion_options.h"

namespace qlxconv {

struct ConvertJob {
    std::string input;   // "-" for standard input
    std::string output;  // "-" for standard output
    ConversionOptions options;
    // Where a batch worker reports progress: one byte per callback, the
    // percentage. -1 for none.
    int progress_fd = -1;
    // convert --force: --split may replace a file named like a piece that
    // is neither a document nor provably an earlier piece.
    bool force = false;
};

// Refuses what cannot work before the filter is called: 0, or the status to
// exit with, and a message.
int check_convert_job(const ConvertJob& job, std::string& error);

// Refuses an exception list that is the input or the output file: the filter
// would append its sections to the user's input, or fail on its own document.
int check_list_apart(const std::string& list, const std::string& input, const std::string& output,
                     std::string& error);

}  // namespace qlxconv
