// Help texts of qlxconv and its subcommands.
#pragma once

#include <string>

namespace qlxconv {

const char* main_help();
std::string convert_help();
std::string batch_help();
std::string compose_help();
std::string dump_help();
std::string check_help();
std::string view_help();
std::string export_help();

}  // namespace qlxconv
