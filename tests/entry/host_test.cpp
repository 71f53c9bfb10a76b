// The shared library as a host sees it: loaded with dlopen, one symbol.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "qlx26t.h"
#include "support/test_support.h"

namespace {

using QlxtFunction = decltype(&QLXT);

// The callback is a plain function pointer and can carry no data of its own, so the count lives at
// namespace scope.
int g_reports = 0;
int16_t count_report(int16_t) {
    ++g_reports;
    return 0;
}

// Returns what the command wrote to its standard output. The exit status from pclose is dropped,
// so a command that fails shows only as missing text, and a pipe that can't be opened gives an
// empty string.
std::string run_command(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    char buf[512];
    while (fgets(buf, sizeof buf, pipe) != nullptr) out += buf;
    pclose(pipe);
    return out;
}

TEST(Host, LoadsTheLibraryAndConverts) {
    // RTLD_NOW resolves every function reference at load, so a missing dependency fails here and
    // not in the middle of a conversion.
    void* library = dlopen(QLX26T_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    auto qlxt = reinterpret_cast<QlxtFunction>(dlsym(library, "QLXT"));
    ASSERT_NE(qlxt, nullptr);

    qt::TempDir dir;
    std::string in = dir.file("in.tmp"), out = dir.file("out.wpc");
    // The second call shows that a loaded library can convert again. The first one deletes its
    // input, so the file is written anew each time.
    for (int call = 0; call < 2; ++call) {
        qt::write_file(in, "Hi");
        g_reports = 0;
        EXPECT_EQ(qlxt(in.c_str(), out.c_str(), "1.0", "", count_report), QLXT_OK);
        // One report for each even percentage from 0 to 100: 100 / 2 + 1 = 51.
        EXPECT_EQ(g_reports, 51);
        EXPECT_FALSE(qt::exists(in));
        EXPECT_TRUE(qt::exists(out));
    }
    dlclose(library);
}

TEST(Host, ExportsQlxtAndNothingElse) {
    std::string symbols = run_command("nm -D --defined-only '" QLX26T_LIBRARY_PATH "'");
    std::vector<std::string> names;
    size_t pos = 0;
    while (pos < symbols.size()) {
        size_t end = symbols.find('\n', pos);
        // On a last line without a newline, end is npos; substr then stops at the end of the text,
        // and the next step ends the loop.
        std::string line = symbols.substr(pos, end - pos);
        pos = end == std::string::npos ? symbols.size() : end + 1;
        size_t space = line.rfind(' ');
        if (space != std::string::npos) names.push_back(line.substr(space + 1));
    }
    // If nm gives no output, the list is empty and the test fails instead of passing unnoticed.
    EXPECT_EQ(names, std::vector<std::string>{"QLXT"}) << symbols;

    std::string dynamic = run_command("readelf -d '" QLX26T_LIBRARY_PATH "'");
    EXPECT_NE(dynamic.find("Library soname: [libqlx26t.so.1]"), std::string::npos) << dynamic;
}

}  // namespace
