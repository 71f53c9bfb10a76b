// Files of the fuzz targets that convert through QLXT: a directory of its own
// for each input, and whole-file reads and writes.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace fuzz_files {

// Made for one input and removed with it: the fuzzer may end without
// running exit handlers, so nothing is left for the end.
struct RunDirectory {
    RunDirectory() {
        const char* tmp = std::getenv("TMPDIR");
        path = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/qlx26t-front-XXXXXX";
        if (mkdtemp(path.data()) == nullptr) {
            std::fprintf(stderr, "invariant broken: no temporary directory\n");
            std::abort();
        }
    }
    ~RunDirectory() { rmdir(path.c_str()); }
    RunDirectory(const RunDirectory&) = delete;
    RunDirectory& operator=(const RunDirectory&) = delete;
    std::string path;
};

inline bool write_bytes(const std::string& path, const std::string& bytes) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool ok = bytes.empty() ||
              write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    close(fd);
    return ok;
}

inline std::vector<uint8_t> read_bytes(const std::string& path) {
    std::vector<uint8_t> out;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return out;
    uint8_t chunk[8192];
    ssize_t got;
    while ((got = read(fd, chunk, sizeof chunk)) > 0) out.insert(out.end(), chunk, chunk + got);
    close(fd);
    return out;
}

}  // namespace fuzz_files
