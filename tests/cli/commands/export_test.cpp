// What export gives back of a document: the words and characters the page
// shows, as the tool that reads the export sees them, and the columns of
// tab-aligned text.
#include <stdlib.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qlxconv_runner.h"

namespace qlxt_cli {
namespace {

bool have_pandoc() {
    return system("command -v pandoc > /dev/null 2>&1") == 0;
}

std::vector<std::string> words_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) {
        while (!l.empty() && l.back() == ' ') l.pop_back();
        out.push_back(l);
    }
    while (!out.empty() && out.back().empty()) out.pop_back();
    return out;
}

// No-break spaces as spaces: what the export keeps columns with.
std::string plain_spaces(std::string s) {
    for (size_t at; (at = s.find("\xC2\xA0")) != std::string::npos;) s.replace(at, 2, " ");
    return s;
}

// Longer than any line of a page.
const std::string kAddress =
    "https://example.com/a/rather/long/path/that/goes/on/and/on/past/the/end/of/any/line/"
    "?utm_source=github&utm_medium=readme&utm_campaign=pr-badge-and-more-of-the-same-kind";

// Each line is something Markdown (or pandoc's kind of it) would take as
// syntax, or a word longer than a line of the page.
const std::string kSyntax = "export PATH=\"$HOME/bin:$PATH\"\nsee " + kAddress +
                            "\n"
                            "a. not a list\n"
                            "iv) nor this\n"
                            "(b) nor this\n"
                            ": not a definition\n"
                            "% not a title\n"
                            "mail @someone now\n"
                            "cost *5* _x_ #3 <b> [y] `z` ~w~ ^v^ 2|3\n";

TEST(Export, MarkdownNeverBreaksAWord) {
    Sandbox box;
    qt::write_file(box.file("notes.txt"), kSyntax);
    ASSERT_EQ(box.run({"convert", "notes.txt", "notes.wpc"}).status, 0);
    Result md = box.run({"export", "notes.wpc", "--to", "markdown"});
    ASSERT_EQ(md.status, 0) << md.err;
    // The view cuts the address, the Markdown keeps it whole.
    Result text = box.run({"export", "notes.wpc", "--to", "text"});
    EXPECT_EQ(text.out.find(kAddress), std::string::npos);
    std::string escaped = kAddress;
    for (size_t at = 0; (at = escaped.find_first_of("_&", at)) != std::string::npos; at += 2)
        escaped.insert(at, "\\");
    EXPECT_TRUE(contains(md.out, escaped));
}

TEST(Export, MarkdownReadBackGivesTheDocumentsWords) {
    if (!have_pandoc()) GTEST_SKIP() << "pandoc is not installed; the read-back is untested";
    Sandbox box;
    qt::write_file(box.file("notes.txt"), kSyntax);
    ASSERT_EQ(box.run({"convert", "notes.txt", "notes.wpc"}).status, 0);
    ASSERT_EQ(box.run({"export", "notes.wpc", "--to", "markdown", "-o", "notes.md"}).status, 0);
    // Curly quotes are pandoc's typography, not a change of words: off.
    std::string cmd = "pandoc -f markdown-smart -t plain --wrap=none " + box.file("notes.md") +
                      " > " + box.file("back.txt");
    ASSERT_EQ(system(cmd.c_str()), 0);
    EXPECT_EQ(words_of(read_text(box.file("back.txt"))), words_of(kSyntax));
}

TEST(Export, FrontMatterReadsBackAsItsText) {
    Sandbox box;
    const std::string md = "---\nheader: \"Re: \\\"plans\\\" #2\"\nfooter: Page one\n---\n\nx\n";
    qt::write_file(box.file("a.md"), md);
    ASSERT_EQ(box.run({"convert", "a.md", "a.wpc"}).status, 0);
    Result out = box.run({"export", "a.wpc", "--to", "markdown"});
    EXPECT_TRUE(contains(out.out, "header: \"Re: \\\"plans\\\" #2\"\nfooter: Page one\n"));
    if (!have_pandoc()) GTEST_SKIP() << "pandoc is not installed; its reading is untested";
    qt::write_file(box.file("b.md"), out.out);
    qt::write_file(box.file("h.template"), "$header$\n");
    std::string cmd = "pandoc -f markdown-smart -t plain --template=" + box.file("h.template") +
                      " " + box.file("b.md") + " > " + box.file("h.txt");
    ASSERT_EQ(system(cmd.c_str()), 0);
    EXPECT_EQ(lines_of(read_text(box.file("h.txt"))),
              (std::vector<std::string>{"Re: \"plans\" #2"}));
}

TEST(Export, ThroughPandocTabColumnsSurvive) {
    if (!have_pandoc()) GTEST_SKIP() << "pandoc is not installed; the pandoc formats are untested";
    Sandbox box;
    qt::write_file(box.file("services.txt"),
                   "ftp\t21/tcp\t\t# file transfer\nssh\t22/tcp\t\t# secure shell\n"
                   "domain\t53/udp\n");
    ASSERT_EQ(box.run({"convert", "services.txt", "services.wpc"}).status, 0);
    Result text = box.run({"export", "services.wpc", "--to", "text"});
    ASSERT_EQ(text.status, 0) << text.err;
    for (const char* format : {"docx", "odt"}) {
        SCOPED_TRACE(format);
        std::string out = std::string("services.") + format;
        ASSERT_EQ(box.run({"export", "services.wpc", "--to", format, "-o", out}).status, 0);
        std::string cmd = "pandoc -t plain --wrap=none " + box.file(out) + " > " + box.file("b");
        ASSERT_EQ(system(cmd.c_str()), 0);
        // The document's name comes first, as the title.
        std::vector<std::string> back = lines_of(plain_spaces(read_text(box.file("b"))));
        std::vector<std::string> want = lines_of(text.out);
        ASSERT_GE(back.size(), want.size());
        EXPECT_EQ(std::vector<std::string>(back.end() - static_cast<long>(want.size()), back.end()),
                  want);
    }
}

// Tab-aligned text keeps the source's 8-column stops, and its lines stay
// whole though the widest is longer than the filter's default line.
TEST(Export, TextKeepsItsTabColumns) {
    Sandbox box;
    qt::write_file(box.file("services"),
                   "# Network services\n"
                   "tcpmux\t\t1/tcp\t\t\t\t# TCP port service multiplexer\n"
                   "echo\t\t7/tcp\n"
                   "discard\t\t9/udp\t\tsink null\n"
                   "ssh\t\t22/tcp\t\t\t\t# SSH Remote Login Protocol, with more words\n"
                   "x\ty\tz\n");
    ASSERT_EQ(box.run({"convert", "services", "s.wpc", "--from", "text"}).status, 0);
    Result text = box.run({"export", "s.wpc", "--to", "text"});
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(text.out,
              "# Network services\n"
              "tcpmux          1/tcp                           # TCP port service multiplexer\n"
              "echo            7/tcp\n"
              "discard         9/udp           sink null\n"
              "ssh             22/tcp                          # SSH Remote Login Protocol, "
              "with more words\n"
              "x       y       z\n");
    // The ruler says the same stops, counted from the line's first column.
    Result dump = box.run({"dump", "s.wpc"});
    EXPECT_TRUE(contains(dump.out,
                         "width 92, pitch 0x31 '1', tab stops at columns 8 16 24 32 40 "
                         "48 56 64 72 80 88\n"))
        << dump.out;
}

// The lines a paragraph of the export takes after its first, which holds
// `text`'s first word: each begins where that word stands.
void expect_hangs_under(const std::vector<std::string>& lines, const std::string& text) {
    SCOPED_TRACE(text.substr(0, text.find(' ')));
    std::string first = text.substr(0, text.find(' ') + 1);
    auto line = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) {
        return l.find(first) != std::string::npos;
    });
    ASSERT_NE(line, lines.end());
    size_t column = line->find(first);
    size_t shown = words_of(line->substr(column)).size(), want = words_of(text).size();
    ASSERT_LT(shown, want) << "the paragraph should wrap";
    while (shown < want) {
        ASSERT_NE(++line, lines.end());
        EXPECT_EQ(line->find_first_not_of(' '), column) << *line;
        shown += words_of(*line).size();
    }
    EXPECT_EQ(shown, want);
}

// A list item, a nested one and a quote from Markdown, and through docx
// (where their indents meet tab stops) when pandoc is there: the wrapped lines
// go on under the text, not at the left edge.
TEST(Export, TextHangsWrappedItemsUnderTheirText) {
    const std::string texts[] = {
        "Alpha is a list item long enough to wrap past the right edge of the page more than "
        "once, so that its second and third lines show where they begin.",
        "Bravo is an ordered item long enough to wrap past the right edge of the page, with one "
        "nested under it.",
        "Charlie is the nested item, long enough to wrap past the right edge of the page, under "
        "its own text.",
        "Delta is a quoted paragraph long enough to wrap past the right edge of the page, and it "
        "goes on under the quote's indent.",
    };
    Sandbox box;
    qt::write_file(box.file("list.md"), "* " + texts[0] + "\n\n1. " + texts[1] + "\n   1. " +
                                            texts[2] + "\n\n> " + texts[3] + "\n");
    std::vector<std::string> sources = {"list.md"};
    if (have_pandoc()) {
        std::string cmd = "pandoc " + box.file("list.md") + " -o " + box.file("list.docx");
        ASSERT_EQ(system(cmd.c_str()), 0);
        sources.push_back("list.docx");
    }
    for (const std::string& source : sources) {
        SCOPED_TRACE(source);
        ASSERT_EQ(box.run({"convert", source, "list.wpc"}).status, 0);
        Result text = box.run({"export", "list.wpc", "--to", "text"});
        ASSERT_EQ(text.status, 0) << text.err;
        for (const std::string& t : texts) expect_hangs_under(lines_of(text.out), t);
    }
}

struct WrapCase {
    const char* name;
    int columns;                     // of the one long line
    std::vector<std::string> extra;  // convert's options
    std::vector<size_t> lengths;     // of the lines the export shows
};

// A line as wide as a format line can be stays whole, a longer one wraps
// where a format line ends; margins given on the command line win.
TEST(Export, TextWrapsOnlyPastTheWidestFormatLine) {
    const WrapCase cases[] = {
        {"120 columns", 120, {}, {120}},
        {"158 columns", 158, {}, {158}},
        {"200 columns", 200, {}, {158, 42}},
        {"--margins win", 120, {"--margins", "1,60"}, {60, 60}},
        {"--reflow wraps at the default line", 120, {"--reflow"}, {75, 45}},
    };
    for (const WrapCase& c : cases) {
        SCOPED_TRACE(c.name);
        Sandbox box;
        qt::write_file(box.file("t.txt"), "short\n" + std::string(c.columns, 'x') + "\n");
        std::vector<std::string> args = {"convert", "t.txt", "t.wpc"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        ASSERT_EQ(box.run(args).status, 0);
        Result text = box.run({"export", "t.wpc", "--to", "text"});
        ASSERT_EQ(text.status, 0) << text.err;
        std::vector<std::string> lines = lines_of(text.out);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.front(), "short");
        std::vector<size_t> lengths;
        for (size_t i = 1; i < lines.size(); ++i) lengths.push_back(lines[i].size());
        EXPECT_EQ(lengths, c.lengths);
    }
}

}  // namespace
}  // namespace qlxt_cli
