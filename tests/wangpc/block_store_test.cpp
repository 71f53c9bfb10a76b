// Blocks, page closes and the finish: the cases the file format depends on.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "platform/platform.h"
#include "support/document_fixture.h"
#include "wangpc/document.h"
#include "wangpc/emit.h"
#include "wangpc/format_line.h"

namespace {

using qt::block;
using qt::Bytes;
using qt::cat;
using qt::default_format_line;
using qt::header_block;
using qt::WriterSession;

// The alphabet repeats every 26 bytes, so a lost or shifted byte shows up in a comparison, which a
// row of equal letters would hide.
std::string letters(size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s += static_cast<char>('a' + i % 26);
    return s;
}

// The record text with its format lines taken out.
Bytes without_format_lines(const inspect::Record& r) {
    Bytes out;
    auto line = r.format_lines.begin();
    for (size_t i = 0; i < r.text.size(); ++i) {
        // Jumps to the last byte of the line, and the loop's own step moves past it: for a line of
        // 75 bytes at offset 0, i becomes 74 and then 75. The format lines must be in ascending
        // order of offset.
        if (line != r.format_lines.end() && line->offset == i && line->width > 0) {
            i += line->width - 1;
            ++line;
            continue;
        }
        out.push_back(r.text[i]);
    }
    return out;
}

// Pages until the page index is full, as the driver would stop there; the
// 123rd page is open and holds its format line and "p".
void fill_page_index(WriterSession& w) {
    while (w.state().writer.page_index_count < kLastPageWord) w.page_break().text("p");
}

// ---- fault mended: a record ending on a 256-byte cut ----------------------

TEST(RecordClose, CountEndingOnA256ByteCutStoresNoLengthForAnEmptyRun) {
    // 75 + 436 + the marker are 512 bytes: two full pieces and nothing open.
    std::string body = letters(436);
    // A run is an attribute and its length less one, so a piece of 256 bytes is stored as 0xFF.
    // The list lies at the end of the block and reads backwards from its last byte. An open run of
    // nothing must not be closed with a length: 0 less one is 0xFF again and would read as 256
    // bytes that do not exist.
    WriterSession w;
    Bytes doc = w.text(body).finish();
    Bytes expected = cat({
        header_block({1, 0, 0, 0, 0, 1}, {0xFE}),
        block(cat({default_format_line(),
                   body,
                   {0x1F},
                   {0xFF, 0xFF, 0x00, 0xFF, 0x00, 0x00, 0xFF}})),  // (0,FF) (0,FF), end
    });
    EXPECT_TRUE(qt::SameDocument(expected, doc));
    EXPECT_TRUE(qt::WellFormed(doc));
}

TEST(RecordClose, RunningTextEndingOnACutIsClosedTheSameWay) {
    // Running text 1: 75 + 436 collected, the finish's marker makes 512.
    WriterSession w;
    // Nothing is written to the body here, yet it still makes the first record, so the running
    // text is the second.
    Bytes doc = w.start_running_text(1).text(letters(436)).end_running_text().finish();
    EXPECT_TRUE(qt::WellFormed(doc));
    inspect::Document d = qt::parse(doc);
    ASSERT_EQ(d.records.size(), 2u);
    // The parsed list is in reading order, the reverse of how the bytes lie in the block: two runs
    // of attribute 0, each with length byte 0xFF.
    EXPECT_EQ(d.records[1].run_list, (Bytes{0xFF, 0x00, 0x00, 0xFF, 0x00, 0xFF, 0xFF}));
}

// ---- settled: an attribute change while the open run is empty -------------

TEST(AttributeRuns, ChangeBeforeAnythingCountedStoresNoEmptyRun) {
    // main_char() puts its byte into the body without a format line before it, so the attribute
    // change meets a body that holds nothing at all. The single run covers the < and the marker,
    // and its length of 2 is stored as 1.
    WriterSession w;
    Bytes doc = w.attribute(1).main_char('<').finish();
    Bytes expected = cat({
        header_block({1, 0, 0, 0, 0, 1}, {0xFE}),
        block({'<', 0x1F, 0xFF, 0x01, 0x01, 0x00, 0xFF}),  // one run: attribute 1, 2 bytes
    });
    EXPECT_TRUE(qt::SameDocument(expected, doc));
    EXPECT_TRUE(qt::WellFormed(doc));
}

// The cut closes the first run at 256 bytes, 75 of format line and 181 letters. The change must
// then open the next run directly, giving attribute 1 with the b and the marker.
TEST(AttributeRuns, ChangeRightAfterA256ByteCutStoresNoEmptyRun) {
    WriterSession w;
    w.text(letters(256 - 75));  // the open run is cut: nothing open
    ASSERT_EQ(w.state().writer.body.count, 0);
    Bytes doc = w.attribute(1).text("b").finish();
    inspect::Document d = qt::parse(doc);
    ASSERT_EQ(d.records.size(), 1u);
    EXPECT_EQ(d.records[0].run_list, (Bytes{0xFF, 0x00, 0x00, 0xFF, 0x01, 0x01, 0xFF}));
    EXPECT_TRUE(qt::WellFormed(doc));
}

// The same cut in a running text, which keeps its own run list. The list is looked at while the
// second run is still open.
TEST(AttributeRuns, ChangeAfterACutInRunningTextStoresNoEmptyRun) {
    WriterSession w;
    w.start_running_text(1).text(letters(256 - 75));
    ASSERT_EQ(w.state().running[0].runs.count, 0);
    w.attribute(1).text("b");
    const ConversionState& s = w.state();
    // In the buffer the list runs forwards. An open run has its attribute there already and gets
    // its length when it closes, so the bytes end in a lone 0x01.
    EXPECT_EQ(Bytes(s.running[0].runs.bytes, s.running[0].runs.bytes + s.running[0].runs.end),
              (Bytes{0x00, 0xFF, 0x01}));
    EXPECT_TRUE(qt::WellFormed(w.finish()));
}

// ---- settled: a format line is never split by a page close ---------------

// Fills the first page into its fourth block until fewer than `room` bytes
// are left before the threshold.
void fill_to_threshold(WriterSession& w, int room) {
    // Adds one letter at a time so that it stops right at the wanted distance. The stage is tested
    // as well, because the distance alone could be met in an earlier block. The run list counts
    // against the same margin as the text, as both share the block.
    ConversionState& s = w.state();
    w.text("a");
    while (s.writer.page_break_stage < 3 ||
           kPageCloseMargin - s.writer.body.end - s.writer.text_cursor > room)
        w.text("a");
}

// A format line takes 75 bytes and at most 40 are left, so it cannot go on this page. The letter
// that triggers it has to move along with it.
TEST(FormatLines, LineThatWouldCrossThePageThresholdOpensTheNextPage) {
    WriterSession w;
    fill_to_threshold(w, 40);
    int16_t cursor = w.state().writer.text_cursor;
    // The count starts at 4 and grows by one for each page: 5 means one page and 6, further down,
    // means two.
    ASSERT_EQ(w.state().writer.page_index_count, 5);
    build_format_line(w.state());  // a layout change asks for a new line
    w.text("Q");
    EXPECT_EQ(w.state().writer.page_index_count, 6);
    Bytes doc = w.finish();
    ASSERT_TRUE(qt::WellFormed(doc));
    inspect::Document d = qt::parse(doc);
    ASSERT_EQ(d.records.size(), 2u);
    EXPECT_EQ(d.records[0].format_lines.size(), 1u);  // only the page's opening line
    // Three full blocks of 1022 text bytes and what stood in the fourth when the line was asked
    // for: nothing of the line was left behind on the old page.
    EXPECT_EQ(d.records[0].text.size(), 3u * 1022u + cursor);
    // The line asked for and the one that opens a page become the same line.
    EXPECT_EQ(d.records[1].text, cat({default_format_line(), "Q"}));  // one line, not two
}

// The second line covers offsets 1000 to 1074 and so crosses from the first block to the second at
// 1022. A block boundary inside a page may split a line; only a page close may not.
TEST(FormatLines, LineAcrossABlockBoundaryStaysOnItsPage) {
    WriterSession w;
    w.text(letters(1000 - 75));
    build_format_line(w.state());
    w.text("Q");
    Bytes doc = w.finish();
    ASSERT_TRUE(qt::WellFormed(doc));
    inspect::Document d = qt::parse(doc);
    ASSERT_EQ(d.records.size(), 1u);
    ASSERT_EQ(d.records[0].format_lines.size(), 2u);
    EXPECT_EQ(d.records[0].format_lines[1].offset, 1000u);
    EXPECT_TRUE(d.records[0].format_lines[1].well_formed);
    EXPECT_EQ(d.records[0].blocks, (std::vector<uint16_t>{1, 2}));
}

// ---- settled: emit_main_char during running text -------------------------

TEST(MainChar, DuringRunningTextIsCountedWhereItGoes) {
    // main_char() writes to the body even while a running text is being collected, so its byte
    // must be counted in the body's run list. Counted in the other list, both records would have
    // runs that do not match their text.
    WriterSession w;
    w.start_running_text(1).text("r").main_char('<');
    const ConversionState& s = w.state();
    EXPECT_EQ(s.running[0].runs.count, 76);  // the line and "r" only
    EXPECT_EQ(s.writer.body.count, 1);       // "<" in the body's list
    w.text("s").end_running_text();
    Bytes doc = w.finish();
    ASSERT_TRUE(qt::WellFormed(doc));
    inspect::Document d = qt::parse(doc);
    ASSERT_EQ(d.records.size(), 2u);
    // No format line here: the running text took the document's first one, and main_char() does
    // not ask for another.
    EXPECT_EQ(d.records[0].text, Bytes{'<'});
    EXPECT_EQ(d.records[1].text, cat({default_format_line(), "rs"}));
}

// ---- settled: input ending inside a running text -------------------------

TEST(Finish, RunningTextLeftOpenIsClosedBeforeTheMarkers) {
    // The input ends without end_running_text() for either kind. The finish has to switch the mode
    // off first, or its end-of-page markers would be collected as running text.
    for (int which : {1, 2}) {
        WriterSession w;
        w.text("body").start_running_text(which).text("abc");
        Bytes doc = w.finish();
        EXPECT_TRUE(qt::WellFormed(doc)) << "running text " << which;
        inspect::Document d = qt::parse(doc);
        ASSERT_EQ(d.records.size(), 2u);
        EXPECT_EQ(d.records[1].text, cat({default_format_line(), "abc"}));
        EXPECT_EQ(w.state().running[0].active + w.state().running[1].active, 0);
    }
}

// ---- settled: buffer and run-list bounds --------------------------------

TEST(Bounds, RunningTextBeyondItsBufferIsDroppedUncounted) {
    // The buffer takes what fits and drops the rest. Dropped bytes must stay out of the run list
    // too, or the runs would claim more text than the record holds. The x comes when the buffer is
    // already full and is lost in the same way.
    WriterSession w;
    w.start_running_text(1).text(std::string(2000, 'r'));
    const ConversionState& s = w.state();
    EXPECT_EQ(s.running[0].end, kRunningTextSize);
    build_format_line(w.state());  // no room for a whole line: none at all
    w.text("x").end_running_text();
    Bytes doc = w.finish();
    ASSERT_TRUE(qt::WellFormed(doc));
    inspect::Document d = qt::parse(doc);
    ASSERT_EQ(d.records.size(), 2u);
    // 75 bytes of the buffer went to the format line, the remainder to letters.
    EXPECT_EQ(d.records[1].text,
              cat({default_format_line(), std::string(kRunningTextSize - 75, 'r')}));
}

// Exactly 40 bytes are free, too few for a line of 75 but enough for a letter. The line is left
// out as a whole and the x behind it is still stored.
TEST(Bounds, FormatLineThatDoesNotFitTheRunningTextIsLeftOutWhole) {
    WriterSession w;
    w.start_running_text(2).text(std::string(kRunningTextSize - 75 - 40, 'r'));
    build_format_line(w.state());
    w.text("x").end_running_text();
    Bytes doc = w.finish();
    ASSERT_TRUE(qt::WellFormed(doc));
    inspect::Document d = qt::parse(doc);
    ASSERT_EQ(d.records.size(), 2u);
    EXPECT_EQ(d.records[1].format_lines.size(), 1u);
    EXPECT_EQ(d.records[1].text.back(), 'x');
}

// Each letter has a new attribute and so makes a run of two bytes, about 600 bytes of runs for 300
// letters. The list is exhausted long before the text, so each page closes while still in its
// first block instead of in its fourth.
TEST(Bounds, BodyPageWhoseRunListIsAboutToFillClosesLikeAFullPage) {
    WriterSession w;
    for (int i = 0; i < 300; ++i) w.attribute(i % 2 == 0 ? 1 : 2).text("a");
    Bytes doc = w.finish();
    ASSERT_TRUE(qt::WellFormed(doc));
    inspect::Document d = qt::parse(doc);
    ASSERT_GE(d.records.size(), 2u);
    for (const inspect::Record& r : d.records) {
        EXPECT_LE(r.run_list.size(), size_t{kRunListSize}) << "page " << r.page;
        EXPECT_EQ(r.blocks.size(), 1u) << "page " << r.page;
        ASSERT_FALSE(r.format_lines.empty());
        // A page closed for its run list is followed by one that opens with a format line, as
        // after any other page close.
        EXPECT_EQ(r.format_lines[0].offset, 0u) << "page " << r.page;
    }
}

// Running text is one record and cannot move on to a new page. Once the list is full, further
// attribute changes are not recorded and the letters lengthen the run that is open.
TEST(Bounds, RunningTextWhoseRunListIsFullKeepsItsTextInTheOpenRun) {
    WriterSession w;
    w.start_running_text(1);
    for (int i = 0; i < 600; ++i) w.attribute(i % 2 == 0 ? 1 : 2).text("a");
    // Some bytes of the list stay unused until the end, so that closing the last run and ending
    // the list still fit.
    EXPECT_LE(w.state().running[0].runs.end, kRunListSize - 6);
    w.end_running_text().text("body");
    Bytes doc = w.finish();
    ASSERT_TRUE(qt::WellFormed(doc));
    inspect::Document d = qt::parse(doc);
    ASSERT_EQ(d.records.size(), 2u);
    const inspect::Record& r = d.records[1];
    EXPECT_LE(r.run_list.size(), size_t{kRunListSize});
    EXPECT_GT(r.runs.back().length, 100);  // the tail stayed in one run
}

// 1400 letters in 700 runs for each kind press on the text buffer and the run list together; the
// parsed document must still be well formed.
TEST(Bounds, BothRunningTextsAtTheirLimitsFitTheirRecords) {
    WriterSession w;
    for (int which : {2, 1}) {
        w.start_running_text(which);
        for (int i = 0; i < 700; ++i) w.attribute(i % 3).text("ab");
        w.end_running_text();
    }
    Bytes doc = w.text("x").finish();
    ASSERT_TRUE(qt::WellFormed(doc));
}

// ---- settled: running-text records longer than a block -------------------

TEST(Finish, LongRunningTextRecordsAreNamedByTheirFirstBlockOnly) {
    WriterSession w;
    w.text("x");
    w.start_running_text(2).text(std::string(1100, 'F')).end_running_text();
    w.start_running_text(1).text(std::string(1100, 'H')).end_running_text();
    Bytes doc = w.finish();
    ASSERT_TRUE(qt::WellFormed(doc));
    inspect::Document d = qt::parse(doc);
    // Slot 0 counts the records: one body page and two running texts.
    EXPECT_EQ(d.page_index[0], 3);
    EXPECT_EQ(d.page_index[3], 2);  // running text 2: blocks 2 and 3
    EXPECT_EQ(d.page_index[2], 4);  // running text 1: blocks 4 and 5
    // Body pages are entered from slot 5 on, and slots not in use hold 0xFFFF.
    EXPECT_EQ(d.page_index[5], 1);
    EXPECT_EQ(d.page_index[6], 0xFFFF);
    ASSERT_EQ(d.records.size(), 3u);
    EXPECT_EQ(d.records[1].blocks, (std::vector<uint16_t>{2, 3}));
    EXPECT_EQ(d.records[2].blocks, (std::vector<uint16_t>{4, 5}));
    // The header block, one block for the body and two for each running text.
    EXPECT_EQ(doc.size(), 6u * 1024u);
}

// The empty body still takes block 1, so the running text starts at block 2. Its second block must
// not be entered in the index as if it were a body page.
TEST(Finish, LongRunningText1AloneAfterAnEmptyBody) {
    WriterSession w;
    Bytes doc = w.start_running_text(1).text(std::string(1040, 'H')).finish();
    ASSERT_TRUE(qt::WellFormed(doc));
    inspect::Document d = qt::parse(doc);
    EXPECT_EQ(d.page_index[2], 2);
    EXPECT_EQ(d.page_index[6], 0xFFFF);
}

// ---- settled: running text is one record ---------------------------------

TEST(RunningText, PageBreakInsideItAddsNoSecondMarker) {
    WriterSession w;
    w.text("body").start_running_text(1).text("a").page_break().text("b").end_running_text();
    w.text("more");
    Bytes doc = w.finish();
    ASSERT_TRUE(qt::WellFormed(doc));
    inspect::Document d = qt::parse(doc);
    ASSERT_EQ(d.records.size(), 3u);  // the break still ended the body page
    EXPECT_EQ(without_format_lines(d.records[2]), Bytes({'a', 'b'}));
}

// ---- fault mended: a byte that is not stored is not counted -------------

TEST(MainChar, ZeroByteIsNeitherStoredNorCounted) {
    WriterSession w;
    w.text("ab").main_char(0x00).text("c");
    // 75 bytes of format line and the letters a, b and c. A zero byte counted here would make the
    // runs one byte longer than the text.
    EXPECT_EQ(w.state().writer.body.count, 78);
    Bytes doc = w.finish();
    ASSERT_TRUE(qt::WellFormed(doc));
    EXPECT_EQ(qt::parse(doc).records[0].text, cat({default_format_line(), "abc"}));
}

// 0x1F ends a page and 0x86 begins a format line, so either one inside the text would be taken for
// structure. Both are dropped uncounted: 75 + 2 = 77.
TEST(MainChar, PageEndAndFormatLineStartAreLeftOut) {
    WriterSession w;
    w.text("a").main_char(0x1F).main_char(0x86).main_char('m');
    EXPECT_EQ(w.state().writer.body.count, 77);
    Bytes doc = w.finish();
    ASSERT_TRUE(qt::WellFormed(doc));
    EXPECT_EQ(qt::parse(doc).records[0].text, cat({default_format_line(), "am"}));
}

// After the break a new page is only pending. A byte that is not stored must not open it, or the
// document would end with a page that nobody asked for.
TEST(MainChar, ZeroByteAfterAPageBreakOpensNoPage) {
    WriterSession w;
    Bytes doc = w.text("ab").page_break().main_char(0x00).finish();
    ASSERT_TRUE(qt::WellFormed(doc));
    EXPECT_EQ(qt::parse(doc).records.size(), 1u);
}

TEST(RunningText, ZeroByteIsNotCollected) {
    WriterSession w;
    // The low byte of 0x100 is zero, so the value counts as a zero byte although it is not 0
    // itself.
    w.start_running_text(2).text("a").character(0x100).text("b");
    EXPECT_EQ(w.state().running[1].end, 77);
    EXPECT_EQ(w.state().running[1].runs.count, 77);
    EXPECT_TRUE(qt::WellFormed(w.finish()));
}

// ---- fault mended: one input step beyond the page index -----------------

TEST(PageLimit, OneStepCannotOpenAPageBeyondTheIndex) {
    WriterSession w;
    fill_page_index(w);
    // 4 plus 123 pages, the most the index can hold.
    ASSERT_EQ(w.state().writer.page_index_count, 127);
    // Far more than one page can take, all in a single call, so the limit must be kept inside the
    // writer and not just between the steps of the caller.
    w.text(std::string(30000, ' '));  // a tab to column 30000 in one step
    EXPECT_EQ(w.state().writer.page_index_count, 127);
    Bytes doc = w.finish();
    ASSERT_TRUE(qt::WellFormed(doc));
    inspect::Document d = qt::parse(doc);
    ASSERT_EQ(d.records.size(), 123u);
    EXPECT_EQ(d.records[122].blocks.size(), 4u);  // the last page filled, the rest dropped
    // The first page has slot 5, so page 123 has slot 127.
    EXPECT_EQ(d.page_index[127], d.records[122].first_block);
}

// The break after the x closes the last page, and no further one can be opened. All that follows,
// the y, the second break, the format line, the z and the <, has no page to go to.
TEST(PageLimit, BreaksAndLinesInTheLastStepAreDropped) {
    WriterSession w;
    fill_page_index(w);
    w.text("x").page_break().text("y").page_break();
    build_format_line(w.state());
    w.text("z").main_char('<');
    EXPECT_EQ(w.state().writer.page_index_count, 127);
    Bytes doc = w.finish();
    ASSERT_TRUE(qt::WellFormed(doc));
    inspect::Document d = qt::parse(doc);
    ASSERT_EQ(d.records.size(), 123u);
    EXPECT_EQ(without_format_lines(d.records[122]), Bytes({'p', 'x'}));  // the marker ends it
}

// Running texts have slots of their own in the index, so they are written even when the last body
// page is full. One is collected before the pages and one after the overflow.
TEST(PageLimit, FullLastPageStillGetsTheRunningTextRecords) {
    WriterSession w;
    w.start_running_text(2).text("two").end_running_text();
    fill_page_index(w);
    w.text(std::string(5000, 'w'));
    w.start_running_text(1).text("one").end_running_text();
    Bytes doc = w.finish();
    ASSERT_TRUE(qt::WellFormed(doc));
    inspect::Document d = qt::parse(doc);
    ASSERT_EQ(d.records.size(), 125u);
    EXPECT_EQ(d.page_index[0], 125);
    // Running text 2 comes before running text 1 in the file, whichever was collected first.
    EXPECT_EQ(without_format_lines(d.records[123]), Bytes({'t', 'w', 'o'}));
    EXPECT_EQ(without_format_lines(d.records[124]), Bytes({'o', 'n', 'e'}));
}

// ---- writes ---------------------------------------------------------------

Bytes three_pages(WriterSession& w) {
    // Despite its name this gives more than three pages: 5000 letters exceed the 4 * 1022 = 4088
    // text bytes of four blocks, so the second stretch also closes a page without a break.
    return w.text(letters(2500)).page_break().text(letters(5000)).page_break().text("end").finish();
}

TEST(Writes, EveryBlockIsWrittenOnceInAscendingOrderAtItsOffset) {
    Bytes reference;
    int64_t writes = 0;
    {
        // The plan counts writes from its reset on, so it has to be reset before the session is
        // created, whose first writes are part of the count.
        fault_plan_reset();
        WriterSession w;
        reference = three_pages(w);
        writes = fault_plan().writes;
    }
    ASSERT_TRUE(qt::WellFormed(reference));
    // The first 1024 bytes are the header, which is not counted as a block here.
    size_t blocks = reference.size() / 1024 - 1;
    ASSERT_EQ(writes, 3 + static_cast<int64_t>(blocks) + 2);  // placeholders, blocks, tables
    // The k-th block write is block k: when it fails, exactly that block is missing.
    for (size_t k = 1; k <= blocks; ++k) {
        fault_plan_reset();
        // Three writes come before the first block, so block 1 is write 4.
        fault_plan().fail_write_at = 3 + static_cast<int64_t>(k);
        WriterSession w;
        Bytes doc = three_pages(w);
        fault_plan_reset();
        EXPECT_EQ(w.state().first_status, 4);
        EXPECT_TRUE(w.state().abort_requested);
        // The lost block shows in first_status, not in the result of the finish: the two tables at
        // the end were written without trouble.
        EXPECT_EQ(w.finish_status(), 0);
        for (size_t b = 0; b <= blocks; ++b) {
            Bytes want(reference.begin() + b * 1024, reference.begin() + (b + 1) * 1024);
            // A block that was not written reads as zeros or, when the file ends before it, is
            // missing. Starting from zeros makes both look alike.
            Bytes got(1024, 0x00);
            if (doc.size() >= (b + 1) * 1024)
                std::copy(doc.begin() + b * 1024, doc.begin() + (b + 1) * 1024, got.begin());
            if (b == k)
                EXPECT_EQ(got, Bytes(1024, 0x00))
                    << "block " << b << " after failing write of " << k;
            else
                EXPECT_EQ(got, want) << "block " << b << " after failing write of " << k;
        }
    }
}

// Write 5 is the second block, after the three placeholders and the first block. A write that
// takes no bytes is reported as 10, one that fails outright as 4.
TEST(Writes, BlockWriteThatWritesNothingRecords10) {
    fault_plan_reset();
    fault_plan().fail_write_at = 5;
    fault_plan().write_fault = WriteFault::kNothing;
    WriterSession w;
    three_pages(w);
    fault_plan_reset();
    EXPECT_EQ(w.state().first_status, 10);
    EXPECT_TRUE(w.state().abort_requested);
}

// Each write in turn is cut short once, the header, the blocks and the tables alike. The rest must
// follow at the right place, so the file has to equal one written without a fault.
TEST(Writes, ShortWritesAreContinued) {
    Bytes reference;
    {
        WriterSession w;
        reference = three_pages(w);
    }
    // Three placeholders, one write for each block after the header, and two tables.
    int64_t writes = 3 + static_cast<int64_t>(reference.size() / 1024 - 1) + 2;
    for (int64_t k = 1; k <= writes; ++k) {
        fault_plan_reset();
        fault_plan().fail_write_at = k;
        fault_plan().write_fault = WriteFault::kShort;
        WriterSession w;
        Bytes doc = three_pages(w);
        fault_plan_reset();
        EXPECT_EQ(w.state().first_status, 0) << "write " << k;
        EXPECT_EQ(doc, reference) << "write " << k;
    }
}

// The tables are the last writes, so no later step could notice their loss; the finish has to
// return the status itself.
TEST(Writes, FailedTableWriteMakesTheFinishReportIt) {
    struct Case {
        WriteFault fault;
        int from_end;  // 2: the page index, 1: the block map
        int16_t status;
    };
    const Case cases[] = {{WriteFault::kError, 2, 4},
                          {WriteFault::kError, 1, 4},
                          {WriteFault::kNothing, 2, 10},
                          {WriteFault::kNothing, 1, 10}};
    for (const Case& c : cases) {
        fault_plan_reset();
        // There are 3 + 2 + 2 = 7 writes in all. The sum is 8 less from_end, so 2 picks write 6,
        // the page index, and 1 picks write 7, the block map.
        fault_plan().fail_write_at = 3 + 2 + 3 - c.from_end;  // header, 2 blocks, 2 tables
        fault_plan().write_fault = c.fault;
        WriterSession w;
        // 75 + 1200 bytes need two blocks, the number used in the sum above.
        w.text(letters(1200));
        Bytes doc = w.finish();
        fault_plan_reset();
        EXPECT_EQ(w.finish_status(), c.status) << "table " << c.from_end;
        EXPECT_EQ(w.state().first_status, c.status) << "table " << c.from_end;
    }
}

// ---- any mixture of text and requests keeps the format -----------------

TEST(Mixtures, RandomStreamsGiveWellFormedDocumentsThatHoldTheirText) {
    // The seed is fixed and the remainder is taken by hand, so every run sees the same 300 streams
    // and a failing round can be repeated.
    std::mt19937 rng(20240611);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    const uint16_t attributes[] = {0, 1, 2, 3, 6, 18};
    for (int round = 0; round < 300; ++round) {
        WriterSession w;
        ConversionState& s = w.state();
        Bytes body;  // what the body should hold, markers left out
        int steps = 5 + pick(40);
        for (int step = 0; step < steps; ++step) {
            // Read from the state before each step, not tracked here: a start is ignored once its
            // kind has been taken, and what follows it is then body text.
            bool body_mode = !s.running[0].active && !s.running[1].active;
            switch (pick(10)) {
                case 0:
                case 1:
                case 2: {
                    std::string t;
                    int n = pick(4) == 0 ? pick(3000) : pick(40);
                    // Gives 0x20 to 0x7F, so plain text holds no marker and no start of a format
                    // line.
                    for (int i = 0; i < n; ++i) t += static_cast<char>(0x20 + pick(0x60));
                    w.text(t);
                    if (body_mode) body.insert(body.end(), t.begin(), t.end());
                    break;
                }
                case 3:
                    w.attribute(attributes[pick(6)]);
                    break;
                case 4:
                    w.page_break();
                    break;
                case 5: {
                    // Either one of 0x82 to 0x84 or a zero byte, which must leave no trace in the
                    // body.
                    uint16_t c = pick(2) ? 0x82 + pick(3) : 0x00;
                    w.character(c);
                    if (body_mode && c != 0) body.push_back(static_cast<uint8_t>(c));
                    break;
                }
                case 6: {
                    uint8_t c = pick(3) == 0 ? 0x00 : static_cast<uint8_t>('A' + pick(26));
                    w.main_char(c);
                    // No test of body_mode here: main_char() reaches the body during running text
                    // as well.
                    if (c != 0) body.push_back(c);
                    break;
                }
                case 7:
                    // Each layout differs in width, and tab positions up to 169 may lie beyond the
                    // line, so format lines of many lengths meet block and page boundaries.
                    s.writer.line_width = static_cast<int16_t>(5 + pick(154));
                    s.layout.left_margin = static_cast<int16_t>(1 + pick(10));
                    s.layout.tab_count = static_cast<int16_t>(pick(6));
                    for (int k = 0; k < s.layout.tab_count; ++k)
                        s.layout.tab_positions[k] = static_cast<int16_t>(pick(170));
                    build_format_line(s);
                    break;
                case 8:
                    w.start_running_text(1 + pick(2));
                    break;
                case 9:
                    w.end_running_text();
                    break;
            }
            // At the limit the writer drops text, and the comparison below would no longer hold.
            ASSERT_LT(s.writer.page_index_count, 127) << "round " << round;
        }
        Bytes doc = w.finish();
        ASSERT_TRUE(qt::WellFormed(doc)) << "round " << round;
        inspect::Document d = qt::parse(doc);
        Bytes held;
        for (const inspect::Record& r : d.records) {
            // Only the body is compared with what was put in; running text is checked for its form
            // alone.
            if (r.kind != inspect::RecordKind::kBodyPage) continue;
            Bytes t = without_format_lines(r);
            held.insert(held.end(), t.begin(), t.end());
        }
        body.erase(std::remove(body.begin(), body.end(), 0x1F), body.end());
        held.erase(std::remove(held.begin(), held.end(), 0x1F), held.end());
        ASSERT_EQ(held, body) << "round " << round;
    }
}

}  // namespace
