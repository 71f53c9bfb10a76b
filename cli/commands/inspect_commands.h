// qlxconv dump and qlxconv check: looking inside finished documents.
#pragma once

#include <string>
#include <vector>

namespace qlxconv {

int dump_command(std::vector<std::string> args);
int check_command(std::vector<std::string> args);

}  // namespace qlxconv
