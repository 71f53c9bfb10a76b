// Converts one generated input once, for instruction counts under callgrind:
//   convert_once text|tokens BYTES DIR
#include <cstdlib>
#include <cstring>
#include <string>

#include "inputs.h"
#include "platform/platform.h"
#include "qlx26t.h"

namespace {
int16_t go_on(int16_t) {
    return 0;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) return 64;
    size_t bytes = std::strtoul(argv[2], nullptr, 10);
    std::string input =
        std::strcmp(argv[1], "tokens") == 0 ? bench::token_input(bytes) : bench::text_input(bytes);
    std::string in = std::string(argv[3]) + "/in.tmp", out = std::string(argv[3]) + "/out.wpc";
    int fd = file_open(in.c_str(), OpenMode::kCreateTruncate, Share::kNone);
    file_write(fd, input.data(), input.size());
    file_close(fd);
    return QLXT(in.c_str(), out.c_str(), "", "", go_on);
}
