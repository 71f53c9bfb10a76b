/*
 * Gives the tests a temporary directory, whole-file reads and writes, program lookup and launch, a
 * count of open descriptors, and a token builder. The functions share no state; a TempDir owns its
 * directory, so paths made from it are good only while it lives. Failures mostly come back as
 * values such as -1 or empty contents, but a directory that can't be made aborts the program.
 */
#include "support/test_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace qt {

TempDir::TempDir() {
    std::string pattern = std::filesystem::temp_directory_path().string() + "/qlx26t-test-XXXXXX";
    // mkdtemp replaces the X's in place, so it needs a writable buffer with its own null.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data()) == nullptr) std::abort();
    path_ = buf.data();
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code form reports a failed removal through ec instead of throwing out of a
    // destructor.
    std::filesystem::remove_all(path_, ec);
}

std::vector<std::string> TempDir::entries() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(path_))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

void write_file(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void write_file(const std::string& path, const Bytes& bytes) {
    write_file(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// A file that can't be opened reads as empty, so callers that care test exists first.
Bytes read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool on_path(std::string_view program) {
    const char* path = std::getenv("PATH");
    std::string dirs = path == nullptr ? "" : path;
    size_t start = 0;
    while (start <= dirs.size()) {
        // The last entry has no colon: find gives npos, min makes it the size, and start then
        // passes the end. An empty entry means the current directory, so "/bin::/usr/bin" tries
        // "./name" second.
        size_t end = std::min(dirs.find(':', start), dirs.size());
        std::string dir = dirs.substr(start, end - start);
        std::string candidate = (dir.empty() ? "." : dir) + "/" + std::string(program);
        if (access(candidate.c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

int run_program(std::vector<std::string> args) {
    pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        // _exit skips the exit handlers and stream buffers copied from the parent. A failed execvp
        // thus reaches the caller as status 127, not -1.
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool exists(const std::string& path) {
    return access(path.c_str(), F_OK) == 0;
}

int open_descriptor_count() {
    int count = 0;
    DIR* d = opendir("/proc/self/fd");
    if (d == nullptr) return -1;
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] != '.') ++count;
    }
    closedir(d);
    return count - 1;  // the directory stream itself
}

std::string tok(std::string_view name, std::initializer_list<std::string_view> params) {
    std::string t = "\x1b\x1d";
    t += name;
    for (auto p : params) {
        t += p;
        t += '\x1f';
    }
    t += '\x1e';
    return t;
}

}  // namespace qt
