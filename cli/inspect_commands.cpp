/*
 * Carries out dump, which prints the structure or the text of one document, and check, which lists
 * the violations found in one or more. Both run parse first, answer a help request before counting
 * operands, and read files through load, which prints its own message on failure. A problem found
 * in a document and a file that cannot be read both lead to kExitCheckFailed.
 */
#include "inspect_commands.h"

#include <cstdio>

#include "document_view.h"
#include "exit_codes.h"
#include "help_text.h"
#include "host_files.h"
#include "inspect/inspect.h"

namespace qlxconv {

namespace {

// Operands and the help flag; other options only where the command has them.
struct InspectArgs {
    std::vector<std::string> documents;
    bool text = false;
    bool help = false;
};

// Options may stand before or after documents; past "--" everything is a document, so "-- -x"
// names the file "-x". A lone "-" is refused as an unknown option. The callers return any nonzero
// result at once as the exit status.
int parse(const std::string& command, std::vector<std::string> args, bool allow_text,
          InspectArgs& out) {
    bool options_done = false;
    for (const std::string& a : args) {
        if (options_done || a.empty() || a[0] != '-') {
            out.documents.push_back(a);
        } else if (a == "--") {
            options_done = true;
        } else if (a == "--help" || a == "-h") {
            out.help = true;
        } else if (allow_text && a == "--text") {
            out.text = true;
        } else {
            return usage_error(command, "unknown option " + a);
        }
    }
    return kExitOk;
}

bool load(const std::string& path, std::vector<unsigned char>& bytes) {
    std::string error;
    if (read_whole_file(path, bytes, error)) return true;
    fprintf(stderr, "qlxconv: cannot read %s: %s\n", path.c_str(), error.c_str());
    return false;
}

}  // namespace

int dump_command(std::vector<std::string> args) {
    InspectArgs a;
    if (int s = parse("dump", std::move(args), true, a)) return s;
    if (a.help) {
        fputs(dump_help(), stdout);
        return kExitOk;
    }
    if (a.documents.size() != 1) return usage_error("dump", "dump takes one DOCUMENT");
    std::vector<unsigned char> bytes;
    if (!load(a.documents[0], bytes)) return kExitCheckFailed;
    inspect::Document doc = inspect::parse_document(bytes);
    std::string view = a.text ? text_view(doc) : a.documents[0] + ": " + structure_view(doc);
    fwrite(view.data(), 1, view.size(), stdout);
    // In text mode the problems go to standard error, so that standard output carries the text
    // alone and can be piped on.
    if (a.text && !doc.problems.empty()) {
        for (const std::string& p : doc.problems)
            fprintf(stderr, "qlxconv: %s: %s\n", a.documents[0].c_str(), p.c_str());
    }
    return doc.problems.empty() ? kExitOk : kExitCheckFailed;
}

int check_command(std::vector<std::string> args) {
    InspectArgs a;
    if (int s = parse("check", std::move(args), false, a)) return s;
    if (a.help) {
        fputs(check_help(), stdout);
        return kExitOk;
    }
    if (a.documents.empty()) return usage_error("check", "check takes at least one DOCUMENT");
    // A failure sticks while the loop goes on: if the second of three files is bad, the third is
    // still checked and the status stays kExitCheckFailed.
    int status = kExitOk;
    for (const std::string& path : a.documents) {
        std::vector<unsigned char> bytes;
        if (!load(path, bytes)) {
            status = kExitCheckFailed;
            continue;
        }
        std::vector<std::string> violations = inspect::check_document(bytes);
        if (violations.empty()) printf("%s: ok\n", path.c_str());
        for (const std::string& v : violations) printf("%s: %s\n", path.c_str(), v.c_str());
        if (!violations.empty()) status = kExitCheckFailed;
    }
    return status;
}

}  // namespace qlxconv
