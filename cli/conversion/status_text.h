// One message per status the filter can return: what happened to which file,
// and what the user can do about it.
#pragma once

#include <string>

namespace qlxconv {

struct StatusContext {
    std::string input;           // as the user named it ("standard input" for -)
    std::string output;          // as the user named it ("standard output" for -)
    std::string output_path;     // the path the filter wrote, for looking at it afterwards
    std::string exception_list;  // the list the filter was told to use, or empty
    bool to_stdout = false;      // the document goes to standard output, only when usable
};

// A fatal status leaves at most an incomplete document; a warning leaves a
// complete one that lacks something.
bool is_warning(int status);
bool leaves_usable_document(int status);

// The text after "qlxconv: ", without a line end. Empty for 0.
std::string status_message(int status, const StatusContext& c);

// What to do about an input longer than one document, for every message
// of the page limit: "convert again with --split ...".
std::string split_advice(const StatusContext& c);

// A short name: "ok", "stray bytes dropped", ...
const char* status_name(int status);

// How a summary counts the files that ended with a status, as English for
// any count: "1 could not be opened", "2 cut at the page limit".
std::string files_with_status(int status, size_t count);

}  // namespace qlxconv
