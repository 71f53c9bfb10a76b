// qlxconv: the host program that loads libqlx26t.so and runs conversions.
#include <signal.h>

#include <cstdio>
#include <string>
#include <vector>

#include "batch_command.h"
#include "compose.h"
#include "convert_command.h"
#include "exit_codes.h"
#include "help_text.h"
#include "inspect_commands.h"
#include "view_commands.h"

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
    if (args.empty()) {
        fputs(qlxconv::main_help(), stdout);
        return qlxconv::kExitOk;
    }
    const CommandEntry* c = find_command(args[0]);
    if (c == nullptr) return qlxconv::usage_error("help", "no command named " + args[0]);
    fputs(c->help().c_str(), stdout);
    return qlxconv::kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
    // A closed standard output must give a write error, not end the process.
    signal(SIGPIPE, SIG_IGN);
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        fputs(qlxconv::main_help(), stderr);
        return qlxconv::kExitUsage;
    }
    std::string first = args[0];
    args.erase(args.begin());
    if (first == "--help" || first == "-h") return help_command({});
    if (first == "help") return help_command(args);
    if (first == "--version" || first == "-V") {
        printf("qlxconv %s\n", QLXCONV_VERSION);
        return qlxconv::kExitOk;
    }
    const CommandEntry* c = find_command(first);
    if (c == nullptr) {
        fprintf(stderr, "qlxconv: unknown command '%s'\nRun 'qlxconv --help' for the commands.\n",
                first.c_str());
        return qlxconv::kExitUsage;
    }
    return c->run(std::move(args));
}
