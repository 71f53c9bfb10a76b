#include "commands/inspect_commands.h"

#include <unistd.h>

#include <cstdio>

#include "command_line.h"
#include "exit_codes.h"
#include "help_text.h"
#include "host/host_files.h"
#include "inspect/inspect.h"
#include "view/document_view.h"

namespace qlxconv {

namespace {

std::string shown(const std::string& path) {
    return path == "-" ? "standard input" : path;
}

// "-" is standard input, as for convert.
bool load(const std::string& path, std::vector<unsigned char>& bytes) {
    std::string error;
    bool ok = path == "-" ? read_whole_fd(STDIN_FILENO, bytes, error)
                          : read_whole_file(path, bytes, error);
    if (ok) return true;
    fprintf(stderr, "qlxconv: cannot read %s: %s\n", shown(path).c_str(), error.c_str());
    return false;
}

}  // namespace

int dump_command(std::vector<std::string> args) {
    CommandLine a;
    if (int s = parse_command_line("dump", kDumpCommand, std::move(args), a)) return s;
    if (a.help) {
        fputs(dump_help().c_str(), stdout);
        return kExitOk;
    }
    if (a.operands.size() != 1) return usage_error("dump", "dump takes one DOCUMENT");
    std::vector<unsigned char> bytes;
    if (!load(a.operands[0], bytes)) return kExitCheckFailed;
    inspect::Document doc = inspect::parse_document(bytes);
    std::string view = a.text ? text_view(doc) : shown(a.operands[0]) + ": " + structure_view(doc);
    fwrite(view.data(), 1, view.size(), stdout);
    if (a.text && !doc.problems.empty()) {
        for (const std::string& p : doc.problems)
            fprintf(stderr, "qlxconv: %s: %s\n", shown(a.operands[0]).c_str(), p.c_str());
    }
    return doc.problems.empty() ? kExitOk : kExitCheckFailed;
}

int check_command(std::vector<std::string> args) {
    CommandLine a;
    if (int s = parse_command_line("check", kCheckCommand, std::move(args), a)) return s;
    if (a.help) {
        fputs(check_help().c_str(), stdout);
        return kExitOk;
    }
    if (a.operands.empty()) return usage_error("check", "check takes at least one DOCUMENT");
    int status = kExitOk;
    for (const std::string& path : a.operands) {
        std::vector<unsigned char> bytes;
        if (!load(path, bytes)) {
            status = kExitCheckFailed;
            continue;
        }
        std::vector<std::string> violations = inspect::check_document(bytes);
        if (violations.empty()) printf("%s: ok\n", shown(path).c_str());
        for (const std::string& v : violations) printf("%s: %s\n", shown(path).c_str(), v.c_str());
        if (!violations.empty()) status = kExitCheckFailed;
    }
    return status;
}

}  // namespace qlxconv
