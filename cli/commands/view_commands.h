// qlxconv view and qlxconv export: a document shown as pages, or its text
// written out in another format.
#pragma once

#include "command_frame.h"

namespace qlxconv {

CommandResult view_command(const CommandLine& line);
CommandResult export_command(const CommandLine& line);

}  // namespace qlxconv
