// Loads libqlx26t.so the way a host does: by dlopen, looking up QLXT by name.
#pragma once

#include <string>

#include "qlx26t.h"

namespace qlxconv {

using QlxtEntry = int16_t (*)(const char*, const char*, const char*, const char*, ProgressCallback);

class FilterLibrary {
  public:
    FilterLibrary() = default;
    ~FilterLibrary();
    FilterLibrary(const FilterLibrary&) = delete;
    FilterLibrary& operator=(const FilterLibrary&) = delete;

    // With an explicit path only that file is tried; otherwise the library
    // next to the executable, then the system's search path. False with a
    // message naming every place tried.
    bool load(const std::string& explicit_path, std::string& error);

    QlxtEntry entry() const { return entry_; }
    const std::string& path() const { return path_; }  // the file actually loaded

  private:
    bool try_open(const std::string& name, std::string& error);

    void* handle_ = nullptr;
    QlxtEntry entry_ = nullptr;
    std::string path_;
};

// The file a path finally names, symbolic links followed; the path itself
// when it cannot be resolved.
std::string resolved_path(const std::string& path);

// "1.0.0" from ".../libqlx26t.so.1.0.0"; empty when the name carries none.
std::string version_in_name(const std::string& path);

}  // namespace qlxconv
