// The rooms of cli/ depend one way: commands on the rest, the rest never on
// commands, and view on nothing of qlxconv's but itself.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;

struct Room {
    const char* name;
    std::set<std::string> may_include;  // rooms of cli/ besides itself
};

const Room kRooms[] = {
    {"host", {}},
    {"conversion", {"host"}},
    {"split", {"conversion", "host"}},
    {"view", {}},
    {"commands", {"conversion", "host", "split", "view"}},
};

const std::set<std::string> kAllRooms = {"commands", "conversion", "host", "split", "view"};

TEST(Rooms, IncludesGoOneWay) {
    const fs::path cli = fs::path(QLX26T_SOURCE_DIR) / "cli";
    const std::regex include(R"(^\s*#\s*include\s*"([a-z_]+)/)");
    for (const Room& room : kRooms) {
        ASSERT_TRUE(fs::is_directory(cli / room.name)) << room.name;
        for (const auto& entry : fs::directory_iterator(cli / room.name)) {
            std::ifstream in(entry.path());
            std::string line;
            for (int number = 1; std::getline(in, line); ++number) {
                std::smatch m;
                if (!std::regex_search(line, m, include)) continue;
                std::string target = m[1];
                if (target == room.name || kAllRooms.count(target) == 0) continue;
                EXPECT_TRUE(room.may_include.count(target))
                    << entry.path().string() << ":" << number << ": " << line;
            }
        }
    }
}

}  // namespace
