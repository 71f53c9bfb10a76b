// Converts one generated input once, for instruction counts under callgrind:
//   convert_once KIND BYTES DIR            KIND: text, tokens, pages, dense, content
//   convert_once --floor KIND BYTES DIR    the same conversion, then the floor loop
//   convert_once --write KIND BYTES FILE   only write the input, for runs of qlxconv
// over the same input with as many blocks as the document has (none for
// content, whose floor reads alone). Count the QLXT call or
// floor_read_sum_write with callgrind's --toggle-collect.
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "floor.h"
#include "inputs.h"
#include "platform/platform.h"
#include "qlx26t.h"

namespace {

int16_t go_on(int16_t) {
    return 0;
}

void write_input(const std::string& path, const std::string& bytes) {
    int fd = file_open(path.c_str(), OpenMode::kCreateTruncate, Share::kNone);
    file_write(fd, bytes.data(), bytes.size());
    file_close(fd);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "--write") == 0) {
        write_input(argv[4], bench::make_input(argv[2], std::strtoul(argv[3], nullptr, 10)));
        return 0;
    }
    bool floor = argc == 5 && std::strcmp(argv[1], "--floor") == 0;
    if (floor) ++argv, --argc;
    if (argc != 4) return 64;
    size_t bytes = std::strtoul(argv[2], nullptr, 10);
    std::string input = bench::make_input(argv[1], bytes);
    std::string in = std::string(argv[3]) + "/in.tmp", out = std::string(argv[3]) + "/out.wpc";
    write_input(in, input);
    int16_t status = QLXT(in.c_str(), out.c_str(), "", "", go_on);
    if (!floor) return status;

    struct stat st {};
    long blocks = std::strcmp(argv[1], "content") == 0 || stat(out.c_str(), &st) != 0
                      ? 0
                      : static_cast<long>(st.st_size / 1024);
    write_input(in, input);
    long long sum =
        floor_read_sum_write(in.c_str(), (std::string(argv[3]) + "/floor.wpc").c_str(), blocks);
    return sum < 0 ? 1 : 0;
}
