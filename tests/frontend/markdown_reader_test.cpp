// Markdown into the model, and through the writer and the filter back out.
#include <gtest/gtest.h>

#include <random>

#include "frontend_fixture.h"
#include "host/pandoc_runner.h"
#include "markdown/words.h"
#include "markdown_reader.h"
#include "model_text.h"
#include "pandoc_reader.h"

namespace {

using frontend::MarkdownDialect;
using frontend::SourceDocument;
using frontend_test::describe;

// One row gives a Markdown source and the text its model must hold. The round-trip test reads the
// same rows, so a row added here must also survive the writer and the filter.
struct MarkdownCase {
    const char* name;
    std::string source;
    std::string text;  // the model's plain text
};

// Defined above kMarkdownCases because that table is built from it at start-up, and such objects
// in one source file are initialised from top to bottom.
const std::string kRule = std::string(71, '-');

// Indents and markers come out as tabs. In the nested list, b has one tab before its marker for
// the depth and one after it. Code lines are indented by a tab, but a blank line inside the code
// stays empty.
const MarkdownCase kMarkdownCases[] = {
    {"paragraphs", "one\nline two\n\nthree\n", "one line two\n\nthree\n"},
    {"heading", "# Title\n\nText\n", "Title\n\nText\n"},
    {"emphasis", "*em* and **strong** and ***both***\n", "em and strong and both\n"},
    {"code span", "a `x = *y*` b\n", "a x = *y* b\n"},
    {"code block", "```\nint x;\n\n  y\tz\n```\n", "\tint x;\n\n\t  y\tz\n"},
    {"indented code", "    a\n    b\n", "\ta\n\tb\n"},
    {"block quote", "> quoted\n> more\n", "\tquoted more\n"},
    {"bullet list", "- a\n- b\n", "*\ta\n*\tb\n"},
    {"numbered list", "3. a\n4. b\n", "3.\ta\n4.\tb\n"},
    {"nested list", "- a\n  - b\n- c\n", "*\ta\n\t*\tb\n*\tc\n"},
    {"loose list", "- a\n\n- b\n", "*\ta\n\n*\tb\n"},
    {"item of two paragraphs", "1. a\n\n   more\n", "1.\ta\n\n\tmore\n"},
    {"thematic break", "a\n\n***\n\nb\n", "a\n\n" + kRule + "\n\nb\n"},
    {"page-break comment", "a\n\n<!-- pagebreak -->\n\nb\n", "a\n\fb\n"},
    {"form feed", "a\n\f\nb\n", "a\n\fb\n"},
    {"front matter", "---\nheader: H\nfooter: \"F\"\n---\n\nBody\n", "Body\n"},
    {"link", "see [the site](http://x.org) now\n", "see the site (http://x.org) now\n"},
    {"autolink", "<http://x.org>\n", "http://x.org\n"},
    {"image", "![a cat](cat.png)\n", "a cat\n"},
    {"entities", "&amp; &#65; &#x42; &copy; &bogus;\n", "& A B \xC2\xA9 &bogus;\n"},
    {"hard line break", "a  \nb\n", "a\nb\n"},
    {"HTML comment", "a\n\n<!-- note -->\n\nb\n", "a\n\nb\n"},
    {"empty", "", ""},
};

TEST(MarkdownReader, GivesEachConstructItsText) {
    for (const MarkdownCase& c : kMarkdownCases) {
        SourceDocument d = frontend::read_markdown(c.source);
        // plain_text leaves out bold and underline, so a lost attribute would pass here; the next
        // test looks at those.
        EXPECT_EQ(frontend::plain_text(d), c.text) << c.name;
    }
}

TEST(MarkdownReader, HeadingsBoldEmphasisUnderlinedStrongBold) {
    SourceDocument d = frontend::read_markdown("# T\n\n*e* **s** ***b*** `c`\n");
    // The heading, the blank line and the paragraph are a block each, which puts the paragraph at
    // index 2. The size is asserted because the lines below index into the list.
    ASSERT_EQ(d.blocks.size(), 3u);
    ASSERT_EQ(d.blocks[0].content.size(), 1u);
    EXPECT_EQ(d.blocks[0].content[0].attributes, frontend::kBold);
    std::vector<std::pair<std::string, frontend::AttributeSet>> got;
    // Neighbouring text with equal attributes is one run: the code span has none, so it joins the
    // space before it as " c" with 0. The spaces between styled words must stay plain.
    for (const frontend::Inline& i : d.blocks[2].content) got.emplace_back(i.text, i.attributes);
    std::vector<std::pair<std::string, frontend::AttributeSet>> want = {
        {"e", frontend::kUnderline},
        {" ", 0},
        {"s", frontend::kBold},
        {" ", 0},
        {"b", frontend::kUnderline | frontend::kBold},
        {" c", 0},
    };
    EXPECT_EQ(got, want);
}

// The entities become spaces after the # has been recognised, so trimming the source line would
// not be enough. The entity before the 1 and the written space after it make two spaces, which are
// shown as one.
TEST(MarkdownReader, AHeadingIsTrimmedOfTheSpacesEntitiesGiveItsEdges) {
    EXPECT_EQ(describe(frontend::read_markdown("# &#32;Heading&#32; 1&#32;\n\ntext\n")),
              "{B|Heading 1}\n<blank>\ntext\n");
}

TEST(MarkdownReader, FrontMatterGivesTheRunningTexts) {
    SourceDocument d =
        frontend::read_markdown("---\ntitle: x\nheader: Fenwick & Co\nfooter: 'Page'\n---\nBody\n");
    // Values are taken as written except for enclosing quotes: the bare & stays, and 'Page' loses
    // its single quotes.
    EXPECT_EQ(d.header, "Fenwick & Co");
    EXPECT_EQ(d.footer, "Page");
    // Without a closing --- line there is no front matter, so the header line must not become a
    // running text.
    SourceDocument unclosed = frontend::read_markdown("---\nheader: H\n");
    EXPECT_EQ(unclosed.header, "");
}

TEST(MarkdownReader, CountsHtmlShownByItsText) {
    SourceDocument d = frontend::read_markdown("a <b>bold</b> c\n\n<div>\nblock\n</div>\n");
    EXPECT_EQ(frontend::plain_text(d), "a bold c\n\nblock\n");
    EXPECT_EQ(d.shown_as_text.size(), 3u);
    EXPECT_EQ(d.shown_as_text.back().line, 3);
}

// ---- GitHub's Markdown and strict CommonMark ---------------------------------

struct DialectCase {
    const char* name;
    std::string source;
    std::string github;      // the model, described, read as GitHub's Markdown
    std::string commonmark;  // and read as strict CommonMark
};

// After a table, the document's own stops again.
const std::string kDocumentTabs = "<tabs 8,16,24,32,40,48,56,64>\n";

// In the descriptions > is one indent level, [*] a marker, {B|...} bold, {U|...} underlined, and
// <sb> a source line end inside a paragraph. A table opens with its tab stops, each two columns
// past the widest cell before it: in the row of short cells, "x | y" is 5 wide, so the stop is at
// 7. A table of one column has no stop. The document's own stops must follow, or later indents
// would land on the table's.
const DialectCase kDialectCases[] = {
    {"table", "| a | b |\n|---|---|\n| 1 | 2 |\n",
     "<tabs 3>\n{B|a}<tab>{B|b}\n1<tab>2\n" + kDocumentTabs,
     "| a | b |<sb>|---|---|<sb>| 1 | 2 |\n"},
    {"table set apart", "Prices:\n\n| a |\n|---|\n| 1 |\n\nEnd\n",
     "Prices:\n<blank>\n<tabs>\n{B|a}\n1\n" + kDocumentTabs + "<blank>\nEnd\n",
     "Prices:\n<blank>\n| a |<sb>|---|<sb>| 1 |\n<blank>\nEnd\n"},
    {"cells short, escaped and styled", "| *a* | b |\n|---|---|\n| x \\| **y** |\n",
     "<tabs 7>\n{BU|a}<tab>{B|b}\nx | {B|y}<tab>\n" + kDocumentTabs,
     "| {U|a} | b |<sb>|---|---|<sb>| x | {B|y} |\n"},
    {"table opening a list item", "- | a | b |\n  |---|---|\n  | 1 | 2 |\n",
     "[*]\n<tabs 3>\n{B|a}<tab>{B|b}\n1<tab>2\n" + kDocumentTabs,
     "[*]| a | b |<sb>|---|---|<sb>| 1 | 2 |\n"},
    {"strikethrough", "~~gone~~ stays\n", "gone stays\n", "~~gone~~ stays\n"},
    {"task list", "- [ ] todo\n- [x] done\n  - [X] *inner*\n",
     "[*][ ] todo\n[*][x] done\n>[*][X] {U|inner}\n",
     "[*][ ] todo\n[*][x] done\n>[*][X] {U|inner}\n"},
    {"bare addresses", "www.x.org, https://x.org/a and a@b.org.\n",
     "www.x.org, https://x.org/a and a@b.org.\n", "www.x.org, https://x.org/a and a@b.org.\n"},
    {"a link that only looks like one", "[www.x.org](http://y.org)\n", "www.x.org (http://y.org)\n",
     "www.x.org (http://y.org)\n"},
};

// Where running text stops being shown as written, found eight bytes at a
// time: a space pair or tab on either side of an eight-byte edge, a space
// before the text, and bytes an inexact test for spaces would take for one
// after a space ('!' is a space plus one, 0xA0 has a space's low bits).
TEST(MarkdownWords, TextIsShownAsWrittenUpToATabOrASecondSpace) {
    struct Case {
        std::string text;
        // True when the byte before this text was a space. A leading space is then the second of a
        // pair, and nothing is shown as written.
        bool after_space;
        // How many bytes pass unchanged; the byte at this index, if there is one, is the tab or
        // second space that stops them.
        size_t shown;
    };
    // The first space of a pair still counts: in "1234567  x" the digits fill indexes 0 to 6 and
    // the first space 7, so 8 bytes are shown. The last row states its length because it holds
    // zero bytes, at which a plain C string would end.
    const Case cases[] = {
        {"", true, 0},
        {" a", true, 0},
        {" a", false, 2},
        {"one two three four", false, 18},
        {"1234567  x", false, 8},
        {"1234567 x  ", false, 10},
        {"12345678\tx", false, 8},
        {"1234567\t", false, 7},
        {"123456789012345 ", true, 16},
        {" !!!!!!! !!!!!!! !!!!!!", false, 23},
        {"a \xA0\xA0 \xA0 b", false, 8},
        {std::string("a \0 \0  z", 8), false, 6},
    };
    // Both versions are held to the counts in the table. The random texts below compare the two
    // with each other, so a mistake they shared would show up here alone.
    for (const Case& c : cases) {
        EXPECT_EQ(frontend::markdown::shown_as_written(c.text, c.after_space), c.shown) << c.text;
        EXPECT_EQ(frontend::markdown::shown_as_written_bytewise(c.text, c.after_space), c.shown)
            << c.text;
    }
    // A fixed seed gives the same texts in each run, so a failure can be repeated.
    std::mt19937 rng(26);
    // Space stands twice among the eight bytes, so about a quarter of a text is spaces and pairs
    // are frequent.
    const char alphabet[] = {' ', ' ', '\t', 'a', '!', '\xA0', '\0', '\xFF'};
    for (int n = 0; n < 20000; ++n) {
        // Lengths run from 0 to 39: no whole group of eight bytes up to four of them, with 0 to 7
        // bytes left over.
        std::string text(rng() % 40, ' ');
        for (char& ch : text) ch = alphabet[rng() % sizeof alphabet];
        for (bool after : {false, true})
            ASSERT_EQ(frontend::markdown::shown_as_written(text, after),
                      frontend::markdown::shown_as_written_bytewise(text, after))
                << testing::PrintToString(text) << after;
    }
}

TEST(MarkdownDialects, GitHubsByDefaultCommonMarkWhenAsked) {
    for (const DialectCase& c : kDialectCases) {
        // No dialect is passed, so this also holds the default to GitHub's Markdown.
        EXPECT_EQ(describe(frontend::read_markdown(c.source)), c.github) << c.name;
        EXPECT_EQ(describe(frontend::read_markdown(c.source, MarkdownDialect::kCommonMark)),
                  c.commonmark)
            << c.name;
    }
}

TEST(MarkdownDialects, StruckOutTextIsSaidWithItsLine) {
    SourceDocument d = frontend::read_markdown("a\n~~b~~ and\n\n| x |\n|---|\n| ~~c~~ |\n");
    ASSERT_EQ(d.shown_as_text.size(), 2u);
    EXPECT_EQ(d.shown_as_text[0].element, "struck-out text");
    EXPECT_EQ(d.shown_as_text[0].line, 2);
    EXPECT_EQ(d.shown_as_text[1].line, 6);
    // Strict CommonMark shows the tildes as ordinary text, so there is nothing to report.
    EXPECT_TRUE(
        frontend::read_markdown("~~b~~\n", MarkdownDialect::kCommonMark).shown_as_text.empty());
}

// The blocks of a document's one table, and whether the stops that follow
// its rows are those the document started with.
struct TablePart {
    std::string described;
    // Stays false when no tab-stop block follows the rows, so a table that leaves its own stops in
    // force fails.
    bool start_stops_after = false;
};

// Blocks are skipped until the first tab-stop block, which is copied together with the rows after
// it; the next tab-stop block ends the copy and is compared with the document's starting stops. A
// second table in the document would not be looked at.
TablePart table_part(const SourceDocument& d) {
    SourceDocument part;
    TablePart t;
    for (const frontend::Block& b : d.blocks) {
        bool stops = b.kind == frontend::BlockKind::kTabStops;
        if (stops && !part.blocks.empty()) {
            t.start_stops_after = b.tab_columns == d.layout.tab_columns;
            break;
        }
        if (stops || !part.blocks.empty()) part.blocks.push_back(b);
    }
    t.described = describe(part);
    return t;
}

void expect_same_table(const SourceDocument& markdown, const SourceDocument& pandoc,
                       const std::string& name) {
    TablePart m = table_part(markdown), p = table_part(pandoc);
    EXPECT_EQ(m.described, p.described) << name;
    // Two documents without a table would be described alike and pass the comparison above. Asking
    // for a <tab> rules that out, and means that a table given here needs at least two columns.
    EXPECT_NE(m.described.find("<tab>"), std::string::npos) << name;
    EXPECT_TRUE(m.start_stops_after) << name;
    EXPECT_TRUE(p.start_stops_after) << name;
}

// The cells include an empty one, styled ones, a link, and a bar escaped in text and in code.
// Widths count characters, not bytes: "Café | bar" is 10 wide although é takes two bytes, so the
// first stop is 12, and "Cost" puts the second at 12 + 4 + 2 = 18. The alignment row adds no
// padding to the expected text.
constexpr std::string_view kShopTable = R"(| Item | Cost | Note |
|:-----|-----:|------|
| Tea | 2 | |
| **Biscuits** | *1* | see [shop](http://s.org) |
| Café \| bar | 10 | `a\|b` |
)";

// What pandoc -f gfm -t json made of kShopTable.
constexpr std::string_view kShopTableJson = R"({"pandoc-api-version":[1,22,2,1],"meta":{},
"blocks":[{"t":"Table","c":[["",[],[]],[null,[]],[[{"t":"AlignLeft"},{"t":"ColWidthDefault"}],
[{"t":"AlignRight"},{"t":"ColWidthDefault"}],[{"t":"AlignDefault"},{"t":"ColWidthDefault"}]],
[["",[],[]],[[["",[],[]],[
 [["",[],[]],{"t":"AlignDefault"},1,1,[{"t":"Plain","c":[{"t":"Str","c":"Item"}]}]],
 [["",[],[]],{"t":"AlignDefault"},1,1,[{"t":"Plain","c":[{"t":"Str","c":"Cost"}]}]],
 [["",[],[]],{"t":"AlignDefault"},1,1,[{"t":"Plain","c":[{"t":"Str","c":"Note"}]}]]]]]],
[[["",[],[]],0,[],[
[["",[],[]],[
 [["",[],[]],{"t":"AlignDefault"},1,1,[{"t":"Plain","c":[{"t":"Str","c":"Tea"}]}]],
 [["",[],[]],{"t":"AlignDefault"},1,1,[{"t":"Plain","c":[{"t":"Str","c":"2"}]}]],
 [["",[],[]],{"t":"AlignDefault"},1,1,[]]]],
[["",[],[]],[
 [["",[],[]],{"t":"AlignDefault"},1,1,[{"t":"Plain","c":[{"t":"Strong","c":[{"t":"Str","c":"Biscuits"}]}]}]],
 [["",[],[]],{"t":"AlignDefault"},1,1,[{"t":"Plain","c":[{"t":"Emph","c":[{"t":"Str","c":"1"}]}]}]],
 [["",[],[]],{"t":"AlignDefault"},1,1,[{"t":"Plain","c":[{"t":"Str","c":"see"},{"t":"Space"},
   {"t":"Link","c":[["",[],[]],[{"t":"Str","c":"shop"}],["http://s.org",""]]}]}]]]],
[["",[],[]],[
 [["",[],[]],{"t":"AlignDefault"},1,1,[{"t":"Plain","c":[{"t":"Str","c":"Café"},{"t":"Space"},
   {"t":"Str","c":"|"},{"t":"Space"},{"t":"Str","c":"bar"}]}]],
 [["",[],[]],{"t":"AlignDefault"},1,1,[{"t":"Plain","c":[{"t":"Str","c":"10"}]}]],
 [["",[],[]],{"t":"AlignDefault"},1,1,[{"t":"Plain","c":[{"t":"Code","c":[["",[],[]],"a|b"]}]}]]]]
]]],[["",[],[]],[]]]}]})";

TEST(MarkdownTable, HasTheRowsAndStopsOfTheSameTableInPandocsJson) {
    // Reading recorded JSON keeps this comparison working where pandoc is not installed.
    frontend::PandocRead p = frontend::read_pandoc_json(kShopTableJson);
    ASSERT_TRUE(p.ok) << p.error;
    SourceDocument m = frontend::read_markdown(kShopTable);
    expect_same_table(m, p.document, "shop");
    // Spelled out once, so that both cannot drift together.
    EXPECT_EQ(table_part(m).described,
              "<tabs 12,18>\n{B|Item}<tab>{B|Cost}<tab>{B|Note}\nTea<tab>2<tab>\n"
              "{B|Biscuits}<tab>{U|1}<tab>see shop (http://s.org)\n"
              "Caf\xC3\xA9 | bar<tab>10<tab>a|b\n");
}

// Wherever pandoc is installed, it reads the same tables the same way.
const std::string kTables[] = {
    std::string(kShopTable),
    "| a | b |\n|---|---|\n| 1 |\n| 1 | 2 | 3 |\n",
    "| wide |  |\n|---|---|\n| " + std::string(70, 'w') + " | x |\n",
    "Before\n\n| a | `b` |\n|--:|:-:|\n| <https://x.org> | ~~z~~ |\n\nAfter\n",
};

TEST(MarkdownTable, ReadsAsPandocReadsGitHubsMarkdown) {
    if (!qt::on_path("pandoc")) GTEST_SKIP() << "pandoc not on PATH";
    qt::TempDir dir;
    // Among the tables are rows with a cell too few or too many and a first cell 70 characters
    // wide, which both readers must treat alike.
    for (const std::string& table : kTables) {
        std::string path = dir.file("t.md");
        qt::write_file(path, table);
        qlxconv::PandocRun run = qlxconv::run_pandoc("gfm", path);
        ASSERT_TRUE(run.ok) << run.error;
        frontend::PandocRead p = frontend::read_pandoc_json(run.json);
        // run.ok speaks for the pandoc run and p.ok for reading its JSON. Either one failing ends
        // the test, since the comparison needs a document.
        ASSERT_TRUE(p.ok) << p.error;
        expect_same_table(frontend::read_markdown(table), p.document, table);
    }
}

// ---- round trip ------------------------------------------------------------

std::string long_markdown() {
    // The front matter has to open the text and be closed for the two running texts to be taken
    // from it.
    std::string s = "---\nheader: Report\nfooter: Confidential\n---\n";
    for (int i = 0; i < 40; ++i) {
        s += "## Section " + std::to_string(i) + "\n\n";
        // Of the 90 steps, the 13 multiples of 7 give emphasis, 7 of the multiples of 11 give
        // strong text, and 70 are plain. Steps 0 and 77 are multiples of both, and emphasis wins
        // because it is tested first.
        for (int w = 0; w < 90; ++w)
            s += w % 7 == 0 ? "*emph word* " : (w % 11 == 0 ? "**strong** " : "plain ");
        // The first two line ends close the paragraph so that the list is a block of its own; the
        // last two part it from the next heading.
        s += "\n\n- item one\n- item *two*\n\n";
    }
    return s;
}

TEST(MarkdownRoundTrip, GivesTheTextBack) {
    std::vector<std::pair<std::string, std::string>> inputs;
    for (const MarkdownCase& c : kMarkdownCases) inputs.emplace_back(c.name, c.source);
    for (const DialectCase& c : kDialectCases) inputs.emplace_back(c.name, c.source);
    inputs.emplace_back("long", long_markdown());
    // None of these characters has a code in code page 437, so what comes back differs from the
    // source, and the expected text must be converted before it is compared.
    inputs.emplace_back("no form", "\xE4\xB8\xAD *\xF0\x9F\x98\x80* \xE2\x80\x9Cq\xE2\x80\x9D\n");
    std::string cp437 = "# Every character\n\n";
    // An underscore does not close emphasis in the middle of a word, so the space after each pair
    // keeps neighbouring letters from running together.
    for (int code = 0x80; code <= 0xFF; ++code) cp437 += "_" + ft::cp437_utf8(code) + "_ ";
    inputs.emplace_back("code page 437", cp437 + "\n");

    for (const auto& [name, source] : inputs) {
        SourceDocument d = frontend::read_markdown(source);
        ft::RoundTrip r = ft::round_trip(d);
        EXPECT_EQ(r.status, 0) << name;
        // The streamed message is evaluated just when the check fails, so front() is not called on
        // an empty list.
        EXPECT_TRUE(r.violations.empty()) << name << ": " << r.violations.front();
        // The writer's own page count must match the body pages found in the converted document.
        EXPECT_EQ(static_cast<int>(r.pages.size()), r.stream.pages) << name;
        EXPECT_EQ(ft::page_end_inside_word(r), -1) << name;
        // as_stored is applied to the expected side alone, since the page text has already been
        // through the writer and the filter.
        EXPECT_EQ(ft::squeeze(ft::body_text(r)),
                  ft::squeeze(ft::as_stored(frontend::plain_text(d))))
            << name;
        // Both sides are empty for a source without running texts, so a header that appears from
        // nowhere fails too.
        EXPECT_EQ(r.header, d.header) << name;
        EXPECT_EQ(r.footer, d.footer) << name;
    }
}

TEST(MarkdownRoundTrip, InputThatFillsThePageIndex) {
    std::string many;
    // The number makes each paragraph different, so one that is lost or repeated in the middle
    // shows up in the comparison below.
    for (int i = 0; i < 12000; ++i)
        many += "Paragraph **" + std::to_string(i) + "** of *many* words here.\n\n";
    SourceDocument d = frontend::read_markdown(many);
    ft::RoundTrip r = ft::round_trip(d);
    // Reaching the page limit is not an error: the filter must still succeed and the document must
    // still pass its check.
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.violations.empty()) << r.violations.front();
    EXPECT_EQ(r.pages.size(), static_cast<size_t>(frontend::kMaxPages));
    EXPECT_EQ(ft::page_end_inside_word(r), -1);
    std::string got = ft::squeeze(ft::body_text(r));
    std::string all = ft::squeeze(frontend::plain_text(d));
    // Proves that text was really cut off. Without it, input that fitted completely would also
    // pass the prefix comparison that follows.
    ASSERT_LT(got.size(), all.size());
    // What is kept must be the start of the text with no gaps, so the loss is confined to the end.
    EXPECT_EQ(all.substr(0, got.size()), got);
    // The cut must not be silent: the writer has to give its page-limit warning.
    EXPECT_EQ(r.stream.warnings.count(frontend::WarningKind::kPageLimit), 1u);
}

}  // namespace
