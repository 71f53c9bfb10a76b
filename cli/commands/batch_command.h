// qlxconv batch --out DIR [-j N] [options] INPUT...
#pragma once

#include <string>
#include <vector>

namespace qlxconv {

int batch_command(std::vector<std::string> args);

}  // namespace qlxconv
