// Help texts of qlxconv and its subcommands.
#pragma once

#include <string>

namespace qlxconv {

const char* main_help();
const char* convert_help();
const char* batch_help();
const char* dump_help();
const char* check_help();

// Prints "qlxconv COMMAND: message" and a pointer to the help; returns kExitUsage.
int usage_error(const std::string& command, const std::string& message);

}  // namespace qlxconv
