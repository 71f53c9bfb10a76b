// Characters, format lines and attribute runs, seen in the finished document.
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "support/document_fixture.h"
#include "wangpc/emit.h"
#include "wangpc/format_line.h"

namespace {

using qt::Bytes;
using qt::cat;
using qt::default_format_line;
using qt::rep;
using qt::WriterSession;

// One attribute run: a value and the number of consecutive bytes it covers. The defaulted
// comparison lets whole run lists be compared with EXPECT_EQ.
struct AttrRun {
    uint8_t attribute;
    uint16_t length;
    bool operator==(const AttrRun&) const = default;
};
// GoogleTest prints a mismatch through this operator. The cast to int matters because a uint8_t
// would be streamed as a raw character.
std::ostream& operator<<(std::ostream& o, const AttrRun& r) {
    return o << "{" << int{r.attribute} << ", " << r.length << "}";
}

// A record of the finished document: its text up to the marker and its runs,
// the marker counted into the last one.
struct Seen {
    Bytes text;
    std::vector<AttrRun> runs;
    bool found = false;
};
// Finishes the document, so a test that checks the writer state left by its calls does so before
// coming here. It copies the first record of the wanted kind, and for body pages only page 1
// counts.
Seen record_of(WriterSession& w, inspect::RecordKind kind) {
    Bytes doc = w.finish();
    // A fatal ASSERT cannot be used in a function that returns a value, so a malformed document is
    // reported here and parsing still goes ahead.
    EXPECT_TRUE(qt::WellFormed(doc));
    inspect::Document d = qt::parse(doc);
    for (const inspect::Record& r : d.records) {
        if (r.kind != kind || (kind == inspect::RecordKind::kBodyPage && r.page != 1)) continue;
        Seen seen{r.text, {}, true};
        for (const inspect::RunEntry& e : r.runs) seen.runs.push_back({e.attribute, e.length});
        return seen;
    }
    // With no matching record the text and runs are empty, so the caller's comparisons fail
    // instead of reading a record that isn't there.
    return {};
}
Seen first_page(WriterSession& w) {
    return record_of(w, inspect::RecordKind::kBodyPage);
}

TEST(EmitChar, FirstBodyCharacterFollowsTheDefaultFormatLineInOneRun) {
    WriterSession w;
    w.text("H");
    EXPECT_EQ(w.state().writer.last_emitted_char, 'H');
    Seen page = first_page(w);
    EXPECT_EQ(page.text, cat({default_format_line(), "H"}));
    EXPECT_EQ(page.runs, (std::vector<AttrRun>{{0, 77}}));  // line, "H" and the marker
}

TEST(EmitChar, AttributeChangeTakesEffectAtTheNextCharacter) {
    WriterSession w;
    w.text("a").attribute(1).text("bc");
    EXPECT_FALSE(w.state().writer.attr_pending);
    // The 75-byte format line and "a" make 76 bytes under 0; "bc" and the marker make 3 under 1.
    EXPECT_EQ(first_page(w).runs, (std::vector<AttrRun>{{0, 76}, {1, 3}}));
}

TEST(EmitChar, AttributeValuesAddUpWhileAChangeIsPending) {
    WriterSession w;
    w.text("a").attribute(1).attribute(2).text("b");
    // 1 + 2 gives 3, and that run covers "b" and the marker. No empty run is left behind for the
    // intermediate value 1.
    EXPECT_EQ(first_page(w).runs, (std::vector<AttrRun>{{0, 76}, {3, 2}}));
}

TEST(EmitChar, PendingAttributeChangeStartsItsRunAtTheCharacterNotTheFormatLine) {
    // In a fresh run list the format line opens a first run with the current
    // value; the pending change still starts a run of its own at the character.
    WriterSession w;
    w.attribute(2).text("a");
    // Both runs hold 2 and are still not merged: 75 bytes of format line, then "a" and the marker.
    EXPECT_EQ(first_page(w).runs, (std::vector<AttrRun>{{2, 75}, {2, 2}}));
}

TEST(EmitChar, RunOf300BytesIsCutAt256) {
    WriterSession w;
    // 75 bytes of format line and 225 letters make 300. The marker brings the total to 301, which
    // splits into 256 + 45.
    w.text(std::string(300 - 75, 'z'));
    EXPECT_EQ(first_page(w).runs, (std::vector<AttrRun>{{0, 256}, {0, 45}}));
}

TEST(EmitChar, BothRunningTextFlagsFeedRunningText2) {
    WriterSession w;
    // The first running text is not ended before the second starts, so both flags are set when "Q"
    // arrives.
    w.start_running_text(1).start_running_text(2).text("Q");
    EXPECT_EQ(w.state().writer.text_cursor, 0);  // nothing reached the body
    Seen text2 = record_of(w, inspect::RecordKind::kRunningText2);
    EXPECT_EQ(text2.text, cat({default_format_line(), "Q"}));
    EXPECT_EQ(text2.runs, (std::vector<AttrRun>{{0, 77}}));
}

TEST(EmitChar, RunningText1CollectsFormatLineAndText) {
    WriterSession w;
    w.start_running_text(1).text("T");
    EXPECT_EQ(w.state().writer.text_cursor, 0);  // nothing reached the body
    Seen text1 = record_of(w, inspect::RecordKind::kRunningText1);
    EXPECT_EQ(text1.text, cat({default_format_line(), "T"}));
    EXPECT_EQ(text1.runs, (std::vector<AttrRun>{{0, 77}}));
}

TEST(EmitChar, FormatLineTakesTheSettingsInForceWhenEmitted) {
    WriterSession w;
    ConversionState& s = w.state();
    // Set before the first character, because that character brings the format line out. Width 10
    // gives two lead bytes, seven 0x20 and the closing 0x83; "a" and the marker then make a run of
    // 12.
    s.writer.line_width = 10;
    s.writer.pitch_code = 0x32;
    w.text("a");
    Seen page = first_page(w);
    EXPECT_EQ(page.text, cat({{0x86, 0x32}, rep(7, 0x20), {0x83}, "a"}));
    EXPECT_EQ(page.runs, (std::vector<AttrRun>{{0, 12}}));
}

TEST(EmitMainChar, GoesIntoTheBodyWithoutAFormatLine) {
    WriterSession w;
    w.main_char('<');
    EXPECT_EQ(w.state().writer.format_line_pending, 1);  // still owed to the first character
    Seen page = first_page(w);
    EXPECT_EQ(page.text, Bytes{'<'});
    EXPECT_EQ(page.runs, (std::vector<AttrRun>{{0, 2}}));
}

struct FormatLineCase {
    const char* name;
    int16_t line_width;
    int16_t left_margin;
    std::vector<int16_t> stops;
    std::vector<int> marked;  // indices that hold 0x82
};

// A stop lands at index stop - left_margin, so stop 20 with margin 5 marks index 15. At width 20
// the 0x83 sits at index 19: stop 19 marks 18, while stop 20 hits the 0x83 and ends the loop,
// leaving the later stop 5 unmarked.
const FormatLineCase format_line_cases[] = {
    {"no stops", 75, 1, {}, {}},
    {"stop before index 3 is skipped", 75, 1, {2, 10, 200}, {9}},
    {"margin shifts the stops", 75, 5, {8, 9, 20}, {3, 4, 15}},
    {"last index before 0x83 is marked", 20, 1, {19}, {18}},
    {"stop at the 0x83 ends the marking", 20, 1, {20, 5}, {}},
    {"unsorted stops are marked in stored order", 75, 1, {30, 10}, {29, 9}},
    {"narrowest line", 5, 1, {4, 5}, {3}},
};

TEST(BuildFormatLine, MarksTabStops) {
    for (const FormatLineCase& c : format_line_cases) {
        WriterSession w;
        ConversionState& s = w.state();
        s.writer.line_width = c.line_width;
        s.layout.left_margin = c.left_margin;
        s.layout.tab_count = static_cast<int16_t>(c.stops.size());
        for (size_t k = 0; k < c.stops.size(); ++k) s.layout.tab_positions[k] = c.stops[k];
        // Cleared first so that the check after the call proves build_format_line sets it.
        s.writer.format_line_pending = 0;
        build_format_line(s);
        EXPECT_EQ(s.writer.format_line_pending, 1) << c.name;
        Bytes expected = cat({{0x86, 0x31}, rep(c.line_width - 3, 0x20), {0x83, 0x00}});
        for (int i : c.marked) expected[i] = 0x82;
        // The range is one byte longer than the line, so the terminating NUL is compared too.
        EXPECT_EQ(Bytes(s.writer.format_line, s.writer.format_line + c.line_width + 1), expected)
            << c.name;
        EXPECT_EQ(format_line_length(s), c.line_width) << c.name;
    }
}

TEST(BuildFormatLine, ShorterLineAfterALongerOneEndsAtItsOwnNul) {
    WriterSession w;
    ConversionState& s = w.state();
    s.writer.line_width = 100;
    build_format_line(s);
    // The buffer still holds the 100-byte line, so the length comes out as 8 only if a new NUL is
    // written at index 8, right after the 0x83.
    s.writer.line_width = 8;
    build_format_line(s);
    EXPECT_EQ(format_line_length(s), 8);
    EXPECT_EQ(s.writer.format_line[7], 0x83);
}

TEST(PageBreak, BeforeAnyBodyByteClosesNothingButStillAsksForAFormatLine) {
    WriterSession w;
    w.page_break().text("a");
    Bytes doc = w.finish();
    inspect::Document d = qt::parse(doc);
    // Fatal on purpose, since the lines below index into the records.
    ASSERT_EQ(d.records.size(), 1u);
    EXPECT_EQ(d.records[0].text, cat({default_format_line(), "a"}));
    EXPECT_TRUE(qt::WellFormed(doc));
}

TEST(PageBreak, WhileOnlyRunningTextWasCollectedEmitsNoMarker) {
    WriterSession w;
    // The break falls while "h" is being collected, with the body still empty. It adds no page,
    // and "b" later opens the body with a format line of its own.
    w.start_running_text(1).text("h").page_break().end_running_text().text("b");
    Bytes doc = w.finish();
    inspect::Document d = qt::parse(doc);
    ASSERT_EQ(d.records.size(), 2u);
    EXPECT_EQ(d.records[0].text, cat({default_format_line(), "b"}));
    EXPECT_EQ(d.records[1].text, cat({default_format_line(), "h"}));
    EXPECT_TRUE(qt::WellFormed(doc));
}

TEST(PageBreak, TwoInARowMakeAPageOfAFormatLineAndItsMarker) {
    WriterSession w;
    w.text("a").page_break().page_break().text("b");
    Bytes doc = w.finish();
    inspect::Document d = qt::parse(doc);
    ASSERT_EQ(d.records.size(), 3u);
    // Compares bytes rather than text, so the marker and the run data after it are checked as
    // well.
    EXPECT_EQ(d.records[1].bytes,
              cat({default_format_line(), {0x1F, 0xFF, 0x4B, 0x00, 0x00, 0xFF}}));
    EXPECT_EQ(d.records[2].text, cat({default_format_line(), "b"}));
    EXPECT_TRUE(qt::WellFormed(doc));
}

TEST(PageBreak, PendingAttributeAppliesToTheMarkerAndTheNextPageStartsPlain) {
    WriterSession w;
    // The change is still pending at the break because no character followed it. The marker takes
    // it up as a run of its own, and "b" starts again from 0.
    w.text("a").attribute(6).page_break().text("b");
    Bytes doc = w.finish();
    inspect::Document d = qt::parse(doc);
    ASSERT_EQ(d.records.size(), 2u);
    ASSERT_EQ(d.records[0].runs.size(), 2u);
    EXPECT_EQ(d.records[0].runs[1].attribute, 6);
    EXPECT_EQ(d.records[0].runs[1].length, 1);  // the 0x1F alone
    ASSERT_EQ(d.records[1].runs.size(), 1u);
    EXPECT_EQ(d.records[1].runs[0].attribute, 0);
    EXPECT_TRUE(qt::WellFormed(doc));
}

}  // namespace
