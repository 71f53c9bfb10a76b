// The page layout of documents the filter wrote: wrapping, tabs, indents,
// sheets and running texts, the attribute styles, damaged documents, and
// the HTML of the examples held against reviewed goldens.
#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "inspect/inspect.h"
#include "qlxconv_runner.h"
#include "support/conversion.h"
#include "view/document_layout.h"
#include "view/render_html.h"
#include "view/render_text.h"

namespace qlxt_cli {
namespace {

using qlxconv::PageLayout;
using qt::tok;

// Margins from column 1 to `right`: a line `right` columns wide.
std::string margins(int right) {
    // The last two fields are the left and right margins, both counted in: 1 and 20 give 20
    // columns.
    return tok("RSM", {"0", "0", "1", std::to_string(right)});
}

// Tab stops at the given bit positions: format-line index = position - left
// margin, and text column = index - 2 (the 0x86 and the pitch come first).
std::string tab_stops(std::initializer_list<int> positions) {
    // One bit for each position, so positions must lie between 0 and 255.
    unsigned char bits[32] = {};
    // The highest bit of a byte is its first position: 11 sets 0x10 in byte 1, and 7 sets 0x01 in
    // byte 0. By the rule above, with the left margin at 1, position 11 is text column 11 - 1 - 2
    // = 8 and position 7 is column 4.
    for (int p : positions) bits[p / 8] |= static_cast<unsigned char>(0x80 >> (p % 8));
    std::string t = "\x1b\x1dNTB";
    for (unsigned char b : bits) {
        char hex[4];
        // Each byte becomes a field of two hex digits closed by \x1f; the buffer holds the digits
        // and the terminating null.
        snprintf(hex, sizeof hex, "%02X", b);
        t += std::string(hex) + "\x1f";
    }
    return t + "\x1e";
}

const std::string kHard = tok("HNL");
const std::string kTab = tok("AFR", {"0"});

// The document is returned as bytes, so it does not depend on the directory object, which ends
// with the call. A failed conversion is recorded but does not stop the caller, which goes on with
// whatever document there is.
qt::Bytes document_of(const std::string& stream) {
    qt::TempDir dir;
    qt::ConversionRun run = qt::convert(dir, stream);
    EXPECT_EQ(run.status, 0);
    return run.document;
}

PageLayout layout_of(const qt::Bytes& document) {
    return qlxconv::lay_out(inspect::parse_document(document));
}

// Takes a stream through every step, from conversion and parsing to layout and text, so an
// expected text checks all of them together.
std::string text_of(const std::string& stream) {
    return qlxconv::render_text(layout_of(document_of(stream)));
}

// The same arguments give the same text, so a test can build its expected words anew. Words have 2
// to 9 letters from a to z and hold no other bytes, which lets tests search the output for a
// bracket or an escape without meeting one in a word. With seed 7 the first two are "ah" and
// "bipwdkryf"; with seed 3, "ad" and "behkn".
std::string words(size_t count, size_t seed = 7) {
    std::string s;
    for (size_t i = 0; i < count; ++i) {
        if (i > 0) s += ' ';
        size_t n = 2 + (i * seed + i / 3) % 8;
        for (size_t k = 0; k < n; ++k) s += static_cast<char>('a' + (i + k * seed) % 26);
    }
    return s;
}

// Splits at any white space, newlines and form feeds included, so comparing two lists ignores
// where lines wrap but still shows a word torn in two.
std::vector<std::string> split_words(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

struct LayoutCase {
    const char* what;
    std::string stream;
    std::string text;
};

TEST(PageLayout, LinesAsTheWordProcessorShowsThem) {
    // Columns count from 0. Stops 11 and 23 are columns 8 and 20, where b and c land; the last tab
    // finds no stop left and is one space. "aaaa bbbbb" fills its ten columns exactly, so both
    // spaces after it vanish. In the six-column case "a b cd" is full, so the next tab wraps.
    // Centring puts (20 - 3) / 2 = 8 spaces before "abc". The pound sign and the 5 are separate
    // literals, as the hex escape would otherwise take in the digit.
    const LayoutCase cases[] = {
        {"wraps at the last space that fits", margins(20) + "aaaa bbbb cccc dddd eeee ffff",
         "aaaa bbbb cccc dddd\neeee ffff\n"},
        {"a space at the wrap is swallowed", margins(10) + "aaaa bbbbb  cc", "aaaa bbbbb\ncc\n"},
        {"a word longer than the line is cut", margins(5) + "abcdefghij", "abcde\nfghij\n"},
        {"returns and empty lines", "one" + kHard + kHard + "two" + kHard, "one\n\ntwo\n"},
        {"tabs go to the next stop",
         margins(40) + tab_stops({11, 23}) + "a" + kTab + "b" + kTab + "c" + kTab + "d",
         "a       b           c d\n"},
        {"a tab right where a line wrapped",
         margins(10) + tab_stops({7}) + "aaaa bbbbb " + kTab + "c", "aaaa bbbbb\n    c\n"},
        {"a tab past the last stop is a space, at the line's end a wrap",
         margins(6) + tab_stops({3}) + "a" + kTab + "b" + kTab + "cd" + kTab + "e", "a b cd\ne\n"},
        {"an indent holds for the wrapped lines until the return",
         margins(20) + tab_stops({7}) + tok("STM", {"1", "5"}) + "aaaa bbbb cccc dddd eeee" +
             kHard + "ffff",
         "    aaaa bbbb cccc\n    dddd eeee\nffff\n"},
        {"centred line", margins(20) + tok("CTX") + "abc" + kHard + "def", "        abc\ndef\n"},
        {"a soft line end is a space the wrap may use",
         margins(12) + "aaaa bbbb" + tok("SNL") + "cccc", "aaaa bbbb\ncccc\n"},
        {"a page break starts a new sheet", "one" + kHard + tok("SNP") + "two", "one\n\ftwo\n"},
        {"header and footer on every sheet",
         tok("HF1") + "Head" + tok("HFX") + tok("HF2") + "Foot" + tok("HFX") + "a" + tok("SNP") +
             "b",
         "Head\n\na\n\nFoot\n\fHead\n\nb\n\nFoot\n"},
        {"characters through the inverse map",
         "Caf" + tok("UCS", {"82"}) + " " + tok("UCS", {"9C"}) + "5",
         "Caf\xc3\xa9 \xc2\xa3"
         "5\n"},
    };
    for (const LayoutCase& c : cases) EXPECT_EQ(text_of(c.stream), c.text) << c.what;
}

// Wrapped lines begin where the paragraph's last indent before the wrap took
// the text: to a tab stop, or one column on where the format line marks none
// there; a return ends it. The shapes are the front end's: a list item is its
// marker, an indent and its text, and a nested item or a quote begins with an
// indent of its own.
TEST(PageLayout, WrappedLinesHangWhereTheLastIndentTookTheText) {
    const std::string in = tok("STM", {"0", "8"});
    const std::string text = "aaaa bbbb cccc dddd eeee ffff";
    // Without stops an indent goes one column on: "*" and an indent reach column 2, where the
    // wrapped lines then start. With stop 7, column 4, "1." ends at column 6 and the second
    // indent, finding no later stop, goes to 7. The 26-letter word has 18 of 20 columns left after
    // the indent, so it is cut after r. In the last case 19 columns are taken, so the second
    // indent would reach the edge and wraps instead, and the hang stays at 1.
    const LayoutCase cases[] = {
        {"a wrapped list item", margins(20) + "*" + in + text + kHard + "next",
         "* aaaa bbbb cccc\n  dddd eeee ffff\nnext\n"},
        {"a nested ordered item", margins(20) + in + "1." + in + text + kHard + "next",
         " 1. aaaa bbbb cccc\n    dddd eeee ffff\nnext\n"},
        {"an indented quote line", margins(20) + in + text + kHard + "next",
         " aaaa bbbb cccc dddd\n eeee ffff\nnext\n"},
        {"an indent after text", margins(20) + "Term" + in + text + kHard + "next",
         "Term aaaa bbbb cccc\n     dddd eeee ffff\nnext\n"},
        {"an indent on a wrapped line moves the lines after it",
         margins(20) + text + in + "gggg hhhh iiii jjjj",
         "aaaa bbbb cccc dddd\neeee ffff gggg hhhh\n          iiii jjjj\n"},
        {"past the last stop, the second indent goes one column on",
         margins(20) + tab_stops({7}) + in + "1." + in + text,
         "    1. aaaa bbbb\n       cccc dddd\n       eeee ffff\n"},
        {"with stops, a list item hangs at its stop",
         margins(20) + tab_stops({7}) + "*" + in + text + kHard + "next",
         "*   aaaa bbbb cccc\n    dddd eeee ffff\nnext\n"},
        {"a word too long for the line after its indent is cut at the edge",
         margins(20) + "*" + in + "abcdefghijklmnopqrstuvwxyz",
         "*\n  abcdefghijklmnopqr\n  stuvwxyz\n"},
        {"a word that began left of the hang, on a new page, keeps to the margin",
         margins(30) + "A long term here" + in + "aaaa" + tok("SNP") +
             "bbbbbbbbbbb ccccccccccccccccccc dd eeee ffff gggg",
         "A long term here aaaa\n\fbbbbbbbbbbb\nccccccccccccccccccc dd eeee\n                 ffff "
         "gggg\n"},
        {"an indent at the line's end wraps it and leaves the column as it was",
         margins(20) + in + "aaaa bbbb cccc ddd" + in + "eeee", " aaaa bbbb cccc ddd\n eeee\n"},
    };
    for (const LayoutCase& c : cases) EXPECT_EQ(text_of(c.stream), c.text) << c.what;
}

// A narrower format line inside a hanging paragraph: the indent it has no
// room for is dropped, not shown as a line wider than the ruler.
TEST(PageLayout, AnIndentANarrowerLineHasNoRoomForIsDropped) {
    // The indent takes the text to column 17, so the wrapped line starts with 17 spaces. The
    // ten-column format line comes before the return, while that hang still holds; 17 columns
    // cannot fit in 10, so the line under the new ruler is expected empty.
    std::string stream = margins(40) + "A long term here" + tok("STM", {"0", "8"}) +
                         "aaaa bbbb cccc dddd eeee ffff" + margins(10) + kHard + "next";
    PageLayout layout = layout_of(document_of(stream));
    ASSERT_EQ(layout.sheets.size(), 1u);
    size_t width = 0, rulers = 0;
    std::vector<std::string> lines;
    for (const qlxconv::LayoutItem& item : layout.sheets[0].items) {
        // Items are in reading order, so width is that of the latest ruler above the line being
        // checked.
        if (item.kind == qlxconv::LayoutItem::Kind::kRuler) width = item.ruler.width, ++rulers;
        if (item.kind != qlxconv::LayoutItem::Kind::kLine) continue;
        std::string text;
        for (const qlxconv::Segment& seg : item.line.segments) text += seg.text;
        // The text is plain ASCII, so its size in bytes is also its width in columns.
        EXPECT_LE(text.size(), width) << "[" << text << "]";
        lines.push_back(text);
    }
    // Two rulers show that the narrower format line did reach the document; with only one, no line
    // would have been measured against ten columns.
    EXPECT_EQ(rulers, 2u);
    EXPECT_EQ(lines, (std::vector<std::string>{"A long term here aaaa bbbb cccc dddd",
                                               "                 eeee ffff", "", "next"}));
}

// Three ways a page fills: its four blocks, its run list (one entry per
// attribute change), or the room left for a new format line.
TEST(PageLayout, PagesClosedBecauseFullAreJoinedEvenInsideAWord) {
    std::string many_runs;
    for (int i = 0; i < 200; ++i)
        many_runs += (i % 2 ? tok("BUL") : tok("EUL")) + "w" + std::to_string(i) + " ";
    struct Case {
        const char* what;
        std::string stream;
    };
    // Margins that ask for a new format line where it no longer fits.
    std::string late_margins = words(620, 3) + " half " + margins(60) + "word after";
    // Each input meets a different limit. The one with attribute changes holds only 890 bytes of
    // text, far short of four blocks, so it is the list of runs and not the text that must close
    // its page.
    const Case cases[] = {
        {"text fills four blocks", words(1500)},
        {"attribute changes fill the run list", many_runs},
        {"a new format line does not fit", late_margins},
    };
    for (const Case& c : cases) {
        inspect::Document parsed = inspect::parse_document(document_of(c.stream));
        size_t pages = 0;
        for (const inspect::Record& r : parsed.records)
            pages += r.kind == inspect::RecordKind::kBodyPage;
        // Without a second page there would be nothing to join, and the checks below would pass
        // without testing anything.
        ASSERT_GE(pages, 2u) << c.what << ": the input should fill more than one page";
        PageLayout layout = qlxconv::lay_out(parsed);
        ASSERT_EQ(layout.sheets.size(), 1u) << c.what;
        // The joined sheet still lists every page it was made from.
        EXPECT_EQ(layout.sheets[0].pages.size(), pages) << c.what;
        std::string out = qlxconv::render_text(layout);
        EXPECT_EQ(out.find('\f'), std::string::npos) << c.what;
        std::string plain;
        // Jumps from a token's ESC to its \x1e, and the loop's own step then moves past that. This
        // holds for complete tokens with none nested inside, as in these streams; a missing \x1e
        // would give npos.
        for (size_t i = 0; i < c.stream.size(); ++i) {
            if (c.stream[i] == '\x1b')
                i = c.stream.find('\x1e', i);
            else
                plain += c.stream[i];
        }
        // A word divided between two pages has to come back as one entry; a space or line break
        // put in at the join would make it two.
        EXPECT_EQ(split_words(out), split_words(plain)) << c.what;
    }
}

// A page break the user made stays one, also where the page was nearly full.
TEST(PageLayout, PageBreaksNearlyAtTheEndOfAPageStay) {
    struct Case {
        const char* what;
        size_t words;
        bool hard_before;
    };
    // The number of words sets how full the first page is when the break comes: those over 500
    // reach its fourth block, while 100 stay within the first.
    const Case cases[] = {
        {"break after a return", 560, true},
        {"break inside a paragraph", 560, false},
        {"break 40 bytes before the page is full", 620, false},
        {"break 8 bytes before the page is full", 626, false},
        {"break early in the page", 100, false},
    };
    for (const Case& c : cases) {
        std::string before = words(c.words, 3);
        std::string stream = before + (c.hard_before ? kHard : "") + tok("SNP") + "after";
        inspect::Document parsed = inspect::parse_document(document_of(stream));
        ASSERT_GE(parsed.records.size(), 2u) << c.what;
        // Confirms that the page is as full as the case needs, so that a change in how pages are
        // packed cannot turn a nearly full page into an ordinary one unnoticed.
        EXPECT_EQ(parsed.records[0].blocks.size(), c.words > 500 ? 4u : 1u) << c.what;
        PageLayout layout = qlxconv::lay_out(parsed);
        // Here the same page boundary that would be joined for a full page must split the text
        // into two sheets, because SNP asked for it.
        ASSERT_EQ(layout.sheets.size(), 2u) << c.what;
        std::string out = qlxconv::render_text(layout);
        EXPECT_EQ(split_words(out.substr(0, out.find('\f'))), split_words(before)) << c.what;
        // Compared exactly, so a blank line or a leftover word at the top of the second sheet
        // fails.
        EXPECT_EQ(out.substr(out.find('\f')), "\fafter\n") << c.what;
    }
}

TEST(Attributes, NamedValuesAndTheirSums) {
    struct Case {
        uint8_t value;
        const char* description;
    };
    // A value with a name is a sum of at most one underline (1 or 2), one position (3 or 6) and
    // bold (18): 24 is 6 + 18 and 20 is 2 + 18. 9 could only be 3 + 6, two positions, and 37 is
    // beyond the largest such sum, 2 + 6 + 18 = 26; values like these are shown by number.
    const Case cases[] = {
        {1, "underline"},
        {2, "double underline"},
        {3, "superscript"},
        {6, "subscript"},
        {18, "bold"},
        {19, "underline + bold"},
        {20, "double underline + bold"},
        {4, "underline + superscript"},
        {24, "subscript + bold"},
        {9, "attribute 9"},  // superscript and subscript at once is no combination
        {37, "attribute 37"},
        {255, "attribute 255"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(qlxconv::attribute_description(c.value), c.description) << int{c.value};
}

TEST(Attributes, StyledByValueWithALegend) {
    // "both" is underline and bold, 1 + 18 = 19; "odd" is superscript and subscript, 3 + 6 = 9;
    // "up" is 3. One end token ends everything in force: after EUL no bold is left on "odd", and
    // after EPS no subscript is left on "up".
    std::string stream = "a " + tok("BUL") + tok("BBT") + "both" + tok("EUL") + " " + tok("SPS") +
                         tok("SBS") + "odd" + tok("EPS") + " " + tok("SPS") + "up" + tok("EPS");
    PageLayout layout = layout_of(document_of(stream));
    // The list is in ascending order with each value once, although the text meets them as 19, 9,
    // 3.
    EXPECT_EQ(layout.attributes, (std::vector<uint8_t>{3, 9, 19}));
    std::string html = qlxconv::render_html(layout, {"t", true, true});
    EXPECT_TRUE(contains(html,
                         "<span class=\"a\" data-attribute=\"19\" title=\"underline + "
                         "bold\"><b><u>both</u></b></span>"));
    EXPECT_TRUE(contains(html, "<sup>up</sup>"));
    EXPECT_TRUE(contains(html, "class=\"a ax ax-9\" data-attribute=\"9\""));
    EXPECT_TRUE(contains(html, ".ax-9{background:"));
    EXPECT_TRUE(contains(html, "<td>9</td>"));
    // Markdown has no form for 9, so "odd" comes out plain, while superscript falls back to an
    // HTML tag and 19 becomes three asterisks.
    std::string md = qlxconv::render_markdown(layout);
    EXPECT_EQ(md, "a ***both*** odd <sup>up</sup>\n");
}

TEST(Markdown, ParagraphsEmphasisBreaksAndFrontMatter) {
    // At 20 columns the first line wraps after "four", since "five" would end at column 23, and
    // "five six seven eight" then fills a line exactly. The wrap stays a bare newline, which
    // Markdown reads as a space. One return becomes a backslash and a newline, two end the
    // paragraph, and "1." and "*" are escaped so that they do not turn into a list or emphasis.
    std::string stream = tok("HF1") + "The head" + tok("HFX") + tok("HF2") + "The foot" +
                         tok("HFX") + margins(20) + "one two three four five six " + tok("BUL") +
                         "seven eight" + tok("EUL") + kHard + "line two" + kHard + kHard +
                         "1. not a list * star" + kHard + tok("SNP") + "new " + tok("BBT") +
                         "bold" + tok("EBT") + " end";
    std::string md = qlxconv::render_markdown(layout_of(document_of(stream)));
    EXPECT_EQ(md,
              "---\nheader: The head\nfooter: The foot\n---\n\n"
              "one two three four\nfive six *seven eight*\\\nline two\n\n"
              "1\\. not a list \\* star\n\n<!-- pagebreak -->\n\nnew **bold** end\n");
}

// Bytes the filter never writes still show, one column each.
TEST(PageLayout, BytesWithoutACharacterShowAsCodes) {
    qt::Bytes doc = document_of("abc");
    inspect::Document parsed = inspect::parse_document(doc);
    size_t b = parsed.records[0].format_lines[0].width + 1;  // the 'b' after the format line
    // The page starts at block 1, byte 1024, and b is counted from there.
    doc[1024 + b] = 0x07;
    PageLayout layout = layout_of(doc);
    EXPECT_EQ(qlxconv::render_text(layout), "a<x07>c\n");
    EXPECT_TRUE(contains(qlxconv::render_html(layout, {"t", true, true}),
                         "a<span class=\"code\" title=\"document byte 0x07, no character of its "
                         "own\">07</span>c"));
}

TEST(Damage, RefusedWhenNoPageCanBeFound) {
    qt::Bytes good = document_of("text");
    // Two blocks: the edits below use fixed offsets that assume this size, so the test stops here
    // if it differs.
    ASSERT_EQ(good.size(), 2048u);
    struct Case {
        const char* what;
        qt::Bytes bytes;
        const char* reason_part;
    };
    qt::Bytes no_index = good;
    // Bytes 256 to 511 hold the page index; 0xFF throughout leaves it without a page.
    std::fill(no_index.begin() + 256, no_index.begin() + 512, uint8_t{0xFF});
    qt::Bytes outside = good;
    outside[256 + 10] = 40;  // page 1 in block 40 of a 2-block file
    const Case cases[] = {
        {"shorter than a block", qt::Bytes(good.begin(), good.begin() + 700), "file length 700"},
        {"no text block", qt::Bytes(good.begin(), good.begin() + 1024), "page 1"},
        {"page index lists no page", no_index, "page index"},
        {"first page outside the file", outside, "page 1"},
    };
    for (const Case& c : cases) {
        // Parsing must come back even from damaged bytes, since the reason is worked out from the
        // bytes and the parsed result together.
        inspect::Document d = inspect::parse_document(c.bytes);
        std::string reason = qlxconv::unreadable_reason(c.bytes, d);
        EXPECT_TRUE(contains(reason, c.reason_part)) << c.what;
    }
    // An empty reason means the document can be read, so the intact one must give none.
    EXPECT_EQ(qlxconv::unreadable_reason(good, inspect::parse_document(good)), "");
}

TEST(Damage, ShownAsFarAsItReadsWithANoteWhereItStops) {
    std::string text = words(1500);
    // After the cut below, blocks 0 to 2 are whole and 500 bytes of block 3 remain.
    qt::Bytes doc = document_of(text);
    doc.resize(3 * 1024 + 500);  // page 1 loses its last blocks
    PageLayout layout = layout_of(doc);
    ASSERT_FALSE(layout.problems.empty());
    ASSERT_EQ(layout.sheets.size(), 1u);
    const auto& items = layout.sheets[0].items;
    ASSERT_FALSE(items.empty());
    // The note is the last item of the sheet, so the text that could be read stands before it.
    EXPECT_EQ(items.back().kind, qlxconv::LayoutItem::Kind::kStop);
    EXPECT_TRUE(contains(items.back().why, "page 1 (block 1)"));
    // Blocks 1 and 2 were whole: all their words are there, in order.
    std::string out = qlxconv::render_text(layout);
    // The generated words contain no bracket, so the first one opens the note and all before it is
    // document text.
    std::vector<std::string> got = split_words(out.substr(0, out.find('[')));
    std::vector<std::string> all = split_words(text);
    ASSERT_GE(got.size(), 250u);
    // The last word is left out because the cut may fall inside it; the size check above also
    // makes end() - 1 valid.
    EXPECT_TRUE(std::equal(got.begin(), got.end() - 1, all.begin()));
    EXPECT_TRUE(contains(out, "[The document cannot be read beyond this point: page 1"));
}

// ---- goldens ------------------------------------------------------------------

std::string golden_path(const std::string& name) {
    // Points into the source tree, so an update run changes the goldens kept there and not a copy.
    return std::string(QLX26T_SOURCE_DIR) + "/tests/cli/goldens/" + name;
}

// QLX26T_UPDATE_GOLDENS=1 rewrites the goldens from what the code makes now,
// for review in the diff.
void expect_golden(const std::string& name, const std::string& actual) {
    std::string path = golden_path(name);
    if (const char* update = getenv("QLX26T_UPDATE_GOLDENS"); update && *update == '1') {
        qt::write_file(path, actual);
        // An update run compares nothing, so it passes whatever the output is.
        return;
    }
    // A fatal check in a helper leaves only the helper: the calling test goes on to its next
    // golden.
    ASSERT_TRUE(qt::exists(path)) << path << " is missing; run with QLX26T_UPDATE_GOLDENS=1";
    std::string expected = read_text(path);
    EXPECT_EQ(actual, expected) << "differs from " << path;
}

// Every page carries the same style sheet: the goldens hold it once, apart.
std::string style_of(const std::string& html) {
    size_t begin = html.find("<style>\n"), end = html.find("</style>");
    if (begin == std::string::npos || end == std::string::npos) return "";
    // 8 is the length of the opening tag with its newline; neither tag is part of the result.
    return html.substr(begin + 8, end - begin - 8);
}

std::string without_style(const std::string& html) {
    size_t begin = html.find("<style>\n"), end = html.find("</style>");
    if (begin == std::string::npos || end == std::string::npos) return html;
    // The rest starts at the closing tag, so the placeholder ends up between both tags. HTML
    // without a style element is returned as it is, and would then be compared whole.
    return html.substr(0, begin) + "<style>(style.css)" + html.substr(end);
}

struct GoldenCase {
    const char* name;
    std::string stream;
};

// A function and not a table at namespace scope, so the example files are read when the test runs
// and not while the program starts.
std::vector<GoldenCase> golden_cases() {
    std::vector<GoldenCase> cases;
    for (const char* e : {"letter", "header-footer", "accents", "unlisted-token"})
        cases.push_back({e, read_text(example(std::string(e) + ".int"))});
    // Two runs are named after their value: "19" is bold with underline, and "nine" is superscript
    // with subscript, 3 + 6, which has no style of its own.
    cases.push_back({"attributes", "plain " + tok("BUL") + "one" + tok("EUL") + " " + tok("BDU") +
                                       "two" + tok("EDU") + " x" + tok("SPS") + "3" + tok("EPS") +
                                       " H" + tok("SBS") + "2" + tok("EBS") + "O " + tok("BBT") +
                                       tok("BUL") + "19" + tok("EBT") + " " + tok("SPS") +
                                       tok("SBS") + "nine" + tok("EPS")});
    // Stops 5 and 12 are columns 2 and 9. The sentence needs 27 columns, so it would fit the first
    // width of 30 but has to wrap at 20.
    cases.push_back({"rulers", margins(30) + tab_stops({5, 12}) + "a" + kTab + "b" + kHard +
                                   margins(20) + "narrower now, so this wraps" + kHard +
                                   tok("RSP", {"0", "4"}) + "pitch 2" + kHard});
    cases.push_back({"joined-pages", margins(40) + words(1200)});
    // Wrapped lines under the text of their list item, quote or term, with
    // no tab stops and then with some.
    const std::string in = tok("STM", {"0", "8"});
    const std::string item = "goes on past the edge of this narrow page and wraps twice";
    // The stop at 9, column 6, comes in only before the last item, so the same kind of list item
    // is drawn both without and with a tab stop.
    cases.push_back({"hanging", margins(30) + "*" + in + item + kHard + in + "1." + in + item +
                                    kHard + in + "quoted, " + item + kHard + "Term" + in + item +
                                    kHard + tab_stops({9}) + "*" + in + item + kHard});
    return cases;
}

TEST(Golden, HtmlOfExamplesAndGeneratedDocuments) {
    Sandbox box;
    for (const GoldenCase& c : golden_cases()) {
        std::string in = box.file(std::string(c.name) + ".int");
        std::string doc = box.file(std::string(c.name) + ".wpc");
        qt::write_file(in, c.stream);
        // Fatal, as there would be no document to view; the two checks after it are not, so the
        // HTML is still compared when view reports an error.
        ASSERT_EQ(box.run({"convert", in, doc}).status, 0) << c.name;
        Result view = box.run({"view", doc});
        EXPECT_EQ(view.status, 0) << c.name << ": " << view.err;
        expect_golden(std::string(c.name) + ".html", without_style(view.out));
        // Taken from one page only, since the others have their style cut out before they are
        // compared.
        if (std::string(c.name) == "letter") expect_golden("style.css", style_of(view.out));
    }
}

TEST(Golden, DamagedDocument) {
    Sandbox box;
    qt::write_file(box.file("long.int"), margins(40) + words(1200));
    ASSERT_EQ(box.run({"convert", "long.int", "long.wpc"}).status, 0);
    qt::Bytes doc = qt::read_file(box.file("long.wpc"));
    // Blocks 0 and 1 stay whole, and 300 bytes of block 2 remain, so page 1 can be read in part.
    doc.resize(2 * 1024 + 300);
    qt::write_file(box.file("cut.wpc"), doc);
    Result view = box.run({"view", "cut.wpc"});
    // Status 1 reports the damage, yet the page is still written, so the output can be held
    // against its golden.
    EXPECT_EQ(view.status, 1);
    EXPECT_TRUE(contains(view.err, "cut.wpc: damaged, shown as far as it can be read: page 1"));
    expect_golden("damaged.html", without_style(view.out));
}

}  // namespace
}  // namespace qlxt_cli
