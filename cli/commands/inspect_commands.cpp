/*
 * Parses or checks documents held whole in memory and prints what it finds on standard output.
 * Both commands go through load, which has already said why when it returns false, so they only
 * set the exit status. dump_command looks at its first operand alone, while check_command goes
 * through the whole list. A document with problems or violations ends in kExitCheckFailed, as an
 * unreadable one does.
 */
#include "commands/inspect_commands.h"

#include <unistd.h>

#include <cstdio>

#include "exit_codes.h"
#include "host/host_files.h"
#include "host/messages.h"
#include "inspect/inspect.h"
#include "view/document_view.h"

namespace qlxconv {

namespace {

// "-" is standard input, as for convert.
bool load(const std::string& path, std::vector<unsigned char>& bytes) {
    std::string error;
    bool ok = path == "-" ? read_whole_fd(STDIN_FILENO, bytes, error)
                          : read_whole_file(path, bytes, error);
    if (ok) return true;
    say("cannot read " + shown_input(path) + ": " + error);
    return false;
}

}  // namespace

CommandResult dump_command(const CommandLine& a) {
    std::vector<unsigned char> bytes;
    if (!load(a.operands[0], bytes)) return {kExitCheckFailed};
    inspect::Document doc = inspect::parse_document(bytes);
    std::string shown = shown_input(a.operands[0]);
    std::string view = a.text ? text_view(doc) : shown + ": " + structure_view(doc);
    // Written by its size, so a zero byte in the view would not end the output early.
    fwrite(view.data(), 1, view.size(), stdout);
    if (a.text) {
        for (const std::string& p : doc.problems) say(shown + ": " + p);
    }
    return {doc.problems.empty() ? kExitOk : kExitCheckFailed};
}

CommandResult check_command(const CommandLine& a) {
    int status = kExitOk;
    for (const std::string& path : a.operands) {
        std::vector<unsigned char> bytes;
        if (!load(path, bytes)) {
            // The failure sticks, and the remaining operands are still checked.
            status = kExitCheckFailed;
            continue;
        }
        std::vector<std::string> violations = inspect::check_document(bytes);
        std::string shown = shown_input(path);
        if (violations.empty() && !a.conversion.quiet) printf("%s: ok\n", shown.c_str());
        for (const std::string& v : violations) printf("%s: %s\n", shown.c_str(), v.c_str());
        if (!violations.empty()) status = kExitCheckFailed;
    }
    return {status};
}

}  // namespace qlxconv
