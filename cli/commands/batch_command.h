// qlxconv batch --out DIR [-j N] [options] INPUT...
#pragma once

#include "command_frame.h"

namespace qlxconv {

CommandResult batch_command(const CommandLine& line);

}  // namespace qlxconv
