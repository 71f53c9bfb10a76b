// Programs outside the filter read the format's rules from format/ alone:
// an include of one of the filter's inner folders would let a second copy of
// a rule, or the filter's state, leak into the host.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::vector<std::string> kInnerFolders = {"tokens", "wangpc", "state",
                                                "input",  "entry",  "platform"};

// "file:line: #include ..." for every include of an inner folder under dir.
std::vector<std::string> inner_includes(const fs::path& dir) {
    std::vector<std::string> found;
    const std::regex include(R"(^\s*#\s*include\s*"([^"/]+)/)");
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        if (!entry.is_regular_file()) continue;
        std::string ext = entry.path().extension().string();
        if (ext != ".cpp" && ext != ".h" && ext != ".c") continue;
        std::ifstream in(entry.path());
        std::string line;
        for (int number = 1; std::getline(in, line); ++number) {
            std::smatch m;
            if (!std::regex_search(line, m, include)) continue;
            for (const std::string& folder : kInnerFolders) {
                if (m[1] == folder)
                    found.push_back(entry.path().string() + ":" + std::to_string(number) + ": " +
                                    line);
            }
        }
    }
    return found;
}

TEST(Boundaries, HostFrontEndAndInspectorIncludeNoInnerFolderOfTheFilter) {
    const fs::path root = QLX26T_SOURCE_DIR;
    for (const char* dir : {"cli", "frontend", "src/inspect", "src/format"}) {
        ASSERT_TRUE(fs::is_directory(root / dir)) << dir;
        for (const std::string& hit : inner_includes(root / dir)) ADD_FAILURE() << hit;
    }
}

// The check itself: it finds such an include where one is.
TEST(Boundaries, TheCheckFindsAnInnerInclude) {
    fs::path dir = fs::temp_directory_path() / "qlx-boundary-check";
    fs::create_directories(dir);
    std::ofstream(dir / "a.cpp") << "#include <vector>\n#include \"format/tokens.h\"\n"
                                 << "  #include \"wangpc/file_format.h\"\n";
    std::vector<std::string> hits = inner_includes(dir);
    fs::remove_all(dir);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_NE(hits[0].find("a.cpp:3:"), std::string::npos);
}

}  // namespace
