// Whole documents from the writer, byte for byte.
#include <gtest/gtest.h>

#include "platform/platform.h"
#include "support/document_fixture.h"
#include "wangpc/document.h"

namespace {

using qt::block;
using qt::Bytes;
using qt::cat;
using qt::default_format_line;
using qt::header_block;
using qt::rep;
using qt::WriterSession;

// A reversed run list of one run of `length` bytes with attribute 0.
Bytes one_run(uint8_t length_minus_1) {
    // The length byte holds the run's length less one, so one entry covers 1 to 256 bytes. The
    // count takes in the 75-byte format line, the text and the 0x1F marker: one letter gives 75 +
    // 1 + 1 = 77, passed as 0x4C.
    return {0xFF, length_minus_1, 0x00, 0x00, 0xFF};
}

// `n` distinct-looking printable bytes, so that a misplaced byte shows.
std::string letters(size_t n, size_t from = 0) {
    std::string s;
    // The alphabet repeats every 26 bytes and 1022 is not a multiple of 26, so neighbouring blocks
    // of one long text start on different letters and a swapped block shows up too.
    for (size_t i = from; i < from + n; ++i) s += static_cast<char>('a' + i % 26);
    return s;
}

TEST(DocumentStart, HeaderAreaIsPlaceholdersUntilTheFinish) {
    WriterSession w;
    ASSERT_EQ(w.start_status(), 0);
    // The file is read before any text or finish, so the whole 1024-byte header area must already
    // be written by the start. Data blocks can then follow it while the index values are still
    // unknown.
    Bytes placeholders = qt::read_file(w.path());
    EXPECT_EQ(placeholders, cat({rep(256, 0x00), rep(768, 0xFF)}));
    // Index entry 5 is the slot of the first body page; the entries below it hold the record count
    // and the running texts. The count therefore starts at 5 with no page closed.
    EXPECT_EQ(w.state().writer.page_index_count, 5);
    EXPECT_EQ(w.state().writer.format_line_pending, 1);
    Bytes fl = default_format_line();
    // The buffer is one byte longer than the line: 75 bytes of format line, then a zero.
    EXPECT_EQ(Bytes(w.state().writer.format_line, w.state().writer.format_line + 76),
              cat({fl, {0x00}}));
}

// The format line stays pending until a text byte arrives, so an empty page holds no format line.
// Its marker sits at byte 0 and its run is that one byte, written as length 0x00.
TEST(Document, WithoutTextIsTwoBlocks) {
    WriterSession w;
    Bytes doc = w.finish();
    EXPECT_EQ(w.finish_status(), 0);
    Bytes expected = cat({
        header_block({1, 0, 0, 0, 0, 1}, {0xFE}),
        block({0x1F, 0xFF, 0x00, 0x00, 0x00, 0xFF}),  // 2048: the empty page
    });
    EXPECT_TRUE(qt::SameDocument(expected, doc));
    EXPECT_TRUE(qt::WellFormed(doc));
}

TEST(Document, TwoLettersMakeOneRunOf78Bytes) {
    WriterSession w;
    Bytes doc = w.text("Hi").finish();
    Bytes expected = cat({
        header_block({1, 0, 0, 0, 0, 1}, {0xFE}),
        block(cat({default_format_line(),  // 1024: bytes 0..74
                   "Hi",                   // 1099
                   {0x1F},                 // 1101: marker
                   one_run(0x4D)})),       // 1102: 78 bytes, attribute 0
    });
    EXPECT_TRUE(qt::SameDocument(expected, doc));
    EXPECT_TRUE(qt::WellFormed(doc));
}

TEST(Document, ContinuousTextClosesTheFirstPageInItsFourthBlock) {
    // 75 + 3968 bytes reach byte 977 of block 4, where the threshold lowered
    // by the 33-byte run list closes the page; ten more open page 2.
    std::string body = letters(3968 + 10);
    // Page 1 takes blocks 1 to 4 and page 2 starts at block 5, which gives the index entries 1 and
    // 5. The second header list has one byte per data block: 0xFE four times for the first record,
    // then 0xFD for the second.
    WriterSession w;
    Bytes doc = w.text(body).finish();

    Bytes page1 = cat({default_format_line(), body.substr(0, 3968)});
    ASSERT_EQ(page1.size(), 3 * 1022u + 977u);
    Bytes cuts;
    // With its marker the page is one run of 75 + 3968 + 1 = 4044 bytes, or 15 pieces of 256 and a
    // last one of 204. The list is reversed, so the short piece (0xCB, 203) comes first and the
    // fifteen full ones follow.
    for (int i = 0; i < 15; ++i) cuts.insert(cuts.end(), {0xFF, 0x00});
    Bytes run_list = cat({{0xFF, 0xCB, 0x00}, cuts, {0x00, 0xFF}});
    ASSERT_EQ(run_list.size(), 35u);
    Bytes block4 = cat({Bytes(page1.begin() + 3066, page1.end()), {0x1F}, run_list});
    Bytes expected = cat({
        header_block({2, 0, 0, 0, 0, 1, 5}, {0xFE, 0xFE, 0xFE, 0xFE, 0xFD}),
        block(Bytes(page1.begin(), page1.begin() + 1022), 2),         // 1024
        block(Bytes(page1.begin() + 1022, page1.begin() + 2044), 3),  // 2048
        block(Bytes(page1.begin() + 2044, page1.begin() + 3066), 4),  // 3072
        block(block4),                                                // 4096: marker at 977
        block(cat({default_format_line(), body.substr(3968), {0x1F}, one_run(0x55)})),  // 5120
    });
    EXPECT_TRUE(qt::SameDocument(expected, doc));
    EXPECT_TRUE(qt::WellFormed(doc));
}

// 75 + 947 bytes fill block 1 to byte 1021: the marker (or the page break's
// 0x1F) opens block 2, and the 1023-byte run is three full pieces and 255.
Bytes text_to_1021_run_list() {
    // The run covers the whole page, not one block: 75 + 947 + 1 = 1023 bytes. The last piece of
    // 255 is stored as 0xFE and stands first because the list is reversed.
    return {0xFF, 0xFE, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0x00, 0xFF};
}

TEST(Document, TextEndingAtByte1021PutsTheMarkerInTheNextBlock) {
    std::string body = letters(947);
    // Block 1 has no room left for a marker or a run list, so it carries just text and a link.
    // Both blocks belong to one record, hence 0xFE twice and a single page in the index.
    WriterSession w;
    Bytes doc = w.text(body).finish();
    Bytes expected = cat({
        header_block({1, 0, 0, 0, 0, 1}, {0xFE, 0xFE}),
        block(cat({default_format_line(), body}), 2),   // 1024: full, links to 2
        block(cat({{0x1F}, text_to_1021_run_list()})),  // 2048: marker at byte 0
    });
    EXPECT_TRUE(qt::SameDocument(expected, doc));
    EXPECT_TRUE(qt::WellFormed(doc));
}

TEST(Document, PageBreakAfterByte1021EndsThePageWithoutASecondMarker) {
    std::string body = letters(947);
    WriterSession w;
    // The break's own 0x1F serves as the page's marker. A second one would make the run 1024 bytes
    // and turn the 0xFE in the run list into 0xFF. Page 2 then starts at block 3.
    Bytes doc = w.text(body).page_break().text("Z").finish();
    Bytes expected = cat({
        header_block({2, 0, 0, 0, 0, 1, 3}, {0xFE, 0xFE, 0xFD}),
        block(cat({default_format_line(), body}), 2),                     // 1024
        block(cat({{0x1F}, text_to_1021_run_list()})),                    // 2048: the break's 0x1F
        block(cat({default_format_line(), "Z", {0x1F}, one_run(0x4C)})),  // 3072: page 2
    });
    EXPECT_TRUE(qt::SameDocument(expected, doc));
    EXPECT_TRUE(qt::WellFormed(doc));
}

TEST(Document, RunningTextsFollowTheBodyAsRecordsOfTheirOwn) {
    WriterSession w;
    // Text 2 is entered before text 1 to show that records keep the order of entry while the index
    // goes by number: entry 2 holds block 3 for text 1, and entry 3 holds block 2 for text 2. The
    // record count of 3 includes both.
    w.text("x").start_running_text(2).text("F").end_running_text();
    w.start_running_text(1).text("H").end_running_text();
    Bytes doc = w.finish();
    Bytes expected = cat({
        header_block({3, 0, 3, 2, 0, 1}, {0xFE, 0xFD, 0xFC}),
        block(cat({default_format_line(), "x", {0x1F}, one_run(0x4C)})),  // 1024: body page
        block(cat({default_format_line(), "F", {0x1F}, one_run(0x4C)})),  // 2048: running text 2
        block(cat({default_format_line(), "H", {0x1F}, one_run(0x4C)})),  // 3072: running text 1
    });
    EXPECT_TRUE(qt::SameDocument(expected, doc));
    EXPECT_TRUE(qt::WellFormed(doc));
}

TEST(Document, RunningTextWithoutBodyTextLeavesAnEmptyPage) {
    WriterSession w;
    // The body page keeps block 1 even though it is empty, so the running text goes to block 2 and
    // the record count is 2.
    Bytes doc = w.start_running_text(1).text("T").end_running_text().finish();
    Bytes expected = cat({
        header_block({2, 0, 2, 0, 0, 1}, {0xFE, 0xFD}),
        block({0x1F, 0xFF, 0x00, 0x00, 0x00, 0xFF}),                      // 1024: empty page
        block(cat({default_format_line(), "T", {0x1F}, one_run(0x4C)})),  // 2048
    });
    EXPECT_TRUE(qt::SameDocument(expected, doc));
    EXPECT_TRUE(qt::WellFormed(doc));
}

TEST(Document, RunOf300BytesIsTwoEntries) {
    // 75 + 224 + the marker: one run of 300 bytes, cut into 256 and 44.
    std::string body = letters(224);
    // This is the smallest case here where a run outgrows one entry: 256 is stored as 0xFF and the
    // remaining 44 as 0x2B, with the remainder first in the reversed list.
    WriterSession w;
    Bytes doc = w.text(body).finish();
    Bytes expected = cat({
        header_block({1, 0, 0, 0, 0, 1}, {0xFE}),
        block(cat({default_format_line(),
                   body,
                   {0x1F},
                   {0xFF, 0x2B, 0x00, 0xFF, 0x00, 0x00, 0xFF}})),  // entries (0,FF) (0,2B)
    });
    EXPECT_TRUE(qt::SameDocument(expected, doc));
    EXPECT_TRUE(qt::WellFormed(doc));
}

TEST(Document, TabStopsMarkTheFormatLine) {
    WriterSession w;
    ConversionState& s = w.state();
    // A stop's index in the line is its position less the left margin, so 10 - 1 = 9. The layout
    // is set before the first text byte because that byte brings out the pending format line.
    s.layout.left_margin = 1;
    s.layout.tab_count = 3;
    s.layout.tab_positions[0] = 2;    // index 1: before index 3, skipped
    s.layout.tab_positions[1] = 10;   // index 9
    s.layout.tab_positions[2] = 200;  // beyond the line: ends the marking
    Bytes doc = w.text("a").finish();
    Bytes line = default_format_line();
    line[9] = 0x82;
    Bytes expected = cat({
        header_block({1, 0, 0, 0, 0, 1}, {0xFE}),
        block(cat({line, "a", {0x1F}, one_run(0x4C)})),
    });
    EXPECT_TRUE(qt::SameDocument(expected, doc));
    EXPECT_TRUE(qt::WellFormed(doc));
    inspect::Document d = qt::parse(doc);
    ASSERT_EQ(d.records.size(), 1u);
    ASSERT_EQ(d.records[0].format_lines.size(), 1u);
    EXPECT_EQ(d.records[0].format_lines[0].tab_stops, std::vector<size_t>{9});
}

TEST(Document, PageIndexFillsAfter122Closes) {
    // The driver stops once page_index_count reaches 127; the finish closes
    // the 123rd page, the last one listed.
    WriterSession w;
    ConversionState& s = w.state();
    int steps = 0;
    // A break alone does not close its page; the next page's first byte does. Step 1 leaves the
    // count at 5, step 2 raises it to 6, and step 123 raises it to 127.
    while (s.writer.page_index_count < 127) {
        w.text("p").page_break();
        ++steps;
    }
    EXPECT_EQ(steps, 123);  // the 123rd page's first byte makes the 122nd close
    Bytes doc = w.finish();
    EXPECT_TRUE(qt::WellFormed(doc));
    inspect::Document d = qt::parse(doc);
    ASSERT_EQ(d.records.size(), 123u);
    EXPECT_EQ(d.page_index[0], 123);
    EXPECT_EQ(d.page_index[127], 123);  // one block per page
    // One header block and 123 single-block pages.
    EXPECT_EQ(doc.size(), 124u * 1024u);
    EXPECT_EQ(inspect::record_plain_text(d.records[122]), "p");
}

TEST(DocumentStart, AllocationFailuresGive8AndLeakNothing) {
    // Each round fails one allocation later than the last. The loop ends when the start succeeds,
    // which means the failing number lies past the last allocation made.
    for (int k = 1;; ++k) {
        int64_t base = heap_live_blocks();
        fault_plan_reset();
        // The plan must be armed before the session is built, since building it runs the start.
        fault_plan().fail_alloc_at = k;
        WriterSession w;
        int16_t status = w.start_status();
        fault_plan_reset();
        if (status == 0) {
            EXPECT_EQ(k, 10);  // nine buffers
            break;
        }
        EXPECT_EQ(status, 8) << "allocation " << k;
        release_writer_buffers(w.state());
        release_writer_buffers(w.state());  // twice is harmless
        // Equality catches both kinds of error: a buffer left behind would raise the count, and
        // one released twice would lower it.
        EXPECT_EQ(heap_live_blocks(), base);
        EXPECT_EQ(w.state().writer.text_block, nullptr);
        EXPECT_EQ(w.state().writer.format_line, nullptr);
    }
}

TEST(DocumentStart, FailedPlaceholderWriteGives4AndOneThatWritesNothing10) {
    // Failing the third write still changes the start's status, so the placeholders take at least
    // three writes, and a failure in each of these must be reported.
    for (int k = 1; k <= 3; ++k) {
        for (auto [fault, status] :
             {std::pair{WriteFault::kError, 4}, {WriteFault::kNothing, 10}}) {
            fault_plan_reset();
            fault_plan().fail_write_at = k;
            fault_plan().write_fault = fault;
            WriterSession w;
            EXPECT_EQ(w.start_status(), status) << "write " << k;
            // The plan is shared state, so it is cleared before the next round and before later
            // tests can meet the fault.
            fault_plan_reset();
        }
    }
}

}  // namespace
