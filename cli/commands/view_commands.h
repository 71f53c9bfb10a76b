// qlxconv view and qlxconv export: a document shown as pages, or its text
// written out in another format.
#pragma once

#include <string>
#include <vector>

namespace qlxconv {

int view_command(std::vector<std::string> args);
int export_command(std::vector<std::string> args);

}  // namespace qlxconv
