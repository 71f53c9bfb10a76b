// Small fixtures shared by every test program.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qt {

using Bytes = std::vector<uint8_t>;

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(std::string_view name) const { return path_ + "/" + std::string(name); }
    std::vector<std::string> entries() const;  // names in the directory, sorted

  private:
    std::string path_;
};

void write_file(const std::string& path, std::string_view bytes);
void write_file(const std::string& path, const Bytes& bytes);
Bytes read_file(const std::string& path);
bool exists(const std::string& path);
int open_descriptor_count();  // entries of /proc/self/fd
// An executable of that name in a directory of PATH.
bool on_path(std::string_view program);
// Runs a program found on PATH with these arguments and no shell; its exit
// status, or -1 when it could not run or a signal ended it.
int run_program(std::vector<std::string> args);

// Token builder: tok("AAA", {"12", "3"}) is ESC GS A A A 1 2 US 3 US RS.
std::string tok(std::string_view name, std::initializer_list<std::string_view> params = {});

}  // namespace qt
