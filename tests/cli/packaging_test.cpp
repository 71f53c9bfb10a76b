// The man page and the shell completions hold every option of the option
// table, under the commands that take it, and nothing else.
#include <stdio.h>
#include <sys/wait.h>

#include <map>
#include <regex>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "command_line.h"
#include "qlxconv_runner.h"

namespace qlxt_cli {
namespace {

using qlxconv::OptionSpec;

struct CommandName {
    unsigned bit;
    const char* name;
};

constexpr CommandName kCommandNames[] = {
    {qlxconv::kConvertCommand, "convert"}, {qlxconv::kBatchCommand, "batch"},
    {qlxconv::kDumpCommand, "dump"},       {qlxconv::kCheckCommand, "check"},
    {qlxconv::kComposeCommand, "compose"}, {qlxconv::kViewCommand, "view"},
    {qlxconv::kExportCommand, "export"},
};

std::string source(const std::string& path) {
    return read_text(std::string(QLX26T_SOURCE_DIR) + "/" + path);
}

// Option name -> the command bits of the places that list it.
using Listing = std::map<std::string, unsigned>;

// What the table says, in the same form.
Listing table_listing() {
    Listing l;
    for (const OptionSpec& o : qlxconv::option_table()) {
        // Rows that share a name are merged: bits 1 and bits 2 give 3. A short name is a key of
        // its own, so the files must list both spellings.
        l[o.name] |= o.commands;
        if (o.short_name != nullptr) l[o.short_name] |= o.commands;
    }
    return l;
}

std::set<std::string> option_words(const std::string& text) {
    std::set<std::string> words;
    // The character before the dash must not be a letter, digit or dash, so "tab-stop" yields
    // nothing, while "[--jobs=N]" yields "--jobs" because the word stops at the equals sign. Group
    // 2 leaves out that preceding character.
    static const std::regex word("(^|[^a-zA-Z0-9-])(--?[a-zA-Z][a-zA-Z-]*)");
    for (std::sregex_iterator it(text.begin(), text.end(), word), end; it != end; ++it)
        words.insert((*it)[2]);
    return words;
}

void expect_same(const Listing& found, const char* where) {
    Listing table = table_listing();
    // An option the file lacks counts as 0 bits, so it fails like one listed under the wrong
    // commands; the second loop catches names the table lacks.
    for (const auto& [name, bits] : table)
        EXPECT_EQ(found.count(name) ? found.at(name) : 0u, bits) << name << " in " << where;
    for (const auto& [name, bits] : found)
        EXPECT_TRUE(table.count(name)) << where << " lists " << name << ", which no command takes";
}

TEST(ManPage, ListsEveryOptionUnderTheCommandsThatTakeIt) {
    // Roff pages write a literal dash as \-, which option_words would not accept within a name, so
    // "\-\-jobs" becomes "--jobs" first.
    std::string page = std::regex_replace(source("doc/qlxconv.1"), std::regex("\\\\-"), "-");
    size_t options = page.find("\n.SH OPTIONS\n");
    ASSERT_NE(options, std::string::npos);
    // The search starts one past the heading so that it does not find the heading itself. With no
    // later section the count is huge, and substr stops at the end of the page.
    page = page.substr(options, page.find("\n.SH ", options + 1) - options);
    Listing found;
    unsigned section = 0;
    std::string line, last;
    for (size_t at = 0; at < page.size(); at = page.find('\n', at) + 1) {
        line = page.substr(at, page.find('\n', at) - at);
        if (line.rfind(".SS ", 0) == 0) {
            // Each subsection starts afresh, and a heading naming two commands gives both bits to
            // the options below it.
            section = 0;
            for (const CommandName& c : kCommandNames)
                if (std::regex_search(line, std::regex(std::string("\\b") + c.name + "\\b")))
                    section |= c.bit;
        } else if (last == ".TP") {
            // Only the line right after .TP, the tag of an entry, is read, so options mentioned in
            // running prose do not count as listed.
            for (const std::string& w : option_words(line)) found[w] |= section;
        }
        last = line;
        // Without this the step would add 1 to npos, wrap to 0 and read the page again without
        // end.
        if (page.find('\n', at) == std::string::npos) break;
    }
    expect_same(found, "the man page");
}

TEST(ManPage, FormatsWithoutWarnings) {
    FILE* p =
        popen(("groff -man -Tutf8 -ww -z " + std::string(QLX26T_SOURCE_DIR) + "/doc/qlxconv.1 2>&1")
                  .c_str(),
              "r");
    ASSERT_NE(p, nullptr);
    std::string said;
    char buf[256];
    while (fgets(buf, sizeof buf, p) != nullptr) said += buf;
    int status = pclose(p);
    // 127 is the shell's status for a command it cannot find. This comes before the check of said,
    // which then holds the shell's own message.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127) GTEST_SKIP() << "no groff here";
    EXPECT_EQ(said, "");
}

TEST(BashCompletion, ListsEveryOptionOfEachCommand) {
    std::string script = source("completions/qlxconv.bash");
    Listing found;
    for (const CommandName& c : kCommandNames) {
        std::smatch m;
        ASSERT_TRUE(std::regex_search(
            script, m, std::regex(std::string("_qlxconv_options_") + c.name + "=\"([^\"]*)\"")))
            << c.name;
        for (const std::string& w : option_words(m[1])) found[w] |= c.bit;
    }
    expect_same(found, "the bash completion");
}

// Asks bash what it would offer after the words typed so far.
std::string complete_in_bash(const std::string& typed) {
    // Single quotes keep the outer shell from expanding ${...}, so typed must not hold one.
    // COMP_CWORD is the index of the last word: "qlxconv b" has two words and gives 1. With no
    // candidates echo still prints a line end.
    std::string command = "bash -c 'source " + std::string(QLX26T_SOURCE_DIR) +
                          "/completions/qlxconv.bash; COMP_WORDS=(" + typed +
                          "); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _qlxconv; "
                          "echo \"${COMPREPLY[*]}\"' 2>&1";
    FILE* p = popen(command.c_str(), "r");
    if (p == nullptr) return "";
    std::string out;
    char buf[512];
    while (fgets(buf, sizeof buf, p) != nullptr) out += buf;
    pclose(p);
    return out;
}

TEST(BashCompletion, CompletesCommandsAndOptions) {
    struct Case {
        const char* typed;
        const char* offered;
    };
    const Case cases[] = {
        {"qlxconv b", "batch\n"},          {"qlxconv convert --co", "--consume\n"},
        {"qlxconv batch --j", "--jobs\n"}, {"qlxconv dump --t", "--text\n"},
        {"qlxconv help ch", "check\n"},    {"qlxconv check --co", "\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(complete_in_bash(c.typed), c.offered) << c.typed;
}

// What the zsh completion lists for one command: its function, and the shared
// option arrays it uses.
std::string zsh_block(const std::string& script, const std::string& name) {
    size_t begin = script.find("_qlxconv_" + name + "() {");
    if (begin == std::string::npos) return "";
    // The function ends at the first closing brace in column one; indented braces inside do not
    // end it.
    std::string block = script.substr(begin, script.find("\n}\n", begin) - begin);
    std::string shared_arrays;
    for (const char* array : {"_qlxconv_conversion_options", "_qlxconv_source_options"}) {
        if (block.find(std::string("$") + array) == std::string::npos) continue;
        size_t shared = script.find(std::string(array) + "=(");
        // An array that is used but not defined empties the whole result, which the caller's
        // assertion reports instead of a list of missing options.
        if (shared == std::string::npos) return "";
        shared_arrays += script.substr(shared, script.find("\n)\n", shared) - shared);
    }
    return block + shared_arrays;
}

TEST(ZshCompletion, ListsEveryOptionOfEachCommand) {
    std::string script = source("completions/_qlxconv");
    Listing found;
    // Flags of zsh's own functions, not of qlxconv.
    const std::set<std::string> zsh_flags = {"-s", "-g", "-t"};
    for (const CommandName& c : kCommandNames) {
        std::string block = zsh_block(script, c.name);
        ASSERT_FALSE(block.empty()) << c.name;
        for (const std::string& w : option_words(block))
            if (!zsh_flags.count(w)) found[w] |= c.bit;
    }
    expect_same(found, "the zsh completion");
}

}  // namespace
}  // namespace qlxt_cli
