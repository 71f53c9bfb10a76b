// Sources that are not intermediate files: the format chosen or guessed,
// the options that shape the document, warnings, and compose on its own.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "qlxconv_runner.h"

namespace qlxt_cli {
namespace {

std::string page_text(const Sandbox& box, const std::string& document) {
    Result r = box.run({"dump", "--text", document});
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
}

void expect_checked(const Sandbox& box, const std::string& document) {
    Result r = box.run({"check", document});
    EXPECT_EQ(r.out, document + ": ok\n");
}

struct GuessCase {
    const char* name;
    const char* file;
    std::string content;
    const char* guess;  // the guess line, or "" for none
    bool said;          // whether a run without -v says it
    std::string text;   // dump --text of the document
};

// A known extension is what the user named the file for: only -v says it.
// A guess from the content may surprise, and is said.
const GuessCase kGuessCases[] = {
    {"text by its name", "notes.TXT", "one\ntwo\n",
     "qlxconv: reading notes.TXT as text (guessed from its name)\n", false,
     "=== page 1 ===\none\ntwo\n"},
    {"markdown by its name", "notes.md", "# Hi\n\n*there*\n",
     "qlxconv: reading notes.md as markdown (guessed from its name)\n", false,
     "=== page 1 ===\nHi\n\nthere\n"},
    {"text by its content", "services", "ftp\t21/tcp\nssh\t22/tcp\n",
     "qlxconv: reading services as text (guessed from its content)\n", true,
     "=== page 1 ===\nftp\t21/tcp\nssh\t22/tcp\n"},
    {"intermediate by its content", "stream.dat",
     "A\x1b\x1dHNL\x1e"
     "B",
     "", false, "=== page 1 ===\nA\nB\n"},
    {"intermediate by its name", "lines.int", "a\nb\n", "", false, "=== page 1 ===\nab\n"},
};

TEST(Sources, FormatIsGuessedAndSaidWhereItMaySurprise) {
    for (const GuessCase& c : kGuessCases) {
        Sandbox box;
        qt::write_file(box.file(c.file), c.content);
        Result r = box.run({"convert", c.file, "out.wpc"});
        bool stray = std::string(c.file) == "lines.int";  // LF bytes in a stream: warning 12
        EXPECT_EQ(r.status, stray ? 12 : 0) << c.name << ": " << r.err;
        if (!stray) {
            EXPECT_EQ(r.err, c.said ? c.guess : "") << c.name;
        }
        Result verbose = box.run({"convert", c.file, "out.wpc", "-v"});
        if (std::string(c.guess).empty()) {
            EXPECT_FALSE(contains(verbose.err, "(guessed from")) << c.name;
        } else {
            EXPECT_TRUE(contains(verbose.err, c.guess)) << c.name;
            Result composed = box.run({"compose", c.file, "-o", "out.int", "-v"});
            EXPECT_TRUE(contains(composed.err, c.guess)) << c.name;
        }
        expect_checked(box, "out.wpc");
        EXPECT_EQ(page_text(box, "out.wpc"), c.text) << c.name;
        EXPECT_EQ(qt::read_file(box.file(c.file)), bytes_of(c.content)) << c.name;
    }
}

TEST(Sources, FromOverridesTheGuessAndStandardInputIsGuessedToo) {
    Sandbox box;
    qt::write_file(box.file("notes.txt"), "*not emphasis*\n");
    Result r = box.run({"convert", "--from", "markdown", "notes.txt", "md.wpc"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(page_text(box, "md.wpc"), "=== page 1 ===\nnot emphasis\n");
    Result piped = box.run({"convert", "-", "piped.wpc"}, "a\tb\nc\n");
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_TRUE(contains(piped.err, "reading standard input as text (guessed from its content)"));
    EXPECT_EQ(page_text(box, "piped.wpc"), "=== page 1 ===\na\tb\nc\n");
    EXPECT_TRUE(box.leftovers().empty());
}

TEST(Sources, MarkdownIsGitHubsAndCommonmarkIsStrict) {
    Sandbox box;
    qt::write_file(box.file("t.md"),
                   "| Item | Cost |\n|---|--:|\n| Tea | ~~3~~ 2 |\n\n- [x] www.x.org\n");
    Result r = box.run({"convert", "t.md", "t.wpc"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(contains(r.err, "(first at line 3: 'struck-out text')")) << r.err;
    expect_checked(box, "t.wpc");
    EXPECT_EQ(page_text(box, "t.wpc"),
              "=== page 1 ===\nItem\tCost\nTea\t3 2\n\n*\t[x] www.x.org\n");
    // The rows stand against a stop after "Item" and its gap, the document's
    // own stops are in force again after the table, and the head row,
    // "Item<TAB>Cost<RETURN>", is bold.
    std::string dump = box.run({"dump", "t.wpc"}).out;
    EXPECT_TRUE(
        contains(dump, "format line at 0: width 75, pitch 0x31 '1', tab stops at columns 6\n"))
        << dump;
    EXPECT_TRUE(contains(dump,
                         "format line at 93: width 75, pitch 0x31 '1', tab stops at columns 8 16 "
                         "24 32 40 48 56 64\n"));
    EXPECT_TRUE(contains(dump,
                         "| <FORMAT@0>Item<TAB>Cost<RETURN>\n      | Tea<TAB>3 2<RETURN>\n"
                         "      | <FORMAT@93><RETURN>\n"));
    EXPECT_TRUE(contains(dump, " 0x12:10 0x00:"));

    Result strict = box.run({"convert", "--from", "commonmark", "t.md", "c.wpc"});
    EXPECT_EQ(strict.status, 0) << strict.err;
    EXPECT_EQ(strict.err, "");
    EXPECT_EQ(page_text(box, "c.wpc"),
              "=== page 1 ===\n| Item | Cost | |---|--:| | Tea | ~~3~~ 2 |\n\n*\t[x] www.x.org\n");
}

TEST(Sources, OptionsShapeTheDocument) {
    Sandbox box;
    qt::write_file(box.file("a.md"), "---\nheader: From the file\n---\none\ntwo\n");
    Result r = box.run(
        {"convert", "a.md", "a.wpc", "--footer", "Page", "--margins", "10,69", "--pitch", "3"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(page_text(box, "a.wpc"),
              "=== page 1 ===\none two\n=== running text 1 ===\nFrom the file\n"
              "=== running text 2 ===\nPage\n");
    Result dump = box.run({"dump", "a.wpc"});
    EXPECT_TRUE(contains(dump.out, "width 60, pitch 0x57 'W'"));
    Result over = box.run({"convert", "a.md", "b.wpc", "--header", "Given"});
    EXPECT_TRUE(contains(page_text(box, "b.wpc"), "=== running text 1 ===\nGiven\n"));
    qt::write_file(box.file("t.txt"), "one\ntwo\n\nthree\n");
    box.run({"convert", "--reflow", "t.txt", "t.wpc"});
    EXPECT_EQ(page_text(box, "t.wpc"), "=== page 1 ===\none two\n\nthree\n");
}

TEST(Sources, RefusesWhatCannotWork) {
    const std::vector<std::string> bad[] = {
        {"convert", "--from", "docx2", "a.md", "a.wpc"},
        {"convert", "--margins", "10", "a.md", "a.wpc"},
        {"convert", "--margins", "10,12", "a.md", "a.wpc"},
        {"convert", "--margins", "0,60", "a.md", "a.wpc"},
        {"convert", "--pitch", "7", "a.md", "a.wpc"},
        {"convert", "--pitch", "x", "a.md", "a.wpc"},
        // Handed over as it stands, the filter would read it and delete it.
        {"convert", "--consume", "a.md", "a.wpc"},
        {"convert", "--consume", "--from", "text", "a.md", "a.wpc"},
    };
    for (const auto& args : bad) {
        Sandbox box;
        qt::write_file(box.file("a.md"), "# A\n");
        Result r = box.run(args);
        EXPECT_EQ(r.status, 64) << args[2] << " " << args[3];
        EXPECT_TRUE(qt::exists(box.file("a.md")));
        EXPECT_FALSE(qt::exists(box.file("a.wpc")));
    }
}

struct WarningCase {
    const char* name;
    std::string source;  // w.txt
    std::string said;    // after the guess line
    std::string text;    // dump --text of the document
};

const WarningCase kWarningCases[] = {
    {"one line per kind", "fine\nan \xE2\x80\xA6 and \xE2\x80\xA6\n\xF0\x9F\x98\x80\x01\n",
     "qlxconv: w.txt: warning: 2 characters without a code page 437 form spelled with others "
     "(first at line 2: '\xE2\x80\xA6')\n"
     "qlxconv: w.txt: warning: 1 character with no form replaced by '?' (first at line 3: "
     "'\xF0\x9F\x98\x80')\n"
     "qlxconv: w.txt: warning: 1 control character dropped (first at line 3: 'U+0001')\n",
     "=== page 1 ===\nfine\nan ... and ...\n?\n"},
    // Each character as itself, the filter's stand-in for its code, its Latin
    // spelling, or '?'; decomposed letters are composed first. ó, á, í, é and
    // ï are in the code page; ÿ, α and ─ are its codes 0x98, 0xE0 and 0xC4,
    // which the document shows as y, a and -.
    {"letters keep their Latin form",
     "\xC5\x81\xC3\xB3\x64\xC5\xBA Dvo\xC5\x99\xC3\xA1k Erd\xC5\x91s \xC5\xB8ves \xC3\xBF "
     "\xC3\xB8\n"                                         // Łódź Dvořák Erdős Ÿves ÿ ø
     "Ji\xC5\x99\xC3\xAD Pavlovsk\xC3\xBD\n"              // Jiří Pavlovský
     "Cafe\xCC\x81 nai\xCC\x88ve\n"                       // decomposed
     "\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0 "  // Москва
     "\xCE\x91\xCE\xB8\xCE\xAE\xCE\xBD\xCE\xB1 "          // Αθήνα
     "\xE2\x82\xAC \xE4\xB8\xAD\xE6\x96\x87 "             // € 中文
     "\xE3\x81\x8B\xE3\x81\xAA\n"                         // かな
     "\xF0\x9F\x98\x80 \xE2\x94\x80\n",                   // 😀 ─
     "qlxconv: w.txt: warning: 23 characters without a code page 437 form spelled with others "
     "(first at line 1: '\xC5\x81')\n"
     "qlxconv: w.txt: warning: 3 characters written as a code page 437 code the document shows "
     "by a stand-in (first at line 1: '\xC3\xBF')\n"
     "qlxconv: w.txt: warning: 1 character with no form replaced by '?' (first at line 5: "
     "'\xF0\x9F\x98\x80')\n",
     "=== page 1 ===\n"
     "L\xC3\xB3\x64z Dvor\xC3\xA1k Erdos Yves y o\n"
     "Jir\xC3\xAD Pavlovsky\n"
     "Caf\xC3\xA9 na\xC3\xAFve\n"
     "Moskva Athena EUR zhongwen kana\n"
     "? -\n"},
};

TEST(Sources, WarningsOneLineEachWithCountAndFirstPlace) {
    for (const WarningCase& c : kWarningCases) {
        Sandbox box;
        qt::write_file(box.file("w.txt"), c.source);
        Result r = box.run({"convert", "w.txt", "w.wpc"});
        EXPECT_EQ(r.status, 0) << c.name;
        EXPECT_EQ(r.err, c.said) << c.name;
        EXPECT_EQ(page_text(box, "w.wpc"), c.text) << c.name;
    }
}

// The largest number that follows `prefix` in text, or -1.
int last_numbered(const std::string& text, const std::string& prefix) {
    int last = -1;
    for (size_t at = text.find(prefix); at != std::string::npos; at = text.find(prefix, at + 1))
        last = std::max(last, std::atoi(text.c_str() + at + prefix.size()));
    return last;
}

// What the page limit left out is said where it begins, held against the
// document, with --split as the way to keep all of it: a text's lines, a
// text of one huge line, a Markdown paragraph whose soft line ends carry
// the line above's number.
TEST(Sources, TextPastTheLastPageIsLeftOutWithStatus11AndSaidWhere) {
    Sandbox box;
    std::string lines, huge, markdown;
    for (int i = 0; i < 60000; ++i) lines += "line " + std::to_string(i) + " of a long file\n";
    for (int i = 0; i < 120000; ++i) huge += (i == 0 ? "w" : " w") + std::to_string(i);
    for (int i = 0; i < 16000; ++i)
        markdown += "L" + std::to_string(i) + std::string(40, 'x') + "\n";
    qt::write_file(box.file("lines.txt"), lines);
    qt::write_file(box.file("huge.txt"), huge + "\n");
    qt::write_file(box.file("para.md"), markdown);

    Result r = box.run({"convert", "lines.txt", "lines.wpc"});
    EXPECT_EQ(r.status, 11);
    expect_checked(box, "lines.wpc");
    int kept = last_numbered(page_text(box, "lines.wpc"), "line ");  // on file line kept + 1
    EXPECT_EQ(r.err, "qlxconv: lines.txt: warning: the text from line " + std::to_string(kept + 2) +
                         " on was left out: a document lists at most 122 pages; convert again "
                         "with --split to get all of it in several documents named like "
                         "lines.wpc with -1, -2, ... before the extension\n");

    r = box.run({"convert", "huge.txt", "-"});
    EXPECT_EQ(r.status, 11);
    qt::write_file(box.file("huge.wpc"), r.out);
    int last_word = last_numbered(page_text(box, "huge.wpc"), "w");
    size_t chars = huge.find(" w" + std::to_string(last_word + 1));
    EXPECT_EQ(r.err, "qlxconv: huge.txt: warning: the text after the first " +
                         std::to_string(chars) +
                         " characters of line 1 was left out: a document lists at most 122 "
                         "pages; convert it to a file with --split to get all of it in several "
                         "documents\n");

    r = box.run({"compose", "para.md", "-o", "para.int"});
    EXPECT_EQ(r.status, 11);
    box.run({"convert", "para.int", "para.wpc"});
    int last_line = last_numbered(page_text(box, "para.wpc"), "L");  // file line last_line + 1
    EXPECT_EQ(r.err, "qlxconv: para.md: warning: the text from line " +
                         std::to_string(last_line + 2) +
                         " on was left out: a document lists at most 122 pages; 'qlxconv "
                         "convert --split' converts all of it into several documents\n");
}

TEST(Sources, BatchReadsEachMemberByItsOwnFormat) {
    Sandbox box;
    qt::write_file(box.file("a.md"), "**A**\n");
    qt::write_file(box.file("b.txt"), "B\n");
    Result r = box.run({"batch", "--out", "docs", "-j", "2", "a.md", "b.txt", "-v"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(contains(r.err, "reading a.md as markdown"));
    EXPECT_TRUE(contains(r.err, "reading b.txt as text"));
    EXPECT_EQ(page_text(box, "docs/a.wpc"), "=== page 1 ===\nA\n");
    EXPECT_EQ(page_text(box, "docs/b.wpc"), "=== page 1 ===\nB\n");
}

// ---- compose ---------------------------------------------------------------

// The tab stops a composed document starts with, every 8 columns: the bytes
// of their bitmap as the stream spells them.
std::string document_tab_stops() {
    std::string t = "\x1b\x1dNTB00\x1f";
    for (int i = 0; i < 8; ++i) t += "10\x1f";
    for (int i = 0; i < 23; ++i) t += "00\x1f";
    return t + "\x1e";
}

TEST(Compose, WritesTheStreamThatConvertWouldConvert) {
    Sandbox box;
    qt::write_file(box.file("a.md"), "# Title\n\ntext\n");
    Result r = box.run({"compose", "a.md", "-o", "a.int"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_text(box.file("a.int")), document_tab_stops() +
                                                "\x1b\x1d"
                                                "EUL\x1e\x1b\x1d"
                                                "BBT\x1eTitle\x1b\x1dHNL\x1e\x1b\x1dHNL\x1e\x1b\x1d"
                                                "EUL\x1etext\x1b\x1dHNL\x1e");
    Result to_stdout = box.run({"compose", "a.md"});
    EXPECT_EQ(to_stdout.out, read_text(box.file("a.int")));
    // The stream converts to the same document as the source itself.
    box.run({"convert", "a.int", "from-stream.wpc"});
    box.run({"convert", "a.md", "from-source.wpc"});
    EXPECT_EQ(qt::read_file(box.file("from-stream.wpc")),
              qt::read_file(box.file("from-source.wpc")));
}

TEST(Compose, LeavesOutAsItWasUnlessComposingSucceeds) {
    Sandbox box;
    qt::write_file(box.file("out.int"), "precious");
    qt::write_file(box.file("s.int"), "\x1b\x1dHNL\x1e");
    struct Case {
        std::vector<std::string> args;
        int status;
    };
    const Case cases[] = {
        {{"compose", "missing.md", "-o", "out.int"}, 3},
        {{"compose", "s.int", "-o", "out.int"}, 64},  // nothing to compose
        {{"compose", "out.int", "-o", "out.int", "--from", "text"}, 1},
        {{"compose", "a.md", "b.md", "-o", "out.int"}, 64},
    };
    EXPECT_EQ(box.run({"compose", "s.int", "--from", "text", "-o", "/dev/null"}).status, 1);
    EXPECT_TRUE(qt::exists("/dev/null"));
    for (const Case& c : cases) {
        Result r = box.run(c.args);
        EXPECT_EQ(r.status, c.status) << c.args[1];
        EXPECT_EQ(read_text(box.file("out.int")), "precious") << c.args[1];
    }
    qt::write_file(box.file("a.md"), "new\n");
    chmod(box.file("out.int").c_str(), 0640);
    EXPECT_EQ(box.run({"compose", "a.md", "-o", "out.int"}).status, 0);
    EXPECT_EQ(read_text(box.file("out.int")), document_tab_stops() + "new\x1b\x1dHNL\x1e");
    struct stat st {};
    ASSERT_EQ(stat(box.file("out.int").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u) << "a replaced file keeps its permissions";
    // A link is refused, as by convert: the file it names stays as it was.
    ASSERT_EQ(symlink("out.int", box.file("link.int").c_str()), 0);
    qt::write_file(box.file("a.md"), "linked\n");
    EXPECT_EQ(box.run({"compose", "a.md", "-o", "link.int"}).status, 74);
    EXPECT_EQ(read_text(box.file("out.int")), document_tab_stops() + "new\x1b\x1dHNL\x1e");
    struct stat link {};
    ASSERT_EQ(lstat(box.file("link.int").c_str(), &link), 0);
    EXPECT_TRUE(S_ISLNK(link.st_mode));
    // Nothing of the writes that did not happen is left beside it.
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(box.dir()))
        if (e.path().filename().string().rfind(".out.int", 0) == 0)
            left.push_back(e.path().filename());
    EXPECT_EQ(left, std::vector<std::string>{});
    EXPECT_TRUE(box.leftovers().empty());
}

}  // namespace
}  // namespace qlxt_cli
