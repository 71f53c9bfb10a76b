// qlxconv convert INPUT OUTPUT [options]
#pragma once

#include <string>
#include <vector>

#include "command_frame.h"
#include "conversion/conversion_options.h"
#include "host/filter_library.h"

namespace qlxconv {

struct ConvertJob {
    std::string input;   // "-" for standard input
    std::string output;  // "-" for standard output
    ConversionOptions options;
    // Where a batch worker reports progress: one byte per callback, the
    // percentage. -1 for none.
    int progress_fd = -1;
};

// Refuses what cannot work before the filter is called: 0, or the status to
// exit with, and a message.
int check_convert_job(const ConvertJob& job, std::string& error);

// Refuses an exception list that is the input or the output file: the filter
// would append its sections to the user's input, or fail on its own document.
int check_list_apart(const std::string& list, const std::string& input, const std::string& output,
                     std::string& error);

// Runs one conversion of a checked job with an already loaded filter, the
// same steps for one document and for --split's pieces: stage the input in
// the private directory (composing a source of another format), convert it
// into pieces, publish them, report. Prints its messages; returns the exit
// status.
int run_convert_job(const FilterLibrary& filter, const ConvertJob& job);
// check_convert_job, then run_convert_job: one conversion of batch's.
int check_and_run_convert_job(const FilterLibrary& filter, const ConvertJob& job);

CommandResult convert_command(const CommandLine& line);

}  // namespace qlxconv
