#include "host/messages.h"

#include <cstdio>

#include "exit_codes.h"

namespace qlxconv {

void say(const std::string& line) {
    fprintf(stderr, "qlxconv: %s\n", line.c_str());
}

void say_as(const std::string& command, const std::string& line) {
    fprintf(stderr, "qlxconv %s: %s\n", command.c_str(), line.c_str());
}

int refuse(int status, const std::string& line) {
    say(line);
    return status;
}

int usage_error(const std::string& command, const std::string& message) {
    // One write: a line and its pointer stay together.
    fprintf(stderr, "qlxconv %s: %s\nRun 'qlxconv %s --help' for its usage.\n", command.c_str(),
            message.c_str(), command.c_str());
    return kExitUsage;
}

std::string shown_input(const std::string& path) {
    return path == "-" ? "standard input" : path;
}

std::string shown_output(const std::string& path) {
    return path == "-" ? "standard output" : path;
}

}  // namespace qlxconv
