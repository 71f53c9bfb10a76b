// Margins, pitch and tab stops: the layout settings they leave and the format
// lines that carry them into the document.
#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "state/status.h"
#include "token_run.h"

namespace {

using inspect::RecordKind;
using qt::tok;
using qt::TokenRun;

// Text first, so that the document's opening format line is out of the way
// and a new request shows in format_line_pending.
constexpr const char* kAfterText = "a";

// The third parameter is the left margin and the fourth the right one. format_line_requested is 1
// where the width is expected to change from the default 75.
struct MarginCase {
    std::vector<std::string> params;
    int16_t left_margin;
    int16_t line_width;
    int16_t format_line_requested;
};

std::string margins(const std::vector<std::string>& params) {
    std::string t = "\x1b\x1dRSM";
    for (const std::string& p : params) t += p + "\x1f";
    return t + "\x1e";
}

// The width is right - left + 1, held between 5 and 158. Margins 10 and 69 give 60; 50 and 10 give
// -39, raised to 5; 1 and 200 give 200, cut to 158. With no parameters both margins read as -1, so
// the width of 1 becomes 5. Margins 5 and 79 give 75 again, so no format line is asked for
// although the left margin moved. A fifth parameter changes nothing.
TEST(Margins, SetTheLeftMarginAndAWidthWithinBounds) {
    const MarginCase cases[] = {
        {{"0", "0", "10", "69"}, 10, 60, 1},
        {{"0", "0", "1", "75"}, 1, 75, 0},   // the width of the default line
        {{"0", "0", "5", "79"}, 5, 75, 0},   // the margin moves, the width stays
        {{"0", "0", "50", "10"}, 50, 5, 1},  // right of the left margin
        {{"0", "0", "1", "200"}, 1, 158, 1},
        {{"0", "0", "1", "158"}, 1, 158, 1},
        {{"0", "0", "1", "5"}, 1, 5, 1},
        {{"0", "0", "3", "6"}, 3, 5, 1},
        {{}, -1, 5, 1},  // absent parameters read as -1
        {{"0", "0", "10", "69", "77"}, 10, 60, 1},
    };
    for (const MarginCase& c : cases) {
        std::string input = kAfterText + margins(c.params);
        SCOPED_TRACE(input);
        // A new run for each case, so every row starts from the default width of 75 and none
        // inherits the margins of the row before.
        TokenRun r(input);
        ASSERT_EQ(r.run(), 0);
        EXPECT_EQ(r.s.layout.left_margin, c.left_margin);
        EXPECT_EQ(r.s.writer.line_width, c.line_width);
        EXPECT_EQ(r.s.writer.format_line_pending, c.format_line_requested);
    }
}

TEST(Margins, ANewWidthShowsInTheNextFormatLine) {
    TokenRun r("a" + margins({"0", "0", "10", "69"}) + "b");
    ASSERT_EQ(r.run(), 0);
    inspect::Document doc = r.finish();
    EXPECT_EQ(inspect::check_document(r.document_bytes()), std::vector<std::string>{});
    ASSERT_FALSE(doc.records.empty());
    const auto& lines = doc.records[0].format_lines;
    // The first line was written with "a", before the margins changed; the second comes ahead of
    // "b" with 69 - 10 + 1 = 60.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].width, 75u);
    EXPECT_EQ(lines[1].width, 60u);
}

TEST(Margins, AMovedMarginShiftsTheTabMarksOfTheNextFormatLine) {
    // A stop at position 10; the margin moves from 1 to 5 without a new width,
    // so only the format line of the next page shows it.
    TokenRun r(tok("NTB", {"00", "20"}) + "a" + margins({"0", "0", "5", "79"}) + "b" + tok("SNP") +
               "c");
    ASSERT_EQ(r.run(), 0);
    inspect::Document doc = r.finish();
    EXPECT_EQ(inspect::check_document(r.document_bytes()), std::vector<std::string>{});
    ASSERT_GE(doc.records.size(), 2u);
    ASSERT_EQ(doc.records[0].format_lines.size(), 1u);
    // NTB comes before any text, so the page's opening line already carries the stop: 10 less the
    // margin of 1.
    EXPECT_EQ(doc.records[0].format_lines[0].tab_stops, std::vector<size_t>{9});
    ASSERT_EQ(doc.records[1].format_lines.size(), 1u);
    // The same stop, now less the margin of 5. The stop itself did not move; only its mark in the
    // format line did.
    EXPECT_EQ(doc.records[1].format_lines[0].tab_stops, std::vector<size_t>{5});
}

struct PitchCase {
    std::vector<std::string_view> params;
    uint8_t pitch_code;
};

// A third parameter from 30 to 90, both ends included, gives 'Q' whatever the selector; at 12, 29
// or 91 the selector decides. A selector that is missing or outside the listed ones, such as 9,
// gives '1'. 40000 does not fit 16 bits and becomes 40000 - 65536 = -25536, which also ends at
// '1'.
TEST(Pitch, TheSelectorOrAnOverridingSizeChoosesThePitchCharacter) {
    const PitchCase cases[] = {
        {{"0", "0"}, 'Q'},
        {{"0", "1"}, 'H'},
        {{"0", "2"}, '1'},
        {{"0", "3"}, 'W'},
        {{"0", "4"}, '2'},
        {{"0", "5"}, '2'},
        {{"0", "6"}, '3'},
        {{"0", "7"}, '1'},
        {{"0", "9", "12"}, '1'},
        {{"0", "4", "12"}, '2'},
        {{"0", "4", "60"}, 'Q'},
        {{"0", "4", "30"}, 'Q'},
        {{"0", "4", "90"}, 'Q'},
        {{"0", "4", "29"}, '2'},
        {{"0", "4", "91"}, '2'},
        {{"0", "3", "45"}, 'Q'},
        {{}, '1'},
        {{"0"}, '1'},
        {{"0", "40000"}, '1'},  // wraps negative
    };
    for (const PitchCase& c : cases) {
        std::string t = "\x1b\x1dRSP";
        for (std::string_view p : c.params) t += std::string(p) + "\x1f";
        t += "\x1e";
        SCOPED_TRACE(t);
        TokenRun r(kAfterText + t);
        ASSERT_EQ(r.run(), 0);
        EXPECT_EQ(r.s.writer.pitch_code, c.pitch_code);
        // Unlike the margins, a pitch token asks for a format line even when it names the pitch
        // already in force, as selector 2 does here.
        EXPECT_EQ(r.s.writer.format_line_pending, 1);  // also when the pitch stays
    }
}

TEST(Pitch, ShowsInTheNextFormatLine) {
    TokenRun r("a" + tok("RSP", {"0", "3"}) + "b");
    ASSERT_EQ(r.run(), 0);
    inspect::Document doc = r.finish();
    ASSERT_FALSE(doc.records.empty());
    const auto& lines = doc.records[0].format_lines;
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].pitch, '1');
    EXPECT_EQ(lines[1].pitch, 'W');
}

std::vector<std::string_view> repeat(std::string_view value, int n) {
    return std::vector<std::string_view>(static_cast<size_t>(n), value);
}

// Takes a list of any length, which the bitmaps of up to 33 values need; tok wants its parameters
// spelled out at the call.
std::string tab_token(std::string_view name, const std::vector<std::string_view>& params) {
    std::string t = "\x1b\x1d" + std::string(name);
    for (std::string_view p : params) t += std::string(p) + "\x1f";
    return t + "\x1e";
}

// The second argument is a count, not an end: range(7, 32, 8) is 7, 15 and so on to 7 + 31 * 8 =
// 255.
std::vector<int16_t> range(int16_t first, int16_t count, int16_t step = 1) {
    std::vector<int16_t> v(static_cast<size_t>(count));
    for (int16_t i = 0; i < count; ++i) v[static_cast<size_t>(i)] = first + i * step;
    return v;
}

// Entries of the array past tab_count are left out, so leftovers of an earlier, longer list can't
// fail a comparison.
std::vector<int16_t> stops_of(const ConversionState& s) {
    return std::vector<int16_t>(s.layout.tab_positions,
                                s.layout.tab_positions + s.layout.tab_count);
}

struct TabCase {
    const char* what;
    std::string input;
    std::vector<int16_t> stops;
};

// Each bitmap byte covers eight positions, top bit first: bit 80 of byte k is position 8k and bit
// 01 is 8k + 7. So 81 gives 0 and 7, while 00, 40, 08 gives 8 + 1 = 9 and 16 + 4 = 20. NTB's
// bitmap starts at its first value, STB's after 20 others, so the same 40 as STB's 21st value is
// position 1.
TEST(TabStops, BitmapsChainsAndTheirLimits) {
    std::vector<std::string_view> short_form = repeat("0", 20);
    std::vector<std::string_view> short_with_stop = short_form;
    short_with_stop.push_back("40");
    std::vector<std::string_view> short_full = short_form;
    // 21 bitmap values, one more than the short form reads: 20 bytes of eight stops make the 160
    // expected, not 168.
    for (std::string_view v : repeat("FF", 21)) short_full.push_back(v);
    // Sets positions 0 to 7, so a later token that clears or replaces stops has something to
    // remove. In the cases, an "x" after it ends the chain and the next tab token is read on its
    // own; without the "x" the two are chained.
    const std::string all_set = tab_token("NTB", {"FF"});

    // In a chain, the B of the second token's name joins its first value: 1 becomes B1, binary
    // 10110001, hence stops 0, 2, 3 and 7. With 81 the value is B81, whose low byte is still 81.
    // In a chained STB the B lands in the 20 values before the bitmap and does no harm. 32 bytes
    // of FF hold 256 stops, of which the first 249, positions 0 to 248, are kept.
    const TabCase cases[] = {
        {"first byte 81", tab_token("NTB", {"81", "00", "00"}), {0, 7}},
        {"stops in later bytes", tab_token("NTB", {"00", "40", "08"}), {9, 20}},
        {"bits above the low byte play no part", tab_token("NTB", {"181"}), {0, 7}},
        {"more than 249 stops keep the first 249", tab_token("NTB", repeat("FF", 32)),
         range(0, 249)},
        {"the long form reads 32 bytes", tab_token("NTB", repeat("01", 33)), range(7, 32, 8)},
        {"no parameters clear every stop", all_set + "x" + tab_token("NTB", {}), {}},
        {"short form with 20 values clears every stop",
         all_set + "x" + tab_token("STB", short_form),
         {}},
        {"short form with fewer values", all_set + "x" + tab_token("STB", repeat("7", 5)), {}},
        {"short form bitmap after 20 values", tab_token("STB", short_with_stop), {1}},
        {"the short form reads 20 bytes", tab_token("STB", short_full), range(0, 160)},
        // Chained tokens are read from their ESC: of the letters N T B only B is
        // a hex digit, and it leads the first bitmap value (0xB81 here).
        {"the second of two replaces the first", all_set + tab_token("NTB", {"81"}), {0, 7}},
        {"a chained token's B counts as a digit", all_set + tab_token("NTB", {"1"}), {0, 2, 3, 7}},
        {"a chained short form", all_set + tab_token("STB", short_with_stop), {1}},
        {"TBT inside a chain leaves no trace",
         tab_token("NTB", {"80"}) + tok("TBT", {"2", "1F", "2E"}) + tab_token("NTB", {"40"}),
         {1}},
        {"TBT right after the only tab token",
         tab_token("NTB", {"80"}) + tok("TBT", {"2", "1F"}) + tok("TBT", {"1"}),
         {0}},
    };
    for (const TabCase& c : cases) {
        SCOPED_TRACE(c.what);
        TokenRun r(c.input);
        ASSERT_EQ(r.run(), 0);
        EXPECT_EQ(stops_of(r.s), c.stops);
    }
}

TEST(TabStops, TBTInsideAChainIsConsumedWithItsParameters) {
    TokenRun r(tab_token("NTB", {"80"}) + tok("TBT", {"2", "1F", "2E"}) + "x" + tok("TBT", {"3"}) +
               "y");
    ASSERT_EQ(r.run(), 0);
    // Had the bytes of the TBT between NTB and "x" been read as loose input, the status would show
    // it.
    EXPECT_EQ(r.s.pending_status, kOk) << "no byte was stray";
    inspect::Document doc = r.finish();
    // The second TBT is not in a chain: an unlisted token, consumed unreported.
    EXPECT_EQ(qt::plain_text(doc, RecordKind::kBodyPage), "xy");
}

TEST(TabStops, AppearInTheNextFormatLineMinusTheLeftMargin) {
    TokenRun r("a" + tab_token("NTB", {"00", "40", "08"}) + "b");
    ASSERT_EQ(r.run(), 0);
    // Writing "b" has already used up the request, so nothing is pending by the end of the run.
    EXPECT_EQ(r.s.writer.format_line_pending, 0);
    inspect::Document doc = r.finish();
    EXPECT_EQ(inspect::check_document(r.document_bytes()), std::vector<std::string>{});
    ASSERT_FALSE(doc.records.empty());
    const auto& lines = doc.records[0].format_lines;
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].tab_stops, std::vector<size_t>{});
    // Positions 9 and 20, each less the default left margin of 1.
    EXPECT_EQ(lines[1].tab_stops, (std::vector<size_t>{8, 19}));
}

TEST(TabStops, AChainRequestsOneFormatLine) {
    TokenRun r("a" + tab_token("NTB", {"80"}) + tab_token("STB", repeat("0", 21)) + "b");
    ASSERT_EQ(r.run(), 0);
    inspect::Document doc = r.finish();
    ASSERT_FALSE(doc.records.empty());
    // One line opens the page with "a" and one follows for the whole chain; a request served per
    // token would make three.
    EXPECT_EQ(doc.records[0].format_lines.size(), 2u);
    EXPECT_EQ(inspect::record_plain_text(doc.records[0]), "ab");
}

}  // namespace
