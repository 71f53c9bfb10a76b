// qlxconv dump and qlxconv check: looking inside finished documents.
#pragma once

#include "command_frame.h"

namespace qlxconv {

CommandResult dump_command(const CommandLine& line);
CommandResult check_command(const CommandLine& line);

}  // namespace qlxconv
