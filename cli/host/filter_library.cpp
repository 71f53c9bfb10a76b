/*
 * Finds the filter library, loads it and looks up its entry point. load lists the candidate names
 * and gives them in turn to try_open, which sets handle_, entry_ and path_ together once both the
 * library and its symbol are found; each failure adds a line to the final message. The destructor
 * unloads the library, so entry_ must not be called after that.
 */
#include "host/filter_library.h"

#include <dlfcn.h>
#include <limits.h>
#include <link.h>
#include <stdlib.h>
#include <unistd.h>

#include <vector>

#include "host/host_files.h"

namespace qlxconv {

namespace {

constexpr const char* kLibraryName = "libqlx26t.so";
constexpr const char* kLibrarySoname = "libqlx26t.so.1";
constexpr const char* kEntryName = "QLXT";

std::string executable_directory() {
    char buf[PATH_MAX];
    // readlink does not terminate its result, so one byte is held back for the zero.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return "";
    buf[n] = '\0';
    return parent_directory(buf);
}

// A bare name is resolved by the loader's search, so the link map is asked which file was really
// opened.
std::string loaded_path(void* handle, const std::string& fallback) {
    link_map* map = nullptr;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map != nullptr && map->l_name != nullptr &&
        map->l_name[0] != '\0')
        return map->l_name;
    return fallback;
}

}  // namespace

FilterLibrary::~FilterLibrary() {
    if (handle_ != nullptr) dlclose(handle_);
}

bool FilterLibrary::try_open(const std::string& name, std::string& error) {
    // RTLD_NOW makes unresolved symbols fail here, where the next candidate can still be tried,
    // not during a conversion.
    void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* why = dlerror();
        error += "\n  " + name + ": " + (why != nullptr ? why : "cannot be loaded");
        return false;
    }
    void* symbol = dlsym(handle, kEntryName);
    if (symbol == nullptr) {
        error += "\n  " + name + ": loaded, but it exports no " + kEntryName;
        dlclose(handle);
        return false;
    }
    handle_ = handle;
    entry_ = reinterpret_cast<QlxtEntry>(symbol);
    path_ = loaded_path(handle, name);
    return true;
}

bool FilterLibrary::load(const std::string& explicit_path, std::string& error) {
    std::string tried;
    std::vector<std::string> candidates;
    // A named library is the only candidate: if it fails, no installed copy is used in its place.
    if (!explicit_path.empty()) {
        // dlopen searches for a bare name; a path given by the user means that file.
        candidates.push_back(explicit_path.find('/') == std::string::npos ? "./" + explicit_path
                                                                          : explicit_path);
    } else {
        std::string here = executable_directory();
        if (!here.empty() && path_exists(here + "/" + kLibraryName))
            candidates.push_back(here + "/" + kLibraryName);
        candidates.push_back(kLibraryName);
        candidates.push_back(kLibrarySoname);
    }
    for (const std::string& name : candidates) {
        if (try_open(name, tried)) return true;
    }
    error = "cannot load the filter library; tried:" + tried +
            (explicit_path.empty() ? "\n  (put libqlx26t.so next to qlxconv, install it, or name "
                                     "it with --library PATH)"
                                   : "");
    return false;
}

// A path that cannot be resolved comes back unchanged.
std::string resolved_path(const std::string& path) {
    char buf[PATH_MAX];
    return realpath(path.c_str(), buf) != nullptr ? std::string(buf) : path;
}

// "libqlx26t.so.1.2" gives "1.2"; plain "libqlx26t.so" gives an empty string, since the marker
// includes the final dot.
std::string version_in_name(const std::string& path) {
    std::string name = base_name(path);
    std::string marker = std::string(kLibraryName) + ".";
    if (name.rfind(marker, 0) != 0) return "";
    return name.substr(marker.size());
}

}  // namespace qlxconv
