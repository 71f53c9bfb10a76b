// The exact stream the writer gives for each construct, and what the filter
// makes of long documents: pages it ends itself, at words, with the
// attributes given again.
#include <limits>

#include <gtest/gtest.h>

#include "format/geometry.h"
#include "frontend_fixture.h"
#include "inspect/inspect.h"
#include "model.h"
#include "stream/composer.h"
#include "stream_writer.h"
#include "support/conversion.h"
#include "support/test_support.h"
#include "view/document_view.h"

namespace {

using frontend::AttributeSet;
using frontend::Block;
using frontend::BlockKind;
using frontend::InlineKind;
using frontend::SourceDocument;
using qt::tok;

const std::string kHardEnd = tok("HNL");
const std::string kEnd = tok("EUL");

SourceDocument of(std::vector<Block> blocks) {
    SourceDocument d;
    d.blocks = std::move(blocks);
    return d;
}

Block para(std::string_view text, AttributeSet a = 0) {
    return frontend::paragraph(text, a);
}

Block block(BlockKind kind) {
    Block b;
    b.kind = kind;
    return b;
}

Block styled(std::initializer_list<std::pair<std::string_view, AttributeSet>> parts) {
    Block b;
    for (auto [text, a] : parts) frontend::add_text(b, text, a);
    return b;
}

Block with_breaks(std::string_view a, InlineKind k, std::string_view b) {
    Block p;
    frontend::add_text(p, a);
    frontend::add_break(p, k);
    frontend::add_text(p, b);
    return p;
}

Block list_item(int indent, std::string marker, std::string_view text) {
    Block b = para(text);
    b.indent = indent;
    b.marker = std::move(marker);
    return b;
}

std::string bitmap_with(std::initializer_list<int> positions) {
    uint8_t bits[32] = {};
    for (int p : positions) bits[p / 8] |= static_cast<uint8_t>(0x80 >> (p % 8));
    std::string s = "\x1b\x1dNTB";
    for (uint8_t b : bits) {
        char hex[3];
        snprintf(hex, sizeof hex, "%02X", b);
        s += hex;
        s += '\x1f';
    }
    return s + '\x1e';
}

struct StreamCase {
    const char* name;
    SourceDocument document;
    std::string stream;
};

std::vector<StreamCase> stream_cases() {
    const std::string indent = tok("STM", {"0", "8"});
    SourceDocument header;
    header.header = "Head\nLine";
    header.footer = "Foot";
    header.blocks = {para("x")};
    // Decomposed: e and a combining acute, in the header and in the body.
    SourceDocument decomposed;
    decomposed.header = "Cafe\xCC\x81";
    decomposed.blocks = {para("nai\xCC\x88ve")};
    SourceDocument layout;
    layout.layout.left_margin = 10;
    layout.layout.right_margin = 69;
    layout.layout.pitch = 0;
    layout.layout.tab_columns = {8, 16};
    layout.blocks = {para("x")};
    SourceDocument rule = of({block(BlockKind::kRule)});
    SourceDocument tab_stops = of({para("a"), block(BlockKind::kTabStops), para("b")});
    tab_stops.blocks[1].tab_columns = {4};
    return {
        {"plain paragraph", of({para("Hi there")}), "Hi there" + kHardEnd},
        {"empty line", of({block(BlockKind::kBlankLine)}), kHardEnd},
        {"bold then plain", of({styled({{"b", frontend::kBold}, {" c", 0}})}),
         kEnd + tok("BBT") + "b" + kEnd + " c" + kHardEnd},
        {"every set spelled whole",
         of({styled({{"a", frontend::kBold}, {"b", frontend::kBold | frontend::kUnderline}})}),
         kEnd + tok("BBT") + "a" + kEnd + tok("BUL") + tok("BBT") + "b" + kHardEnd},
        // Underline (1) and double underline (2) would add up to superscript (3).
        {"no two that add up to a third",
         of({styled({{"u", frontend::kUnderline | frontend::kDoubleUnderline}})}),
         kEnd + tok("BDU") + "u" + kHardEnd},
        {"superscript and subscript",
         of({styled({{"2", frontend::kSuperscript}, {"i", frontend::kSubscript}})}),
         kEnd + tok("SPS") + "2" + kEnd + tok("SBS") + "i" + kHardEnd},
        {"soft line end", of({with_breaks("a", InlineKind::kSoftBreak, "b")}),
         "a" + tok("SNL") + "b" + kHardEnd},
        {"hard line end inside", of({with_breaks("a", InlineKind::kLineBreak, "b")}),
         "a" + kHardEnd + "b" + kHardEnd},
        {"tab", of({with_breaks("a", InlineKind::kTab, "b")}), "a" + tok("TAB") + "b" + kHardEnd},
        {"tab inside the text", of({para("a\tb")}), "a" + tok("TAB") + "b" + kHardEnd},
        {"list item with a hanging indent", of({list_item(1, "*", "item")}),
         indent + "*" + indent + "item" + kHardEnd},
        {"code page 437 character", of({para("caf\xC3\xA9")}),
         "caf" + tok("UCS", {"82"}) + kHardEnd},
        {"composed first", decomposed,
         tok("HF1") + "Caf" + tok("UCS", {"82"}) + tok("HFX") + "na" + tok("UCS", {"8B"}) + "ve" +
             kHardEnd},
        {"the filter's stand-in", of({para("\xC3\xBF")}), tok("UCS", {"98"}) + kHardEnd},
        {"transliterated", of({para("\xE2\x80\xA6 \xE2\x82\xAC \xC5\x81\xE4\xB8\xAD")}),
         "... EUR Lzhong" + kHardEnd},
        {"no form at all", of({para("\xF0\x9F\x98\x80")}), "?" + kHardEnd},
        // A no-break space would arrive as the map's stand-in X.
        {"stand-in avoided",
         of({para("a\xC2\xA0"
                  "b")}),
         "a b" + kHardEnd},
        {"control characters dropped",
         of({para("a\x01\x1b\x7f"
                  "b\xC2\x85")}),
         "ab" + kHardEnd},
        {"page break", of({para("a"), block(BlockKind::kPageBreak), para("b")}),
         "a" + kHardEnd + tok("HNP") + "b" + kHardEnd},
        {"page break before any text", of({block(BlockKind::kPageBreak), para("b")}),
         "b" + kHardEnd},
        {"attributes after a page break open the page with a space",
         of({para("a"), block(BlockKind::kPageBreak), para("B", frontend::kBold)}),
         "a" + kHardEnd + tok("HNP") + " " + kEnd + tok("BBT") + "B" + kHardEnd},
        {"running texts first", header,
         tok("HF1") + "Head" + kHardEnd + "Line" + tok("HFX") + tok("HF2") + "Foot" + tok("HFX") +
             "x" + kHardEnd},
        // Stops at columns 8 and 16 are format-line indexes 10 and 18,
        // bitmap positions 20 and 28 with the left margin at 10.
        {"layout", layout,
         tok("RSM", {"0", "0", "10", "69"}) + tok("RSP", {"0", "0"}) + bitmap_with({20, 28}) + "x" +
             kHardEnd},
        {"ruled line", rule, std::string(71, '-') + kHardEnd},
        {"tab stops changed midway", tab_stops, "a" + kHardEnd + bitmap_with({7}) + "b" + kHardEnd},
    };
}

TEST(StreamWriter, WritesEachConstructAsTheseBytes) {
    for (const StreamCase& c : stream_cases()) {
        EXPECT_EQ(frontend::write_stream(c.document).bytes, c.stream) << c.name;
    }
}

TEST(StreamWriter, NeverWritesARawControlByteOrByte255) {
    std::string every;
    for (int b = 1; b < 256; ++b) every += static_cast<char>(b);
    SourceDocument d = of({para(every)});
    d.header = every;
    std::string s = frontend::write_stream(d).bytes;
    bool in_token = false;
    for (unsigned char b : s) {
        ASSERT_NE(b, 0xFF);
        if (b == 0x1B) in_token = true;
        if (!in_token) {
            EXPECT_TRUE(b >= 0x20 && b < 0x7F) << static_cast<int>(b);
        }
        if (b == 0x1E) in_token = false;
    }
}

TEST(StreamWriter, SaysElementsShownByTheirTextForOneAndForMany) {
    struct Case {
        size_t shown;
        const char* said;
    };
    constexpr Case kCases[] = {
        {1, "1 element shown by its text only (first: 'math in the title')"},
        {2, "2 elements shown by their text only (first: 'math in the title')"},
    };
    for (const Case& c : kCases) {
        SourceDocument d;
        for (size_t i = 0; i < c.shown; ++i) d.shown_as_text.push_back({"math in the title", 0});
        frontend::Stream s = frontend::write_stream(d);
        ASSERT_EQ(s.warnings.list().size(), 1u);
        EXPECT_EQ(frontend::describe(s.warnings.list()[0]), c.said);
    }
}

TEST(StreamWriter, CountsWhatItCouldNotWriteAsItStands) {
    SourceDocument d;
    Block first = para("x\xE2\x80\xA6 y\xE2\x80\xA6");
    first.line = 3;
    Block second = para("\xF0\x9F\x98\x80\x01");
    second.line = 9;
    d.blocks = {first, second};
    frontend::Stream s = frontend::write_stream(d);
    ASSERT_EQ(s.warnings.list().size(), 3u);
    const frontend::Warning& t = s.warnings.list()[0];
    EXPECT_EQ(t.kind, frontend::WarningKind::kTransliterated);
    EXPECT_EQ(t.count, 2u);
    EXPECT_EQ(t.first_line, 3);
    EXPECT_EQ(frontend::describe(t),
              "2 characters without a code page 437 form spelled with others (first at line 3: "
              "'\xE2\x80\xA6')");
    EXPECT_EQ(s.warnings.count(frontend::WarningKind::kReplaced), 1u);
    EXPECT_EQ(s.warnings.count(frontend::WarningKind::kDropped), 1u);
    EXPECT_EQ(s.warnings.list()[1].first_line, 9);
}

// Text is looked at many bytes at a time, with the last ones in a word or
// a vector overlapping those before: every byte value, at every place of
// every length up to three vectors, after every start, is found where it
// stands, and bytes after it do not move it.
TEST(StreamWriter, FindsTheFirstByteNotCarriedAsItStands) {
    for (size_t length = 0; length <= 48; ++length) {
        // Plain bytes up to both ends of the range, side by side.
        std::string text;
        for (size_t i = 0; i < length; ++i) text += static_cast<char>(i % 2 ? 0x7E : 0x20 + i);
        for (size_t from : {0, 1, 3}) {
            if (from > length) continue;
            ASSERT_EQ(frontend::stream::plain_run(text, from), length - from) << length;
            for (size_t at = from; at < length; ++at) {
                for (int b = 0; b < 256; ++b) {
                    std::string t = text;
                    t[at] = static_cast<char>(b);
                    if (at + 1 < length) t[length - 1] = '\x01';
                    size_t want = frontend::stream::written_as_is(static_cast<uint8_t>(b))
                                      ? (at + 1 < length ? length - 1 : length)
                                      : at;
                    ASSERT_EQ(frontend::stream::plain_run(t, from), want - from)
                        << "length " << length << ", from " << from << ", byte " << b << " at "
                        << at;
                }
            }
        }
    }
}

// ---- pages -----------------------------------------------------------------

std::string words(int n, const char* word = "word") {
    std::string s;
    for (int i = 0; i < n; ++i) s += (i == 0 ? "" : " ") + std::string(word);
    return s;
}

TEST(StreamWriterPages, EndsPagesAtParagraphEndsBeforeTheFilterWould) {
    std::vector<Block> blocks;
    for (int i = 0; i < 60; ++i) blocks.push_back(para(words(30)));
    ft::RoundTrip r = ft::round_trip(of(blocks));
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.violations.empty()) << r.violations.front();
    EXPECT_GT(r.stream.pages, 1);
    // Every page the document has is one the writer ended.
    EXPECT_EQ(static_cast<int>(r.pages.size()), r.stream.pages);
    for (const std::string& p : r.pages) {
        ASSERT_FALSE(p.empty());
        EXPECT_EQ(p.back(), '\n');
    }
    std::string expected;
    for (int i = 0; i < 60; ++i) expected += words(30) + "\n";
    EXPECT_EQ(ft::body_text(r), expected);
}

TEST(StreamWriterPages, BreaksAParagraphLongerThanAPageAtAWord) {
    Block b;
    std::string expected;
    for (int i = 0; i < 1500; ++i) {
        frontend::AttributeSet a = i % 3 == 0 ? frontend::kBold : 0;
        frontend::add_text(b, (i == 0 ? "" : " ") + std::string("w") + std::to_string(i), a);
        expected += (i == 0 ? "" : " ") + std::string("w") + std::to_string(i);
    }
    ft::RoundTrip r = ft::round_trip(of({b}));
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.violations.empty()) << r.violations.front();
    EXPECT_GE(r.pages.size(), 3u);
    EXPECT_EQ(static_cast<int>(r.pages.size()), r.stream.pages);
    EXPECT_EQ(ft::page_end_inside_word(r), -1);
    EXPECT_EQ(ft::body_text(r), expected + "\n");
}

// Each page's runs are read back: bold words stay bold on every page.
TEST(StreamWriterPages, GivesTheAttributesAgainOnTheNextPage) {
    Block b = styled({{words(1200, "bold"), frontend::kBold}});
    ft::RoundTrip r = ft::round_trip(of({b}));
    ASSERT_TRUE(r.violations.empty()) << r.violations.front();
    ASSERT_GE(r.pages.size(), 2u);
    constexpr uint8_t kBoldValue = 18;
    for (const inspect::Record& page : r.document.records) {
        size_t bold = 0;
        for (const inspect::RunEntry& run : page.runs)
            bold += run.attribute == kBoldValue ? run.length : 0;
        // All but the format line, the space that opens a later page, the
        // line end and the marker.
        size_t text = page.text.size() + 1 - page.format_lines.front().width;
        EXPECT_GE(bold + 3, text) << "page " << page.page;
    }
    // Each page after the first opens with the writer's space, then the
    // bold text again.
    const std::string& s = r.stream.bytes;
    size_t breaks = 0;
    for (size_t at = s.find(tok("HNP")); at != std::string::npos; at = s.find(tok("HNP"), at + 1)) {
        ++breaks;
        EXPECT_EQ(s.substr(at + tok("HNP").size(), 1 + kEnd.size() + tok("BBT").size()),
                  " " + kEnd + tok("BBT"));
    }
    EXPECT_EQ(breaks + 1, r.pages.size());
}

TEST(StreamWriterPages, CountsThePagesTheFilterMakesOfPageBreaks) {
    const Block page = block(BlockKind::kPageBreak);
    struct Case {
        const char* name;
        std::vector<Block> blocks;
        size_t pages;
    };
    const Case cases[] = {
        {"one at the end", {para("a"), page}, 1},
        {"two at the end", {para("a"), page, page}, 2},
        {"two between", {para("a"), page, page, para("b")}, 3},
        {"before any text", {page, para("a")}, 1},
    };
    for (const Case& c : cases) {
        ft::RoundTrip r = ft::round_trip(of(c.blocks));
        EXPECT_TRUE(r.violations.empty()) << c.name;
        EXPECT_EQ(r.pages.size(), c.pages) << c.name;
        EXPECT_EQ(r.stream.pages, static_cast<int>(c.pages)) << c.name;
    }
}

TEST(StreamWriterPages, BreaksAWordOnlyWhenItIsLongerThanAPage) {
    std::string giant(6000, 'x');
    ft::RoundTrip r = ft::round_trip(of({para("short"), para(giant)}));
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.violations.empty()) << r.violations.front();
    ASSERT_EQ(r.pages.size(), 3u);
    EXPECT_EQ(r.pages[0], "short\n");
    EXPECT_EQ(ft::body_text(r), "short\n" + giant + "\n");
}

TEST(StreamWriterPages, StaysInsideTheRunListWhenAttributesChangeOften) {
    Block b;
    for (int i = 0; i < 2000; ++i) frontend::add_text(b, "ab ", i % 2 == 0 ? frontend::kBold : 0);
    ft::RoundTrip r = ft::round_trip(of({b}));
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.violations.empty()) << r.violations.front();
    EXPECT_EQ(static_cast<int>(r.pages.size()), r.stream.pages);
    EXPECT_EQ(ft::page_end_inside_word(r), -1);
}

// ---- the page rule's edge ------------------------------------------------------

// The body pages the filter makes of a stream, as dump --text shows them.
std::vector<std::string> pages_of(const std::string& stream) {
    qt::TempDir dir;
    qt::ConversionRun run = qt::convert(dir, stream);
    EXPECT_EQ(run.status, 0);
    std::vector<std::string> pages;
    for (const inspect::Record& r : inspect::parse_document(run.document).records)
        if (r.kind == inspect::RecordKind::kBodyPage) pages.push_back(qlxconv::record_text(r));
    return pages;
}

// Pages in short: each one's length and how it ends, for messages that can
// be read; the texts are compared whole besides.
std::string shape(const std::vector<std::string>& pages) {
    std::string s;
    for (const std::string& p : pages) {
        if (!s.empty()) s += " | ";
        s += std::to_string(p.size()) + " ..." + p.substr(p.size() > 6 ? p.size() - 6 : 0);
    }
    return s;
}

#define EXPECT_PAGES(got, ...)                                       \
    do {                                                             \
        const std::vector<std::string> expected_pages = __VA_ARGS__; \
        EXPECT_EQ(shape(got), shape(expected_pages));                \
        EXPECT_TRUE((got) == expected_pages);                        \
    } while (0)

// How far inside the filter's page rule the writer ends a page of one run
// before a page break: its slack; the space it keeps for a page that opens
// with one; what the close adds to the run list, which its bound counts
// although the marker is stored before the close; and the run's first piece,
// which its bound counts both as a run and as a cut.
constexpr int kOneRunMargin = frontend::kPageSlack + 1 + kRunListCloseBytes + 2;

// A page of text, then a paragraph of one word and a page break. Held
// against the filter itself: the longest word the writer keeps on the page
// stays there, one letter more and the writer starts the next page with it,
// and either way the filter ends its page where the writer put the break.
// The word in the stream may grow by the writer's margin and the filter
// still stores the break's marker on the page; by one letter more the filter
// finds the page full first. A writer's rule off by one either way fails.
TEST(StreamWriterPages, EndsAPageAtTheFiltersEdgeLessItsMargin) {
    const std::string filler = words(700);  // 3499 bytes: the word needs about 450 more
    auto document = [&](size_t length) {
        return of({para(filler), para(std::string(length, 'x')), block(BlockKind::kPageBreak),
                   para("next")});
    };
    size_t longest = 0;
    for (size_t length = 300; length < 512; ++length) {
        if (frontend::write_stream(document(length)).pages == 2) longest = length;
    }
    ASSERT_GT(longest, 300u);
    ASSERT_LT(longest, 511u);
    const std::string word(longest, 'x');

    ft::RoundTrip fits = ft::round_trip(document(longest));
    EXPECT_TRUE(fits.violations.empty());
    EXPECT_EQ(fits.stream.pages, 2);
    EXPECT_PAGES(fits.pages, {filler + "\n" + word + "\n", "next\n"});

    ft::RoundTrip moved = ft::round_trip(document(longest + 1));
    EXPECT_TRUE(moved.violations.empty());
    EXPECT_EQ(moved.stream.pages, 3);
    EXPECT_PAGES(moved.pages, {filler + "\n", word + "x\n", "next\n"});

    // The filter's own edge, by the same stream with a longer word.
    const std::string& stream = fits.stream.bytes;
    size_t at = stream.find(word);
    ASSERT_NE(at, std::string::npos);
    auto grown = [&](int letters) {
        return std::string(stream).insert(at, static_cast<size_t>(letters), 'x');
    };
    const std::string edge = word + std::string(kOneRunMargin, 'x');
    EXPECT_PAGES(pages_of(grown(kOneRunMargin)), {filler + "\n" + edge + "\n", "next\n"});
    // One more and the page is full before the break's marker: the filter
    // closes it itself, and the marker alone makes a page of its own.
    EXPECT_PAGES(pages_of(grown(kOneRunMargin + 1)), {filler + "\n" + edge + "x\n", "", "next\n"});
}

// The same against the run list: a paragraph whose every word changes the
// attribute, on a page of 256 to 511 bytes. The writer's bound counts two
// cuts at kRunPiece bytes, which runs this short never have, and the close;
// with its slack that leaves this many runs of two bytes each to the filter.
// (Runs come two bytes at a time: a rule one byte stricter may leave the
// same runs; the test above catches that.)
constexpr int kShortRunsMargin = (frontend::kPageSlack + kRunListCloseBytes + 2 * 2) / 2;

TEST(StreamWriterPages, EndsAPageAtTheRunListsEdgeLessItsMargin) {
    Block b;
    for (int i = 0; i < 300; ++i)
        frontend::add_text(b, i == 0 ? "w" : " w", i % 2 ? frontend::kBold : 0);
    ft::RoundTrip r = ft::round_trip(of({b}));
    ASSERT_TRUE(r.violations.empty());
    ASSERT_GE(r.pages.size(), 2u);
    ASSERT_EQ(static_cast<int>(r.pages.size()), r.stream.pages);
    const inspect::Record& first = r.document.records[0];
    ASSERT_GE(first.text.size(), 256u);
    ASSERT_LT(first.text.size(), 512u);

    // More runs at the end of the first page: as many as the margin, and the
    // filter still stores the break's marker; one more, and it finds the
    // page full first.
    const std::string& stream = r.stream.bytes;
    size_t at = stream.find(tok("HNP"));
    ASSERT_NE(at, std::string::npos);
    bool bold = first.runs.back().attribute != 0;
    auto grown = [&](int runs) {
        std::string more;
        for (int i = 0; i < runs; ++i) more += ((i % 2 == 0) == bold ? kEnd : tok("BBT")) + "z";
        return std::string(stream).insert(at, more);
    };
    EXPECT_EQ(pages_of(grown(kShortRunsMargin)).size(), r.pages.size());
    EXPECT_EQ(pages_of(grown(kShortRunsMargin + 1)).size(), r.pages.size() + 1);
}

// A change of tab stops right before a page the writer ends asks the filter
// for a format line at the end of the page it ends; where the line does not
// fit there, the writer's break goes before the change, or the filter would
// close the page itself and make a page of the break's marker alone.
TEST(StreamWriterPages, EndsAPageBeforeATabStopChangeThatWouldNotFitOnIt) {
    Block stops = block(BlockKind::kTabStops);
    stops.tab_columns = {4, 8};
    const std::string after(300, 'y');
    int moved = 0;
    for (size_t n = 3850; n < 3990; ++n) {
        std::string filler = words(static_cast<int>(n / 5 + 1)).substr(0, n);
        if (filler.back() == ' ') filler.back() = 'x';
        ft::RoundTrip r = ft::round_trip(of({para(filler), stops, para(after)}));
        ASSERT_TRUE(r.violations.empty()) << n;
        ASSERT_EQ(static_cast<int>(r.pages.size()), r.stream.pages) << n;
        ASSERT_EQ(ft::body_text(r), filler + "\n" + after + "\n") << n;
        moved += r.stream.bytes.find(tok("HNP") + "\x1b\x1dNTB") != std::string::npos;
    }
    EXPECT_GT(moved, 0);
}

// Where each page break the writer wrote ends, as --split cuts there.
std::vector<size_t> page_break_ends(const std::string& stream) {
    std::vector<size_t> ends;
    const std::string page_break = tok("HNP");
    for (size_t at = stream.find(page_break); at != std::string::npos;
         at = stream.find(page_break, at + 1))
        ends.push_back(at + page_break.size());
    return ends;
}

// The page ends it reports are those of the stream as written, whether held
// or handed on in stretches, and with a break moved before a tab-stop change.
TEST(StreamWriterPages, ReportsWhereEachOfItsPagesEnds) {
    Block stops = block(BlockKind::kTabStops);
    stops.tab_columns = {4, 8};
    std::vector<Block> blocks;
    for (int i = 0; i < 600; ++i) {
        blocks.push_back(para(words(90 + i % 7)));
        if (i % 50 == 0) blocks.push_back(stops);
        if (i % 120 == 0) blocks.push_back(block(BlockKind::kPageBreak));
    }
    blocks.push_back(para(std::string(3900, 'z')));
    blocks.push_back(stops);
    blocks.push_back(para("after"));
    const SourceDocument d = of(blocks);
    for (bool handed : {false, true}) {
        SCOPED_TRACE(handed ? "handed on" : "held");
        std::string written;
        frontend::CharacterEncoder encoder;
        frontend::StreamWriter w(
            encoder, std::numeric_limits<int>::max(),
            handed ? frontend::StreamOut([&written](std::string_view b) { written += b; })
                   : frontend::StreamOut());
        frontend::send_document(d, w);
        frontend::Stream stream = w.finish();
        if (!handed) written = stream.bytes;
        ASSERT_GT(written.size(), 3 * (64u << 10));
        EXPECT_GT(stream.page_ends.size(), 10u);
        EXPECT_EQ(stream.page_ends, page_break_ends(written));
    }
}

// A soft line end before the body's first character brings a format line
// with its space, and the first character another: the writer counts both.
TEST(StreamWriterPages, CountsBothFormatLinesOfASoftLineEndThatOpensTheBody) {
    for (size_t n = 3850; n < 4000; n += 3) {
        Block first;
        frontend::add_break(first, InlineKind::kSoftBreak);
        frontend::add_text(first, words(static_cast<int>(n / 5)));
        ft::RoundTrip r = ft::round_trip(of({first, block(BlockKind::kPageBreak), para("next")}));
        ASSERT_TRUE(r.violations.empty()) << n;
        ASSERT_EQ(static_cast<int>(r.pages.size()), r.stream.pages) << n;
        EXPECT_EQ(r.pages.back(), "next\n") << n;
    }
}

TEST(StreamWriterPages, LeavesOutWhatPassesTheLastPageWithAWarning) {
    std::vector<Block> blocks;
    for (int i = 0; i < frontend::kMaxPages + 5; ++i) {
        blocks.push_back(para("page " + std::to_string(i)));
        blocks.push_back(block(BlockKind::kPageBreak));
        blocks.back().line = i + 1;
    }
    ft::RoundTrip r = ft::round_trip(of(blocks));
    EXPECT_EQ(r.status, 0);  // the filter never reaches its own limit
    EXPECT_TRUE(r.violations.empty()) << r.violations.front();
    EXPECT_EQ(static_cast<int>(r.pages.size()), frontend::kMaxPages);
    EXPECT_EQ(r.pages.back(), "page " + std::to_string(frontend::kMaxPages - 1) + "\n");
    ASSERT_EQ(r.stream.warnings.count(frontend::WarningKind::kPageLimit), 1u);
    EXPECT_EQ(frontend::describe(r.stream.warnings.list()[0]),
              "the text from line 122 on was left out: a document lists at most 122 pages");
}

// Where the page limit stops a document, the warning names the first thing
// left out truly, held against what the document kept: a line cut part way
// is said with the characters of it that are in; a line left out whole from
// its start, even when the soft line end before it carries the line above's
// number (as Markdown's do); a source without line numbers by its words.
TEST(StreamWriterPages, SaysTrulyWhereThePageLimitCutTheText) {
    const std::string limit = " was left out: a document lists at most 122 pages";
    {
        // Line 1 ends the page before; line 3 runs past the last page.
        Block first = para("before");
        first.line = 1;
        Block b;
        std::string text;
        for (int i = 0; i < 120000; ++i) text += (i == 0 ? "w" : " w") + std::to_string(i);
        frontend::add_text(b, text, 0, 3);
        b.line = 3;
        ft::RoundTrip r = ft::round_trip(of({first, block(BlockKind::kPageBreak), b}));
        ASSERT_EQ(r.stream.warnings.count(frontend::WarningKind::kPageLimit), 1u);
        std::string kept = ft::body_text(r).substr(std::string("before\n").size());
        ASSERT_LT(kept.size(), text.size());
        ASSERT_EQ(text.compare(0, kept.size(), kept), 0);
        EXPECT_EQ(frontend::describe(r.stream.warnings.list()[0]),
                  "the text after the first " + std::to_string(kept.size()) +
                      " characters of line 3" + limit);
    }
    {
        // One long word a line: the page ends only at a line's end.
        Block b;
        b.line = 1;
        auto word = [](int n) {
            return "line" + std::to_string(100000 + n) + std::string(40, 'x');
        };
        for (int n = 1; n < 16000; ++n) {
            if (n > 1) frontend::add_break(b, InlineKind::kSoftBreak, 0, n - 1);
            frontend::add_text(b, word(n), 0, n);
        }
        ft::RoundTrip r = ft::round_trip(of({b}));
        ASSERT_EQ(r.stream.warnings.count(frontend::WarningKind::kPageLimit), 1u);
        std::string body = ft::body_text(r);
        int last = 0;
        while (body.find(word(last + 1)) != std::string::npos) ++last;
        ASSERT_GT(last, 1);
        ASSERT_LT(last, 15999);
        EXPECT_EQ(frontend::describe(r.stream.warnings.list()[0]),
                  "the text from line " + std::to_string(last + 1) + " on" + limit);
    }
    {
        Block b;
        std::string text;
        for (int i = 0; i < 120000; ++i) text += (i == 0 ? "w" : " w") + std::to_string(i);
        frontend::add_text(b, text);
        ft::RoundTrip r = ft::round_trip(of({b}));
        ASSERT_EQ(r.stream.warnings.count(frontend::WarningKind::kPageLimit), 1u);
        std::string kept = ft::body_text(r);
        size_t first_out = text.find_first_not_of(' ', kept.size());
        std::string quote = text.substr(first_out, 30);
        quote.resize(quote.rfind(' '));
        EXPECT_EQ(frontend::describe(r.stream.warnings.list()[0]),
                  "the text from '" + quote + "' on" + limit);
    }
}

// ---- the shortcuts against the word-by-word path ---------------------------

// A made-up document of everything a paragraph can hold: words plain and
// styled, characters written as codes, stand-ins, spelled out, dropped or
// making no byte at all, words longer than a piece and than a page, soft and
// hard line ends, tabs, markers, indents, paragraphs cut into parts, and the
// blocks between them. Lines repeat from block to block, as a source's may.
SourceDocument made_up(uint32_t seed) {
    auto next = [&seed](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    // The last four make no byte of some character: the writer takes such
    // a paragraph word by word, so they come in one paragraph of ten.
    static const char* const kWords[] = {"word",
                                         "the",
                                         "a",
                                         "page",
                                         "caf\xC3\xA9",
                                         "\xC3\xBF",
                                         "\xE2\x80\xA6",
                                         "\xF0\x9F\x98\x80",
                                         "e\xCC\x81",
                                         "tab\tbed",
                                         "  ",
                                         "\xE4\xB8\xAD",
                                         "x\x01y",
                                         "\x01",
                                         "\xCC\x81",
                                         "\x7F"};
    constexpr AttributeSet kSets[] = {0,
                                      0,
                                      0,
                                      frontend::kBold,
                                      frontend::kUnderline,
                                      frontend::kBold | frontend::kUnderline,
                                      frontend::kSuperscript};
    SourceDocument d;
    if (next(4) == 0) {
        d.layout.left_margin = 1;
        d.layout.right_margin = 30;
    }
    int blocks = 20 + static_cast<int>(next(100));
    for (int k = 0; k < blocks; ++k) {
        uint32_t kind = next(20);
        if (kind < 3) {
            static constexpr BlockKind kOthers[] = {BlockKind::kBlankLine, BlockKind::kPageBreak,
                                                    BlockKind::kTabStops};
            Block b = block(kOthers[kind]);
            b.tab_columns = {4 + static_cast<int>(next(20))};
            b.line = k / 3;
            d.blocks.push_back(b);
            continue;
        }
        Block b;
        b.line = k / 3;
        b.indent = static_cast<int>(next(3));
        if (next(5) == 0) b.marker = next(2) ? "*" : "12.";
        b.continues = next(8) == 0;
        size_t words = std::size(kWords) - (next(10) == 0 ? 0 : 4);
        int inlines = 1 + static_cast<int>(next(kind <= 4 ? 400 : 40));
        for (int i = 0; i < inlines; ++i) {
            int line = b.line + (next(4) == 0 ? 1 : 0);
            AttributeSet a = kSets[next(std::size(kSets))];
            uint32_t what = next(30);
            if (what == 0) {
                frontend::add_break(b, InlineKind::kSoftBreak, a, line);
            } else if (what == 1) {
                frontend::add_break(b, InlineKind::kLineBreak, a, line);
            } else if (what == 2) {
                frontend::add_text(b, std::string(300 + next(5000), 'z'), a, line);
            } else {
                std::string text;
                for (uint32_t w = kind == 4 ? 1 : 1 + next(12); w > 0; --w)
                    text += std::string(kWords[next(words)]) + " ";
                frontend::add_text(b, text, a, line);
            }
        }
        d.blocks.push_back(b);
    }
    return d;
}

frontend::Stream written(const SourceDocument& d, int max_pages, bool word_by_word) {
    // What it finds of a character is the same each time: one for all.
    static frontend::CharacterEncoder encoder;
    frontend::StreamWriter w(encoder, max_pages);
    if (word_by_word) w.word_by_word();
    frontend::send_document(d, w);
    return w.finish();
}

// What the writer does without holding each word against the page (a
// paragraph that fits written whole, the rest of one that fits written
// without a look at each word) it does exactly as the word-by-word path
// would: the same stream, pages, page ends and warnings, down to where the
// page limit cut the text.
TEST(StreamWriterPages, WritesWhatFitsAsWordByWordWould) {
    for (uint32_t seed = 1; seed <= 30; ++seed) {
        const SourceDocument d = made_up(seed);
        for (int max_pages : {1, 2, 3, 5, std::numeric_limits<int>::max()}) {
            SCOPED_TRACE("seed " + std::to_string(seed) + ", pages " + std::to_string(max_pages));
            frontend::Stream fast = written(d, max_pages, false);
            frontend::Stream slow = written(d, max_pages, true);
            ASSERT_EQ(fast.bytes, slow.bytes);
            EXPECT_EQ(fast.pages, slow.pages);
            EXPECT_EQ(fast.page_ends, slow.page_ends);
            ASSERT_EQ(fast.warnings.list().size(), slow.warnings.list().size());
            for (size_t i = 0; i < fast.warnings.list().size(); ++i) {
                const frontend::Warning& f = fast.warnings.list()[i];
                const frontend::Warning& w = slow.warnings.list()[i];
                EXPECT_EQ(frontend::describe(f), frontend::describe(w));
                EXPECT_EQ(f.first_column, w.first_column);
            }
        }
    }
}

// A word longer than a page goes on a page of its own and is cut where the
// page is full, at the end of one of the pieces of kMaxWordPiece (512)
// document bytes it is kept in, wherever characters written as codes stand
// in it.
TEST(StreamWriterPages, CutsAWordLongerThanAPageAtAPieceEnd) {
    auto characters = [](const std::string& utf8) {
        size_t n = 0;
        for (unsigned char c : utf8) n += (c & 0xC0) != 0x80;
        return n;
    };
    for (size_t code_at : {0, 300, 511, 512, 700}) {
        std::string giant = std::string(code_at, 'x') + "\xC3\xA9" + std::string(6000, 'x');
        ft::RoundTrip r = ft::round_trip(of({para("short"), para(giant)}));
        ASSERT_TRUE(r.violations.empty()) << code_at;
        ASSERT_EQ(r.pages.size(), 3u) << code_at;
        EXPECT_EQ(r.pages[0], "short\n") << code_at;
        EXPECT_GT(characters(r.pages[1]), 2000u) << code_at;
        EXPECT_EQ(characters(r.pages[1]) % 512, 0u) << code_at;
        EXPECT_EQ(ft::body_text(r), "short\n" + giant + "\n") << code_at;
    }
}

TEST(StreamWriterRunningText, CutsALongHeaderAtAWordWithAWarning) {
    SourceDocument d = of({para("x")});
    d.header = words(400);  // 1999 bytes
    d.footer = "Foot";
    ft::RoundTrip r = ft::round_trip(d);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.violations.empty()) << r.violations.front();
    EXPECT_EQ(r.footer, "Foot");
    // 1048 bytes less the 75 of the format line hold 194 words and a space.
    EXPECT_EQ(r.header, words(194) + " ");
    EXPECT_EQ(r.stream.warnings.count(frontend::WarningKind::kRunningTextCut), 1u);
}

// At the edge of the record: 1048 bytes with the 75 of the format line are
// kept whole and unwarned; one byte more is cut at its last word, with a
// warning, and the filter never has to drop a byte the stream sent.
TEST(StreamWriterRunningText, KeepsAHeaderOfExactlyTheRecordsSizeWhole) {
    struct Case {
        std::string header;
        std::string kept;
        size_t warnings;
    };
    const Case cases[] = {
        {words(194) + " abc", words(194) + " abc", 0},  // 973 bytes
        {words(194) + " abcd", words(194) + " ", 1},    // 974 bytes
    };
    for (const Case& c : cases) {
        SourceDocument d = of({para("x")});
        d.header = c.header;
        ft::RoundTrip r = ft::round_trip(d);
        EXPECT_EQ(r.status, 0) << c.header.size();
        EXPECT_TRUE(r.violations.empty()) << r.violations.front();
        EXPECT_EQ(r.header, c.kept) << c.header.size();
        EXPECT_EQ(r.stream.warnings.count(frontend::WarningKind::kRunningTextCut), c.warnings)
            << c.header.size();
    }
}

}  // namespace
