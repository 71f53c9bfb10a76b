// qlxconv: the host program that loads libqlx26t.so and runs conversions.
#include <errno.h>
#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "commands/batch_command.h"
#include "commands/compose.h"
#include "commands/convert_command.h"
#include "commands/inspect_commands.h"
#include "commands/view_commands.h"
#include "exit_codes.h"
#include "help_text.h"
#include "host/filter_library.h"

namespace {

using Command = int (*)(std::vector<std::string>);

struct CommandEntry {
    const char* name;
    Command run;
    std::string (*help)();
};

constexpr CommandEntry commands[] = {
    {"convert", qlxconv::convert_command, qlxconv::convert_help},
    {"batch", qlxconv::batch_command, qlxconv::batch_help},
    {"compose", qlxconv::compose_command, qlxconv::compose_help},
    {"dump", qlxconv::dump_command, qlxconv::dump_help},
    {"check", qlxconv::check_command, qlxconv::check_help},
    {"view", qlxconv::view_command, qlxconv::view_help},
    {"export", qlxconv::export_command, qlxconv::export_help},
};

const CommandEntry* find_command(const std::string& name) {
    for (const CommandEntry& c : commands) {
        if (name == c.name) return &c;
    }
    return nullptr;
}

int help_command(const std::vector<std::string>& args) {
    // "help --help" is answered, not sent back to "help --help".
    if (args.empty() || args[0] == "--help" || args[0] == "-h") {
        fputs(qlxconv::main_help(), stdout);
        return qlxconv::kExitOk;
    }
    const CommandEntry* c = find_command(args[0]);
    if (c == nullptr) return qlxconv::usage_error("help", "no command named " + args[0]);
    fputs(c->help().c_str(), stdout);
    return qlxconv::kExitOk;
}

// qlxconv's own version, and the filter library it would load: the file
// and the version its name carries.
int version_command() {
    printf("qlxconv %s\n", QLXCONV_VERSION);
    qlxconv::FilterLibrary filter;
    std::string error;
    if (!filter.load("", error)) {
        printf("filter library: none found\n");
        return qlxconv::kExitOk;
    }
    std::string file = qlxconv::resolved_path(filter.path());
    std::string version = qlxconv::version_in_name(file);
    printf("filter library %s, version %s\n", file.c_str(),
           version.empty() ? "not in its name" : version.c_str());
    return qlxconv::kExitOk;
}

// Whatever a command printed must have reached standard output: a full disk
// or /dev/full there is a failure, not a silent loss.
int checked_stdout(int status) {
    errno = 0;
    bool failed = fflush(stdout) != 0 || ferror(stdout);
    if (!failed) return status;
    int why = errno != 0 ? errno : EIO;
    fprintf(stderr, "qlxconv: writing to standard output failed: %s\n", strerror(why));
    return qlxconv::kExitHostIo;
}

int run(std::vector<std::string> args) {
    std::string first = args[0];
    args.erase(args.begin());
    if (first == "--help" || first == "-h") return help_command({});
    if (first == "help") return help_command(args);
    if (first == "--version" || first == "-V") return version_command();
    const CommandEntry* c = find_command(first);
    if (c == nullptr) {
        fprintf(stderr, "qlxconv: unknown command '%s'\nRun 'qlxconv --help' for the commands.\n",
                first.c_str());
        return qlxconv::kExitUsage;
    }
    return c->run(std::move(args));
}

}  // namespace

int main(int argc, char** argv) {
    // A closed standard output must give a write error, not end the process.
    signal(SIGPIPE, SIG_IGN);
    // Held until the end where it fits, so that a failed write is seen by the
    // final flush with its reason still in errno; a write made earlier by a
    // filling buffer loses it.
    static char out_buffer[1 << 16];
    if (!isatty(STDOUT_FILENO)) setvbuf(stdout, out_buffer, _IOFBF, sizeof out_buffer);
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        fputs(qlxconv::main_help(), stderr);
        return qlxconv::kExitUsage;
    }
    return checked_stdout(run(std::move(args)));
}
