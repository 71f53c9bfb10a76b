// The frame every command runs in. A command is a function from its parsed
// command line to a result; main() parses, answers --help, checks the
// operand count, runs the command, prints its message once and turns its
// status into the exit code, the same way for every command.
#pragma once

#include <cstddef>
#include <string>
#include <utility>

#include "command_line.h"

namespace qlxconv {

struct CommandResult {
    // Spelled out so that {status} and {status, message} both read plainly.
    CommandResult(int s = 0, std::string m = {}) : status(s), message(std::move(m)) {}

    int status;           // the exit code
    std::string message;  // said once by the frame ("qlxconv: " before it); empty: nothing
};

struct CommandRow {
    const char* name;
    unsigned bit;  // its CommandBit: the options it takes
    size_t min_operands;
    size_t max_operands;  // SIZE_MAX: any number
    const char*
        operands_wanted;  // the usage error when the count is off: "dump takes one DOCUMENT"
                          // (nullptr with 0 to SIZE_MAX: the command checks its own)
    std::string (*help)();
    CommandResult (*run)(const CommandLine& line);
};

}  // namespace qlxconv
