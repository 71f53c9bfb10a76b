// qlxconv convert INPUT OUTPUT [options]
#pragma once

#include <string>
#include <vector>

#include "command_frame.h"
#include "conversion/convert_job.h"
#include "host/filter_library.h"

namespace qlxconv {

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
