// The option table's parser: the spellings of a value, "--", and what it refuses.
#include "command_line.h"

#include <stdio.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace qlxt_cli {
namespace {

using qlxconv::CommandLine;

// Runs argument lists through parse_command_line and compares what comes back, then walks
// option_table() to check that its rows agree with one another. A ParseCase row supplies the
// command bit and the arguments; ParseTest parses them into a fresh CommandLine, checks the
// status, and looks at the parsed fields only when the row expects 0. Members a row leaves out
// keep their defaults, so an option that was not given is expected to read as 0 or as an empty
// string.
struct ParseCase {
    const char* name;
    unsigned command;
    std::vector<std::string> args;
    int status;
    std::vector<std::string> operands;
    int jobs = 0;
    std::string out_dir = "";
    std::string exceptions = "";
};

constexpr unsigned kBatch = qlxconv::kBatchCommand;
constexpr unsigned kConvert = qlxconv::kConvertCommand;

// Rows are filled by position, so one that sets a later member must write out those before it:
// long_value_apart gives jobs as 0 to reach out_dir.
const ParseCase parse_cases[] = {
    {"short_value_attached", kBatch, {"-j4", "a"}, 0, {"a"}, 4},
    {"short_value_apart", kBatch, {"a", "-j", "4"}, 0, {"a"}, 4},
    {"long_value_with_equals", kBatch, {"--jobs=4", "--out=d", "a"}, 0, {"a"}, 4, "d"},
    {"long_value_apart", kBatch, {"--out", "d", "a", "b"}, 0, {"a", "b"}, 0, "d"},
    {"dash_is_an_operand", kConvert, {"-", "-"}, 0, {"-", "-"}},
    {"double_dash_ends_options", kConvert, {"--", "--consume", "-v"}, 0, {"--consume", "-v"}},
    {"optional_value_given",
     kConvert,
     {"--exceptions=x.lst", "a", "b"},
     0,
     {"a", "b"},
     0,
     "",
     "x.lst"},
    {"value_missing_at_the_end", kBatch, {"a", "--out"}, 64, {"a"}},
    {"flag_with_a_value", kConvert, {"--consume=yes", "a", "b"}, 64, {}},
    {"empty_optional_value", kConvert, {"--exceptions=", "a", "b"}, 64, {}},
    {"jobs_out_of_range", kBatch, {"-j", "65", "a"}, 64, {"a"}},
    {"jobs_not_a_number", kBatch, {"-j", "4x", "a"}, 64, {"a"}},
    {"option_of_another_command", kConvert, {"--out", "d", "a", "b"}, 64, {}},
    {"unknown", kConvert, {"--colour"}, 64, {}},
};

class ParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseTest, ParsesOrRefuses) {
    const ParseCase& c = GetParam();
    CommandLine line;
    // A refusal prints its message; keep the test's output clean.
    FILE* saved = stderr;
    stderr = fopen("/dev/null", "w");
    int status = qlxconv::parse_command_line("test", c.command, c.args, line);
    // The order matters: stderr still names the /dev/null stream here, so that is what gets
    // closed; restoring first would close the real one.
    fclose(stderr);
    stderr = saved;
    EXPECT_EQ(status, c.status);
    // A refusal is judged by its status alone; operands listed in a 64 row are not compared.
    if (c.status != 0) return;
    EXPECT_EQ(line.operands, c.operands);
    EXPECT_EQ(line.jobs, c.jobs);
    EXPECT_EQ(line.out_dir, c.out_dir);
    EXPECT_EQ(line.conversion.exceptions_path, c.exceptions);
}

INSTANTIATE_TEST_SUITE_P(Arguments, ParseTest, ::testing::ValuesIn(parse_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// A name means one row within a command, and every row says what it does.
TEST(OptionTable, NamesAreUniquePerCommandAndEachHasHelp) {
    // The unsigned bit becomes 0 once shifted past the top, which ends the loop after every
    // possible command bit.
    for (unsigned bit = 1; bit != 0; bit <<= 1) {
        std::vector<std::string> seen;
        for (const qlxconv::OptionSpec& o : qlxconv::option_table()) {
            if ((o.commands & bit) == 0) continue;
            for (const char* n : {o.name, o.short_name}) {
                if (n == nullptr) continue;
                // The elements are std::string, so this compares text and not pointers; long and
                // short names share the one list.
                EXPECT_EQ(std::count(seen.begin(), seen.end(), n), 0) << n;
                seen.push_back(n);
            }
        }
    }
    for (const qlxconv::OptionSpec& o : qlxconv::option_table()) {
        EXPECT_NE(std::string(o.help), "") << o.name;
        EXPECT_NE(o.commands, 0u) << o.name;
        // A value name is present exactly when the option takes a value, optional ones included.
        EXPECT_EQ(o.value_name == nullptr, o.value == qlxconv::ValueKind::kNone) << o.name;
    }
}

}  // namespace
}  // namespace qlxt_cli
