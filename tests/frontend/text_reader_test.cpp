// Plain text through the writer and the filter and back out of the
// document: the text comes back as it was, apart from what the document
// cannot hold.
#include <gtest/gtest.h>

#include "format/char_map.h"
#include "frontend_fixture.h"
#include "text_reader.h"
#include "view/document_chars.h"

namespace {

// Feeds sources to the text reader and checks the result at two depths. One group of tests stops
// at the document read_text hands over and looks at its margins, tab stops and attribute runs. The
// other sends that document on through ft::round_trip and compares the body text and the pages
// that come back. Tables of named cases drive many of the tests, and the name goes into the
// failure message because the assertions sit in a loop.
struct TextCase {
    const char* name;
    std::string source;
    bool reflow;
    std::string text;  // the body as the document gives it back
    size_t pages;
};

// Some literals are split in two because a hex escape swallows every hex digit after it: in "\x9C"
// "ber" the b and the e would otherwise join the escape. The page counts show how form feeds act:
// one between two texts gives 2 pages, one at the very start still gives 1, and one alone on its
// line leaves no blank line behind.
const TextCase kTextCases[] = {
    {"lines", "one\ntwo\n", false, "one\ntwo\n", 1},
    {"no line end at the end", "one\ntwo", false, "one\ntwo\n", 1},
    {"CRLF line ends", "one\r\ntwo\r\n", false, "one\ntwo\n", 1},
    {"byte-order mark", "\xEF\xBB\xBFone\n", false, "one\n", 1},
    {"blank lines", "a\n\n\nb\n", false, "a\n\n\nb\n", 1},
    {"tabs", "a\tb\t\tc\n\td\n", false, "a\tb\t\tc\n\td\n", 1},
    {"form feed on a line of its own", "a\n\f\nb\n", false, "a\nb\n", 2},
    {"form feed inside a line", "a\fb\n", false, "a\nb\n", 2},
    {"form feed first", "\fa\n", false, "a\n", 1},
    {"empty input", "", false, "", 1},
    {"accents",
     "caf\xC3\xA9 na\xC3\xAFve \xC3\x9C"
     "ber\n",
     false,
     "caf\xC3\xA9 na\xC3\xAFve \xC3\x9C"
     "ber\n",
     1},
    {"spelled with others",
     "\xE2\x80\xA6 \xE2\x82\xAC"
     "5\n",
     false, "... EUR5\n", 1},
    {"no form", "\xF0\x9F\x98\x80\xF0\x9F\x8E\x89 ok \xF0\x9F\x98\x80\n", false, "?? ok ?\n", 1},
    {"Windows-1252", "caf\xE9 \x80\n", false, "caf\xC3\xA9 EUR\n", 1},
    {"control bytes",
     "a\x01"
     "b\x1b[0m\x7f\n",
     false, "ab[0m\n", 1},
    {"reflowed", "one\ntwo\n\nthree\n", true, "one two\n\nthree\n", 1},
};

// Holds for a round trip of any text. gtest evaluates the streamed message only on failure, so
// violations.front() is reached only when the list has an entry; moved out of the macro it would
// read an empty vector on each good run.
void expect_round_trip(const ft::RoundTrip& r, const std::string& name) {
    EXPECT_EQ(r.status, 0) << name;
    EXPECT_TRUE(r.violations.empty()) << name << ": " << r.violations.front();
    EXPECT_EQ(static_cast<int>(r.pages.size()), r.stream.pages) << name;
    EXPECT_EQ(ft::page_end_inside_word(r), -1) << name;
}

TEST(TextRoundTrip, GivesTheTextBack) {
    for (const TextCase& c : kTextCases) {
        frontend::TextOptions o;
        o.reflow = c.reflow;
        ft::RoundTrip r = ft::round_trip(frontend::read_text(c.source, o));
        expect_round_trip(r, c.name);
        EXPECT_EQ(ft::body_text(r), c.text) << c.name;
        EXPECT_EQ(r.pages.size(), c.pages) << c.name;
    }
}

// A character the filter's map keeps comes back as itself; one it would
// show as a shared stand-in comes back spelled otherwise, never as the
// stand-in of something else.
TEST(TextRoundTrip, EveryCodePage437Character) {
    std::string source;
    // One character to a line, so the check below can pair each code with its result by line, even
    // where the result is spelled with several letters.
    for (int code = kFirstHighCode; code <= kLastHighCode; ++code)
        source += ft::cp437_utf8(code) + "\n";
    ft::RoundTrip r = ft::round_trip(frontend::read_text(source));
    expect_round_trip(r, "code page 437");
    std::string text = ft::body_text(r);
    size_t line_start = 0;
    for (int code = kFirstHighCode; code <= kLastHighCode; ++code) {
        size_t end = text.find('\n', line_start);
        // Has to stop the test: npos + 1 wraps to 0, so the next search would start over at the
        // first line and blame the wrong codes.
        ASSERT_NE(end, std::string::npos);
        std::string got = text.substr(line_start, end - line_start);
        line_start = end + 1;
        if (char_map_keeps(static_cast<uint16_t>(code))) {
            EXPECT_EQ(got, ft::cp437_utf8(code)) << "code " << code;
        } else {
            EXPECT_NE(got, ft::cp437_utf8(code)) << "code " << code;
            // Being different is not enough: a result that holds a literal backslash and x is
            // refused as well.
            EXPECT_EQ(got.find("\\x"), std::string::npos) << "code " << code << ": " << got;
        }
    }
}

std::string numbered_lines(int n, int words_per_line) {
    std::string s;
    for (int i = 0; i < n; ++i) {
        // Each word carries the number of its line, so a lost or repeated line shows up:
        // numbered_lines(2, 3) is "line0 w0 w0\nline1 w1 w1\n".
        for (int w = 0; w < words_per_line; ++w) s += (w ? " w" : "line") + std::to_string(i);
        s += "\n";
    }
    return s;
}

TEST(TextRoundTrip, LongLinesAndManyPages) {
    std::string source = numbered_lines(40, 300) + numbered_lines(500, 6);
    ft::RoundTrip r = ft::round_trip(frontend::read_text(source));
    expect_round_trip(r, "long");
    EXPECT_GT(r.pages.size(), 5u);
    EXPECT_EQ(ft::body_text(r), source);
}

TEST(TextRoundTrip, InputThatFillsThePageIndex) {
    std::string source = numbered_lines(8000, 12);
    ft::RoundTrip r = ft::round_trip(frontend::read_text(source));
    expect_round_trip(r, "page index");
    EXPECT_EQ(r.pages.size(), static_cast<size_t>(frontend::kMaxPages));
    std::string text = ft::body_text(r);
    // If the whole source fitted, the checks below would prove nothing about the limit. What is
    // kept has to be a prefix of the source that stops after a complete line.
    ASSERT_LT(text.size(), source.size());
    EXPECT_EQ(source.substr(0, text.size()), text);
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(r.stream.warnings.count(frontend::WarningKind::kPageLimit), 1u);
}

// ---- the source's width -----------------------------------------------------

struct WidthCase {
    const char* name;
    std::string source;
    bool reflow;
    int right_margin;  // -1: the filter's default line; the left margin is then -1 too
};

std::string columns_of(int n, char c = 'x') {
    return std::string(static_cast<size_t>(n), c);
}

// In the tabs case the a fills column 1, ten tabs lead up to column 80 and the b makes 81. The
// 200-column line is capped at 158, and two runs of 50 parted by a form feed are measured apart,
// not as 100.
const WidthCase kWidthCases[] = {
    {"fits the default line", columns_of(75) + "\n" + columns_of(10) + "\n", false, -1},
    {"one column more", columns_of(76) + "\n", false, 76},
    {"120 columns", "short\n" + columns_of(120) + "\nshort\n", false, 120},
    {"wider than a format line", columns_of(200) + "\n", false, 158},
    {"tabs counted to their stops", "a" + columns_of(10, '\t') + "b\n", false, 81},
    {"overstruck bytes past the default line",
     [] {
         // Seventy cells of three bytes each: 210 bytes but 70 columns, which fits the default
         // line. A width counted in bytes would set a margin here.
         std::string s;
         for (int i = 0; i < 70; ++i) s += "N\bN";
         return s + "\n";
     }(),
     false, -1},
    {"the last line without its line end", "a\n" + columns_of(90), false, 90},
    {"CRLF line ends", columns_of(75) + "\r\n", false, -1},
    {"a form feed ends a line", columns_of(50) + "\f" + columns_of(50) + "\n", false, -1},
    {"reflowed text wraps", columns_of(120) + "\n", true, -1},
};

TEST(TextWidth, LinesThatFitTheSourceStayUnwrapped) {
    for (const WidthCase& c : kWidthCases) {
        frontend::TextOptions o;
        o.reflow = c.reflow;
        frontend::SourceDocument d = frontend::read_text(c.source, o);
        EXPECT_EQ(d.layout.right_margin, c.right_margin) << c.name;
        // The margins are set as a pair: a measured right margin comes with a left margin of 1,
        // and a default one leaves both at -1.
        EXPECT_EQ(d.layout.left_margin, c.right_margin < 0 ? -1 : 1) << c.name;
        // The stops go on every 8 columns across the whole line.
        int width = c.right_margin < 0 ? frontend::kDefaultLineWidth : c.right_margin;
        EXPECT_EQ(d.layout.tab_columns, frontend::regular_tab_columns(8, width)) << c.name;
        // Works out the last stop without regular_tab_columns, so a mistake in that helper cannot
        // hide in the comparison above. The integer division rounds down to a multiple of 8: 75 /
        // 8 * 8 is 72.
        EXPECT_EQ(d.layout.tab_columns.back(), (width - frontend::kRulerEnds - 1) / 8 * 8)
            << c.name;
    }
}

// The widest line is found in a first reading of the pieces, then the
// source is read again from its start.
TEST(TextWidth, MeasuredAcrossPiecesAndReadWhole) {
    std::string source;
    for (int i = 0; i < 400; ++i) source += "line " + std::to_string(i) + "\n";
    // The widest line comes last, at the end of 3621 bytes, so its width is unknown until many
    // pieces of the sizes given below have been read.
    source += columns_of(130) + "\n";
    frontend::BytesInMemory in(source);
    frontend::DocumentCollector c;
    ASSERT_TRUE(frontend::read_text(in, {}, c, {64, 256}));
    EXPECT_EQ(c.document.layout.right_margin, 130);
    EXPECT_EQ(frontend::plain_text(c.document), source);
}

// ---- overstrike ---------------------------------------------------------------

struct StruckRun {
    frontend::AttributeSet attributes;
    std::string text;
    // Lets EXPECT_EQ compare whole vectors of runs, attributes and text together.
    bool operator==(const StruckRun&) const = default;
};

// Flattens the document to its runs in order. Block borders are lost and neighbouring runs are not
// merged, so the expected lists must split just where the reader does.
std::vector<StruckRun> runs_of(const frontend::SourceDocument& d) {
    std::vector<StruckRun> runs;
    for (const frontend::Block& b : d.blocks)
        for (const frontend::Inline& i : b.content) runs.push_back({i.attributes, i.text});
    return runs;
}

struct StrikeCase {
    const char* name;
    std::string source;
    std::vector<StruckRun> runs;
};

constexpr frontend::AttributeSet kBold = frontend::kBold;
constexpr frontend::AttributeSet kUnder = frontend::kUnderline;

// A letter struck over itself is bold, and an underscore on either side of the backspace
// underlines. Other pairs stay as they were, backspace included, in a run with attributes 0. In
// "N\bNAME" just the first N is struck, so the word splits into two runs.
const StrikeCase kStrikeCases[] = {
    {"bold", "N\bNA\bAM\bME\bE", {{kBold, "NAME"}}},
    {"underlined", "_\bu_\bs_\be", {{kUnder, "use"}}},
    {"underscore struck over", "x\b_y\b_", {{kUnder, "xy"}}},
    {"bold and underlined", "_\bX\bX", {{kBold | kUnder, "X"}}},
    {"among plain text",
     "see N\bNAME and _\bf",
     {{0, "see "}, {kBold, "N"}, {0, "AME and "}, {kUnder, "f"}}},
    {"a character of two bytes", "\xC3\xA9\b\xC3\xA9", {{kBold, "\xC3\xA9"}}},
    {"two different letters", "a\bb", {{0, "a\bb"}}},
    {"a lone backspace at the end", "lone\b", {{0, "lone\b"}}},
    {"a backspace first", "\bx", {{0, "\bx"}}},
    {"struck over a control character", "a\b\x01", {{0, "a\b\x01"}}},
};

TEST(TextOverstrike, BecomesBoldOrUnderline) {
    for (const StrikeCase& c : kStrikeCases) {
        // The line end added here is no part of a run, which is why the expected texts have none.
        frontend::SourceDocument d = frontend::read_text(c.source + "\n");
        EXPECT_EQ(runs_of(d), c.runs) << c.name;
    }
}

// A bold word longer than a piece is cut inside, between any two bytes of
// a strike; the letters still come out bold, each once, and the line as
// wide as its letters.
TEST(TextOverstrike, AWordCutIntoPieces) {
    std::string word;
    // The std::string has to come first: a char plus a literal would be pointer arithmetic, not a
    // joined string.
    for (int i = 0; i < 100; ++i)
        word += std::string(1, static_cast<char>('A' + i % 26)) + "\b" +
                static_cast<char>('A' + i % 26);
    std::string letters;
    for (int i = 0; i < 100; ++i) letters += static_cast<char>('A' + i % 26);
    // The extra strike makes the first cell "_\bA\bA", bold and underlined, while the other 99
    // cells are bold alone.
    const std::string source = "_\b" + word + "\n";
    // A cell is three bytes long and these sizes leave remainders 1, 2 and 0, so the cuts meet a
    // cell at different points.
    for (size_t most : {16, 17, 18}) {
        frontend::BytesInMemory in(source);
        frontend::DocumentCollector c;
        ASSERT_TRUE(frontend::read_text(in, {}, c, {most, most}));
        EXPECT_EQ(c.document.layout.right_margin, 100) << most;
        std::string bold;
        for (const StruckRun& r : runs_of(c.document)) {
            // Where a run ends depends on the cuts, so the number of runs is left open. An empty
            // `bold` marks the first run, the one that starts with the underlined letter.
            frontend::AttributeSet want = bold.empty() ? (kBold | kUnder) : kBold;
            EXPECT_EQ(r.attributes, want) << most << " at " << bold.size();
            bold += r.text;
        }
        EXPECT_EQ(bold, letters) << most;
    }
}

// What reaches the document: the letters once each, a lone backspace
// dropped as any control character is.
TEST(TextOverstrike, TheDocumentHoldsEachLetterOnce) {
    ft::RoundTrip r = ft::round_trip(
        frontend::read_text("N\bNA\bAM\bME\bE\n\tl\bls\bs _\bf_\bi_\bl_\be lone\b\n"));
    expect_round_trip(r, "overstrike");
    // read_text itself keeps the backspace of "lone\b" in its run, as the strike cases show, so it
    // is dropped on the way from there into the document.
    EXPECT_EQ(ft::body_text(r), "NAME\n\tls file lone\n");
}
}  // namespace
