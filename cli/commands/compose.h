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
    int status = 0;               // 0, or the exit status, its message printed (13 without one)
    bool composed = false;        // false: the input is an intermediate file, left as it is
    bool cut = false;             // text after the last page a document lists was left out
    std::string cut_report = {};  // what was left out, from where; said by the command
    // An intermediate input looked at already (not with --from), as
    // scan_input found it.
    bool scanned = false;
    InputFacts facts = {};
    // Of a composed stream: the offset right after each page break the
    // writer wrote, where --split can cut without a search.
    std::vector<size_t> page_ends = {};
};

// Decides the format of the input `name` (shown as `shown`) and, unless it
// is intermediate, replaces `copy`, a private copy of it, with the composed
// stream. A gzip copy is unpacked first and read as what it holds; other
// compressions, binary data and, without --from, an intermediate input that
// looks binary are refused. A format guessed from the content is said in one
// line (one a known extension gives only with -v), each kind of warning in
// one line with its count and first position, unless -q; what the page
// limit left out is the command's to say, with what to do about it.
// With whole, nothing is left out at the page limit (--split takes the rest).
Composed compose_copy(const SourceOptions& o, const std::string& name, const std::string& shown,
                      const std::string& copy, bool whole = false);

CommandResult compose_command(const CommandLine& line);

}  // namespace qlxconv
