// Text renderings of a parsed document for qlxconv dump.
#pragma once

#include <string>

#include "inspect/inspect.h"

namespace qlxconv {

// The structure: page index, block map, each record with its blocks, text,
// format lines as rulers and runs, then whatever could not be parsed.
std::string structure_view(const inspect::Document& doc);

// A record's text as UTF-8, its format lines left out: line ends as '\n',
// tabs and indents as '\t', a page end as '\f', and a byte that stands for
// no one character (a stand-in several share) as \xNN.
std::string record_text(const inspect::Record& r);

// The plain text of the body pages, then of the running texts, each record
// under a heading of its own.
std::string text_view(const inspect::Document& doc);

}  // namespace qlxconv
