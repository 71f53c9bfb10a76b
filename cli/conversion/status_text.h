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

// A short name for summaries: "ok", "stray bytes dropped", ...
const char* status_name(int status);

}  // namespace qlxconv
