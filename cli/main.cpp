// qlxconv: the host program that loads libqlx26t.so and runs conversions.
#include <errno.h>
#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "command_frame.h"
#include "command_line.h"
#include "commands/batch_command.h"
#include "commands/compose.h"
#include "commands/convert_command.h"
#include "commands/inspect_commands.h"
#include "commands/view_commands.h"
#include "exit_codes.h"
#include "help_text.h"
#include "host/filter_library.h"
#include "host/host_files.h"
#include "host/messages.h"

namespace {

using qlxconv::CommandResult;
using qlxconv::CommandRow;
using qlxconv::ConversionOptions;

constexpr size_t kAny = SIZE_MAX;

// Every command: its options' bit, its operand count with the usage error
// when that is off, its help and its run. A count that depends on the
// options (batch) is checked by the command itself.
constexpr CommandRow kCommands[] = {
    {"convert", qlxconv::kConvertCommand, 2, 2, "convert takes an INPUT and an OUTPUT",
     qlxconv::convert_help, qlxconv::convert_command},
    {"batch", qlxconv::kBatchCommand, 0, kAny, nullptr, qlxconv::batch_help,
     qlxconv::batch_command},
    {"compose", qlxconv::kComposeCommand, 1, 1, "compose takes one INPUT", qlxconv::compose_help,
     qlxconv::compose_command},
    {"dump", qlxconv::kDumpCommand, 1, 1, "dump takes one DOCUMENT", qlxconv::dump_help,
     qlxconv::dump_command},
    {"check", qlxconv::kCheckCommand, 1, kAny, "check takes at least one DOCUMENT",
     qlxconv::check_help, qlxconv::check_command},
    {"view", qlxconv::kViewCommand, 1, 1, "view takes one DOCUMENT", qlxconv::view_help,
     qlxconv::view_command},
    {"export", qlxconv::kExportCommand, 1, 1, "export takes one DOCUMENT", qlxconv::export_help,
     qlxconv::export_command},
};

const CommandRow* find_command(const std::string& name) {
    for (const CommandRow& c : kCommands) {
        if (name == c.name) return &c;
    }
    return nullptr;
}

// Parse, --help, the operand count, the run, and its message said once.
int run_command(const CommandRow& c, std::vector<std::string> args) {
    qlxconv::CommandLine line;
    if (int s = qlxconv::parse_command_line(c.name, c.bit, std::move(args), line)) return s;
    if (line.help) {
        fputs(c.help().c_str(), stdout);
        return qlxconv::kExitOk;
    }
    size_t n = line.operands.size();
    if (n < c.min_operands || n > c.max_operands)
        return qlxconv::usage_error(c.name, c.operands_wanted);
    const ConversionOptions& o = line.conversion;
    qlxconv::set_telling(o.quiet     ? qlxconv::Telling::kQuiet
                         : o.verbose ? qlxconv::Telling::kVerbose
                                     : qlxconv::Telling::kNormal);
    CommandResult r = c.run(line);
    if (!r.message.empty()) qlxconv::say(r.message);
    return r.status;
}

int help_command(const std::vector<std::string>& args) {
    // "help --help" is answered, not sent back to "help --help".
    if (args.empty() || args[0] == "--help" || args[0] == "-h") {
        fputs(qlxconv::main_help(), stdout);
        return qlxconv::kExitOk;
    }
    const CommandRow* c = find_command(args[0]);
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

// The reason the first write to standard output failed, or 0. stdio keeps
// only a flag, and a write made early by a filling buffer or by one large
// fwrite is long over when the end looks at errno.
int g_stdout_error = 0;

ssize_t write_stdout_bytes(void*, const char* data, size_t size) {
    size_t done = 0;
    while (done < size) {
        ssize_t put = write(STDOUT_FILENO, data + done, size - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            if (g_stdout_error == 0) g_stdout_error = put < 0 ? errno : ENOSPC;
            return done > 0 ? static_cast<ssize_t>(done) : -1;
        }
        done += static_cast<size_t>(put);
    }
    return static_cast<ssize_t>(done);
}

// stdout through write_stdout_bytes, so that a failed write keeps its errno.
void watch_stdout() {
    cookie_io_functions_t io = {};
    io.write = write_stdout_bytes;
    FILE* watched = fopencookie(nullptr, "w", io);
    if (watched == nullptr) return;  // stdout as it was: only the reason may be missing
    // Held until the end where it fits, so that one write carries most output.
    static char out_buffer[1 << 16];
    setvbuf(watched, out_buffer, isatty(STDOUT_FILENO) ? _IOLBF : _IOFBF, sizeof out_buffer);
    stdout = watched;
}

// Whatever a command printed must have reached standard output: a full disk
// or /dev/full there is a failure, not a silent loss. A reader that has gone
// (`| head`) wanted no more, and the command ends quietly, as seq does.
int checked_stdout(int status) {
    errno = 0;
    bool failed = fflush(stdout) != 0 || ferror(stdout);
    if (!failed) return status;
    int why = g_stdout_error != 0 ? g_stdout_error : errno;
    if (why == EPIPE || qlxconv::stdout_reader_gone()) return status;
    std::string reason = why != 0 ? std::string(": ") + strerror(why) : "";
    return qlxconv::refuse(qlxconv::kExitHostIo, "writing to standard output failed" + reason);
}

int run(std::vector<std::string> args) {
    std::string first = args[0];
    args.erase(args.begin());
    if (first == "--help" || first == "-h") return help_command({});
    if (first == "help") return help_command(args);
    if (first == "--version" || first == "-V") return version_command();
    const CommandRow* c = find_command(first);
    if (c == nullptr)
        return qlxconv::refuse(
            qlxconv::kExitUsage,
            "unknown command '" + first + "'\nRun 'qlxconv --help' for the commands.");
    return run_command(*c, std::move(args));
}

}  // namespace

int main(int argc, char** argv) {
    // A closed standard output must give a write error, not end the process.
    signal(SIGPIPE, SIG_IGN);
    watch_stdout();
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        fputs(qlxconv::main_help(), stderr);
        return qlxconv::kExitUsage;
    }
    return checked_stdout(run(std::move(args)));
}
