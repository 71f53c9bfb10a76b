// Sources that are not intermediate files, composed into the stream the
// filter reads: for convert and batch, and on their own for compose.
#pragma once

#include <string>
#include <vector>

#include "command_frame.h"
#include "conversion/conversion_options.h"
#include "conversion/input_hints.h"

namespace qlxconv {

struct Composed {
    int status = 0;         // 0, or the exit status, its message printed (13 without one)
    bool composed = false;  // false: the input is an intermediate file, left as it is
    bool cut = false;       // text after the last page a document lists was left out
    // An intermediate input looked at already (not with --from), as
    // scan_input found it.
    bool scanned = false;
    InputFacts facts = {};
};

// Decides the format of the input `name` (shown as `shown`) and, unless it
// is intermediate, replaces `copy`, a private copy of it, with the composed
// stream. A gzip copy is unpacked first and read as what it holds; other
// compressions, binary data and, without --from, an intermediate input that
// looks binary are refused. A guessed format is said in one line, each kind
// of warning in one line with its count and first position.
// With whole, nothing is left out at the page limit (--split takes the rest).
Composed compose_copy(const SourceOptions& o, const std::string& name, const std::string& shown,
                      const std::string& copy, bool whole = false);

CommandResult compose_command(const CommandLine& line);

}  // namespace qlxconv
