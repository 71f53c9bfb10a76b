// Help texts and the README kept in step with them.
#include <regex>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "qlxconv_runner.h"

namespace qlxt_cli {
namespace {

// The tests below loop over this list, so a command missing here has neither its help nor its
// place in the README checked.
const char* const kCommands[] = {"convert", "batch", "compose", "dump", "check", "view", "export"};

TEST(Help, MainHelpListsEveryCommand) {
    Sandbox box;
    Result r = box.run({"--help"});
    EXPECT_EQ(r.status, 0);
    // The blanks around the name keep it from matching inside a longer word.
    for (const char* c : kCommands) EXPECT_TRUE(contains(r.out, std::string("  ") + c + " "));
    EXPECT_EQ(box.run({"help"}).out, r.out);
    // No arguments at all gives the same text as --help, but on standard error and with status 64,
    // as for an unknown command.
    Result bare = box.run({});
    EXPECT_EQ(bare.status, 64);
    EXPECT_EQ(bare.err, r.out);
    EXPECT_EQ(box.run({"frobnicate"}).status, 64);
    EXPECT_EQ(box.run({"help", "frobnicate"}).status, 64);
}

TEST(Help, EachCommandHasItsOwn) {
    Sandbox box;
    for (const char* c : kCommands) {
        Result r = box.run({c, "--help"});
        EXPECT_EQ(r.status, 0) << c;
        EXPECT_TRUE(contains(r.out, std::string("Usage: qlxconv ") + c)) << c;
        EXPECT_TRUE(contains(r.out, "Exit status")) << c;
        EXPECT_EQ(box.run({"help", c}).out, r.out) << c;
        EXPECT_EQ(box.run({c, "-h"}).out, r.out) << c;
    }
}

// Cuts the README from the begin marker up to the end marker. A missing marker or a wrong order
// gives an empty string, which the caller must treat as a failure, since it has nothing to search.
std::string readme_section() {
    std::string readme = read_text(std::string(QLX26T_SOURCE_DIR) + "/README.md");
    size_t begin = readme.find("<!-- qlxconv:begin -->");
    size_t end = readme.find("<!-- qlxconv:end -->");
    if (begin == std::string::npos || end == std::string::npos || end < begin) return "";
    return readme.substr(begin, end - begin);
}

// Every option and every exit status that a help text names is documented
// in the README's qlxconv section.
TEST(Help, ReadmeDocumentsEveryOptionAndStatus) {
    Sandbox box;
    std::string section = readme_section();
    ASSERT_FALSE(section.empty());
    std::set<std::string> options;
    std::set<std::string> statuses;
    // An option counts only at the start or after a blank, a comma or a bracket, so the hyphen in
    // a word like read-only is passed over. Group 2 leaves that leading character out: "[--from"
    // gives "--from".
    const std::regex option_re("(^|[ ,\\[])(--?[a-zA-Z][a-zA-Z-]*)");
    // Takes a number that opens an indented line and has two blanks after it: "\n  64  usage"
    // gives 64.
    const std::regex status_re("\n +([0-9]+)  ");
    for (const char* c : kCommands) {
        std::string help = box.run({c, "--help"}).out;
        // The iterator keeps positions inside the string, so the help text has to be a named
        // variable that outlives the loop.
        for (std::sregex_iterator it(help.begin(), help.end(), option_re), end; it != end; ++it)
            options.insert((*it)[2]);
        for (std::sregex_iterator it(help.begin(), help.end(), status_re), end; it != end; ++it)
            statuses.insert((*it)[1]);
    }
    // Guards the loops below, which would pass without checking a thing if a change in the help
    // layout made the patterns match nothing.
    EXPECT_GE(options.size(), 15u);
    EXPECT_GE(statuses.size(), 15u);
    // Only the opening backquote is asked for, so an option quoted together with its argument
    // counts too.
    for (const std::string& o : options)
        EXPECT_TRUE(contains(section, "`" + o)) << "option " << o << " is not in the README";
    for (const std::string& s : statuses)
        EXPECT_TRUE(contains(section, "| " + s + " |"))
            << "status " << s << " is not in the README";
    for (const char* c : kCommands)
        EXPECT_TRUE(contains(section, std::string("qlxconv ") + c)) << c;
}

// The quick start must leave a fresh clone as it was: everything it writes
// goes under build/, which git ignores.
TEST(Help, ReadmeQuickStartWritesOnlyUnderBuild) {
    std::string readme = read_text(std::string(QLX26T_SOURCE_DIR) + "/README.md");
    size_t start = readme.find("## Quick start");
    ASSERT_NE(start, std::string::npos);
    // When no further heading follows, find gives npos, the length stays huge and substr simply
    // runs to the end of the file.
    std::string section = readme.substr(start, readme.find("\n## ", start + 1) - start);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(section, m, std::regex("qlxconv convert (\\S+) (\\S+)")));
    EXPECT_EQ(m[2].str().rfind("build/", 0), 0u) << m[2];
    std::string ignored = read_text(std::string(QLX26T_SOURCE_DIR) + "/.gitignore");
    EXPECT_TRUE(contains(ignored, "/build*/"));
}

}  // namespace
}  // namespace qlxt_cli
