// The document reader and checker, on documents made by hand.
#include "inspect/inspect.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "support/document_fixture.h"

namespace {

using qt::block;
using qt::Bytes;
using qt::cat;
using qt::default_format_line;
using qt::header_block;
using qt::rep;
using ::testing::HasSubstr;
using ::testing::Not;

// Builds the stored form of a list with a single run of attribute 0. Run lists lie back to front
// behind the end-of-page marker: read from the last byte they are 0xFF 0x00, then attribute and
// length minus 1 for each run, then 0xFF. one_run(0x4C) covers 77 bytes: a 75-byte format line,
// one letter and the marker.
Bytes one_run(uint8_t length_minus_1) {
    return {0xFF, length_minus_1, 0x00, 0x00, 0xFF};
}

// Page 1: blocks 1 and 2; page 2: block 3; running text 2: block 4;
// running text 1: block 5.
Bytes sample() {
    Bytes page1 = cat({default_format_line(), rep(1000, 'a'), {0x83}, "tail"});
    // 75 + 1000 + 1 + 4 + the marker: 1081 bytes of attribute 0, cut into
    // four pieces of 256 and one of 57.
    Bytes page1_runs = {0xFF, 0x38, 0x00, 0xFF, 0x00, 0xFF, 0x00,
                        0xFF, 0x00, 0xFF, 0x00, 0x00, 0xFF};
    // A block carries 1022 bytes and a two-byte link, so the page is cut there. Its last 58 bytes
    // of text, the marker and the run list go to block 2.
    Bytes tail = cat({Bytes(page1.begin() + 1022, page1.end()), {0x1F}, page1_runs});
    Bytes line = default_format_line();
    line[9] = 0x82;
    // Header word 0 is the record count, word 2 the first block of running text 1, word 3 that of
    // running text 2, and the words from 5 on are the first blocks of the pages, 1 and 3. The tags
    // run parallel to the text blocks, with one value per record going down by one, so blocks 1
    // and 2 share 0xFE.
    return cat({
        header_block({4, 0, 5, 4, 0, 1, 3}, {0xFE, 0xFE, 0xFD, 0xFC, 0xFB}),
        block(Bytes(page1.begin(), page1.begin() + 1022), 2),
        block(tail),
        // two runs: 76 bytes of attribute 0, then "Bb" and the marker with attribute 1
        block(cat({line, "x", "Bb", {0x1F}, {0xFF, 0x02, 0x01, 0x4B, 0x00, 0x00, 0xFF}})),
        block(cat({default_format_line(), "F", {0x1F}, one_run(0x4C)})),
        block(cat({default_format_line(), "H", {0x1F}, one_run(0x4C)})),
    });
}

std::string joined(const std::vector<std::string>& problems) {
    std::string out;
    for (const std::string& p : problems) out += p + "\n";
    return out;
}

TEST(ParseDocument, ReadsRecordsInWriteOrder) {
    Bytes doc = sample();
    inspect::Document d = inspect::parse_document(doc);
    EXPECT_TRUE(d.problems.empty()) << joined(d.problems);
    EXPECT_EQ(d.block_count, 6u);
    ASSERT_EQ(d.records.size(), 4u);
    EXPECT_EQ(d.records[0].kind, inspect::RecordKind::kBodyPage);
    EXPECT_EQ(d.records[0].blocks, (std::vector<uint16_t>{1, 2}));
    EXPECT_EQ(d.records[0].tag, 0xFE);
    EXPECT_EQ(d.records[1].page, 2);
    // Running text 2 lies in block 4, before running text 1 in block 5, and the records come out
    // in that order although the header names running text 1 first.
    EXPECT_EQ(d.records[2].kind, inspect::RecordKind::kRunningText2);
    EXPECT_EQ(d.records[2].first_block, 4);
    EXPECT_EQ(d.records[3].kind, inspect::RecordKind::kRunningText1);
    EXPECT_EQ(d.records[3].tag, 0xFB);

    const inspect::Record& p2 = d.records[1];
    EXPECT_TRUE(p2.has_marker);
    EXPECT_TRUE(p2.run_list_complete);
    ASSERT_EQ(p2.runs.size(), 2u);
    EXPECT_EQ(p2.runs[0].attribute, 0);
    EXPECT_EQ(p2.runs[0].length, 76);
    EXPECT_EQ(p2.runs[1].attribute, 1);
    EXPECT_EQ(p2.runs[1].length, 3);
    EXPECT_EQ(p2.runs[1].start, 76u);
    // The stored list turned round: the start pair 0xFF 0x00, then 0x00 0x4B for 76 bytes of
    // attribute 0, 0x01 0x02 for 3 bytes of attribute 1, and the closing 0xFF.
    EXPECT_EQ(p2.run_list, (Bytes{0xFF, 0x00, 0x00, 0x4B, 0x01, 0x02, 0xFF}));
    ASSERT_EQ(p2.format_lines.size(), 1u);
    EXPECT_EQ(p2.format_lines[0].width, 75u);
    EXPECT_EQ(p2.format_lines[0].pitch, 0x31);
    EXPECT_EQ(p2.format_lines[0].tab_stops, std::vector<size_t>{9});
    EXPECT_EQ(inspect::record_plain_text(p2), "xBb");
    // The plain text leaves out the format line and the marker, turns 0x83 into a newline and
    // joins the bytes of both blocks.
    EXPECT_EQ(inspect::record_plain_text(d.records[0]), std::string(1000, 'a') + "\ntail");
}

TEST(CheckDocument, AcceptsAWellFormedDocument) {
    EXPECT_TRUE(qt::WellFormed(sample()));
}

TEST(CheckDocument, AcceptsTheSmallestDocument) {
    // One page in one block: nothing but the marker, covered by a run of length 1. A format line
    // is not required.
    Bytes doc = cat(
        {header_block({1, 0, 0, 0, 0, 1}, {0xFE}), block({0x1F, 0xFF, 0x00, 0x00, 0x00, 0xFF})});
    EXPECT_TRUE(qt::WellFormed(doc));
}

// Writes the low byte first: 40 becomes 0x28 0x00. The offset counts bytes from the start of the
// document, and both bytes must lie inside it.
void put_word(Bytes& doc, size_t offset, uint16_t value) {
    doc[offset] = static_cast<uint8_t>(value & 0xFF);
    doc[offset + 1] = static_cast<uint8_t>(value >> 8);
}

struct BrokenCase {
    const char* name;
    std::function<void(Bytes&)> damage;
    const char* expected;  // part of the violation it must report
};

// Page 2 is block 3. Its format line fills offsets 0 to 74, x, B and b follow at 75 to 77, the
// marker is at 78 and the run list at 79 to 85.
const size_t kPage2 = 3 * 1024;

// Offsets follow the layout of the sample: header word w is at 256 + 2 * w, the tag of block b at
// 512 + b, and the link of a block in its last two bytes. So 256 + 2 * 6 is the first block of
// page 2, and 1024 + 1022 is the link of block 1. A damage may cause further problems; the
// expected one must be among them.
const BrokenCase broken_cases[] = {
    {"cut file", [](Bytes& d) { d.resize(d.size() - 10); }, "not a whole number of blocks"},
    {"header block only", [](Bytes& d) { d.resize(1024); }, "at least one text block"},
    {"header area byte", [](Bytes& d) { d[17] = 1; }, "header area byte 17"},
    {"record count", [](Bytes& d) { put_word(d, 256, 3); }, "word 0 is 3"},
    {"word 1", [](Bytes& d) { put_word(d, 258, 7); }, "word 1 is 7"},
    {"word 4", [](Bytes& d) { put_word(d, 264, 7); }, "word 4 is 7"},
    {"word after the last page", [](Bytes& d) { put_word(d, 256 + 2 * 20, 3); },
     "word 20 is 3 after"},
    {"tag not counting down", [](Bytes& d) { d[512 + 3] = 0xFE; }, "block map byte 3 is 0xFE"},
    {"tag differs inside a record", [](Bytes& d) { d[512 + 2] = 0xFD; },
     "block map byte 2 is 0xFD"},
    {"byte 511", [](Bytes& d) { d[1023] = 0xFE; }, "byte 511 is 0xFE"},
    {"block map byte 0", [](Bytes& d) { d[512] = 0x01; }, "byte 0 is 0x01"},
    {"tag for a block no record has", [](Bytes& d) { d[512 + 9] = 0xFA; },
     "block map byte 9 is 0xFA though"},
    {"link leaves the file", [](Bytes& d) { put_word(d, 1024 + 1022, 40); },
     "outside the text blocks"},
    {"link to itself", [](Bytes& d) { put_word(d, 1024 + 1022, 1); }, "comes back to block 1"},
    {"page beginning inside an earlier page", [](Bytes& d) { put_word(d, 256 + 2 * 6, 2); },
     "page 2 (block 2): its chain reaches block 2, which page 1 (block 1) holds"},
    {"missing marker", [](Bytes& d) { d[kPage2 + 78] = 'Z'; }, "no end-of-page marker"},
    {"second marker inside the text", [](Bytes& d) { d[kPage2 + 76] = 0x1F; },
     "1 more end-of-page markers"},
    {"run length that does not add up", [](Bytes& d) { d[kPage2 + 80] = 0x4A; },
     "no run list whose runs cover"},
    {"no start pair", [](Bytes& d) { d[kPage2 + 85] = 0x01; }, "no run list"},
    {"junk in the padding", [](Bytes& d) { d[kPage2 + 500] = 'j'; }, "no run list"},
    {"format line without its end", [](Bytes& d) { d[kPage2 + 74] = 0x20; },
     "malformed format line at text offset 0"},
    {"format line with a tab at index 2", [](Bytes& d) { d[kPage2 + 2] = 0x82; },
     "malformed format line"},
    {"extra block at the end", [](Bytes& d) { d.resize(d.size() + 1024, 0); },
     "the file holds 7 blocks"},
    {"record not right after the one before", [](Bytes& d) { put_word(d, 256 + 2 * 6, 4); },
     "begins at block 4"},
};

TEST(CheckDocument, RejectsBrokenDocuments) {
    // The undamaged sample has to pass first, or a problem reported below might not come from the
    // damage.
    ASSERT_TRUE(qt::WellFormed(sample()));
    for (const BrokenCase& c : broken_cases) {
        Bytes doc = sample();
        c.damage(doc);
        std::vector<std::string> problems = inspect::check_document(doc);
        EXPECT_THAT(joined(problems), HasSubstr(c.expected)) << c.name;
    }
}

TEST(CheckDocument, RejectsALengthByteForAnEmptyRunAfterA256ByteCut) {
    // 512 counted bytes end on a cut; a length byte 0xFF for the empty open
    // run would claim 256 bytes that are not there.
    Bytes text = cat({default_format_line(), rep(436, 'a'), {0x1F}});
    // 75 + 436 + 1 bytes make 512, which the two runs of 256 cover exactly, so the closing 0xFF
    // follows them at once.
    Bytes good = cat({header_block({1, 0, 0, 0, 0, 1}, {0xFE}),
                      block(cat({text, {0xFF, 0xFF, 0x00, 0xFF, 0x00, 0x00, 0xFF}}))});
    Bytes bad = cat({header_block({1, 0, 0, 0, 0, 1}, {0xFE}),
                     block(cat({text, {0xFF, 0xFF, 0xFF, 0x00, 0xFF, 0x00, 0x00, 0xFF}}))});
    EXPECT_TRUE(qt::WellFormed(good));
    EXPECT_THAT(joined(inspect::check_document(bad)), HasSubstr("no run list"));
}

// Builds the reversed run list of one-byte runs, one per text byte and the marker.
Bytes one_run_per_byte(size_t bytes) {
    Bytes built = {0xFF, 0x00};
    // The attribute alternates so that neighbouring runs differ, and the length byte 0x00 stands
    // for one byte. With the start pair and the closing 0xFF the list takes 2 * bytes + 3 bytes.
    for (size_t i = 0; i < bytes; ++i)
        built.insert(built.end(), {static_cast<uint8_t>(i & 1), 0x00});
    built.push_back(0xFF);
    return Bytes(built.rbegin(), built.rend());
}

TEST(CheckDocument, RejectsARunListLongerThan256Bytes) {
    Bytes text = cat({rep(150, 'a'), {0x1F}});  // 151 runs: a list of 305 bytes
    Bytes doc = cat({header_block({1, 0, 0, 0, 0, 1}, {0xFE}),
                     block(cat({text, one_run_per_byte(text.size())}))});
    EXPECT_THAT(joined(inspect::check_document(doc)), HasSubstr("more than 256"));

    Bytes fits = cat({rep(100, 'a'), {0x1F}});  // 101 runs: 205 bytes
    EXPECT_TRUE(qt::WellFormed(cat({header_block({1, 0, 0, 0, 0, 1}, {0xFE}),
                                    block(cat({fits, one_run_per_byte(fits.size())}))})));
}

// A block may only end a record's bytes early when it is the record's last.
TEST(CheckDocument, RejectsABlockThatLinksOnBeforeItIsFull) {
    // 575 bytes of text, padding, then the rest in block 2; the runs count the
    // padding as text, so only the gap itself shows the fault.
    Bytes first = rep(575, 'a');
    Bytes second = cat({rep(20, 'b'), {0x1F}});
    // Block 1 counts as 1022 bytes, padding included, and block 2 adds 20 + 1. The 1043 bytes are
    // cut into four pieces of 256 and one of 19.
    size_t counted = 1022 + second.size();
    Bytes runs = {0xFF, 0x00};
    for (size_t n = counted; n > 0;) {
        size_t piece = n > 256 ? 256 : n;
        runs.insert(runs.end(), {0x00, static_cast<uint8_t>(piece - 1)});
        n -= piece;
    }
    runs.push_back(0xFF);
    Bytes reversed(runs.rbegin(), runs.rend());
    Bytes doc = cat({header_block({1, 0, 0, 0, 0, 1}, {0xFE, 0xFE}), block(first, 2),
                     block(cat({second, reversed}))});
    EXPECT_THAT(joined(inspect::check_document(doc)), HasSubstr("padding (0x00) inside"));
}

TEST(CheckDocument, RejectsALastBlockThatHoldsNothingOfTheRecord) {
    Bytes doc = cat({header_block({1, 0, 0, 0, 0, 1}, {0xFE, 0xFE}),
                     block({0x1F, 0xFF, 0x00, 0x00, 0x00, 0xFF}, 2), block({})});
    EXPECT_THAT(joined(inspect::check_document(doc)), HasSubstr("holds none of the record"));
}

TEST(CheckDocument, RejectsABodyPageOfFiveBlocks) {
    // 75 + 4098 bytes of text and the marker make 4174. Sixteen runs of 256 and one of 78 cover
    // them in a list of 37 bytes, so the record takes 4211 bytes, 123 more than four blocks hold.
    Bytes text = cat({default_format_line(), rep(4 * 1022 + 10, 'a')});
    Bytes record = cat({text, {0x1F}});
    // The runs: 256-byte pieces and a remainder, all attribute 0.
    size_t n = record.size();
    Bytes built = {0xFF, 0x00};
    // Stopping at 256 and not at 0 leaves 1 to 256 bytes for the last run, so n - 1 fits its
    // length byte and no run is empty.
    for (; n > 256; n -= 256) built.insert(built.end(), {0x00, 0xFF});
    built.insert(built.end(), {0x00, static_cast<uint8_t>(n - 1), 0xFF});
    record.insert(record.end(), built.rbegin(), built.rend());
    Bytes doc = header_block({1, 0, 0, 0, 0, 1}, {0xFE, 0xFE, 0xFE, 0xFE, 0xFE});
    for (int b = 0; b < 5; ++b) {
        Bytes part(record.begin() + b * 1022,
                   record.begin() + std::min<size_t>(record.size(), (b + 1) * 1022));
        doc = cat({doc, block(part, b < 4 ? static_cast<uint16_t>(b + 2) : 0xFFFF)});
    }
    EXPECT_THAT(joined(inspect::check_document(doc)), HasSubstr("takes 5 blocks, more than 4"));
}

// Links may send every record of the page index down one long chain: read
// again for each record, it made a 40 MB file need gigabytes.
TEST(ParseDocument, ReadsEveryBlockOnceHoweverTheLinksPoint) {
    const uint16_t blocks = 300;
    Bytes doc = header_block({123, 0, 0, 0, 0}, {});
    // Words 5 to 127 are 123 page entries, and all of them point at block 1.
    for (size_t w = 5; w < 128; ++w) put_word(doc, 256 + 2 * w, 1);
    for (uint16_t b = 1; b < blocks; ++b)
        doc =
            cat({doc, block(rep(10, 'a'), b + 1 < blocks ? static_cast<uint16_t>(b + 1) : 0xFFFF)});
    inspect::Document d = inspect::parse_document(doc);
    size_t read = 0;
    for (const inspect::Record& r : d.records) read += r.blocks.size();
    EXPECT_EQ(d.records.size(), 123u);
    // The 299 text blocks are counted once over all records. Following the chain anew for each
    // record would give 123 * 299 = 36777.
    EXPECT_EQ(read, blocks - 1u);
    EXPECT_THAT(
        joined(inspect::check_document(doc)),
        HasSubstr("page 2 (block 1): its chain reaches block 1, which page 1 (block 1) holds"));
}

TEST(CheckDocument, NeverFailsOnGarbage) {
    // The sizes cover an empty file, part of a block, a header block alone and four whole blocks.
    for (size_t size : {size_t{0}, size_t{100}, size_t{1024}, size_t{4096}}) {
        Bytes doc(size, 0xFF);
        EXPECT_FALSE(inspect::check_document(doc).empty()) << size;
        Bytes zeros(size, 0x00);
        EXPECT_FALSE(inspect::check_document(zeros).empty()) << size;
    }
}

TEST(CheckDocument, ReportsEveryChangeToTheHeaderBlock) {
    const Bytes good = sample();
    ASSERT_TRUE(inspect::check_document(good).empty());
    std::mt19937 rng(7);
    for (size_t i = 0; i < 1024; ++i) {
        Bytes doc = good;
        // Adds 1 to 255 modulo 256, so the byte always ends up different from what it was.
        doc[i] = static_cast<uint8_t>(doc[i] + 1 + rng() % 255);
        EXPECT_FALSE(inspect::check_document(doc).empty()) << "byte " << i;
    }
}

TEST(HexDump, ShowsBlocksAndNonZeroLines) {
    Bytes doc = cat(
        {header_block({1, 0, 0, 0, 0, 1}, {0xFE}), block({0x1F, 0xFF, 0x00, 0x00, 0x00, 0xFF})});
    std::string dump = inspect::hex_dump(doc);
    EXPECT_THAT(dump, HasSubstr("-- block 0 at 000000\n"));
    EXPECT_THAT(dump, HasSubstr("-- block 1 at 000400\n"));
    // Offset 0x100 is where the header words begin: word 0 is the record count 1, word 5 the first
    // block of page 1, and the unused page entries after it are 0xFFFF.
    EXPECT_THAT(dump, HasSubstr("000100  01 00 00 00 00 00 00 00  00 00 01 00 ff ff ff ff  "
                                "|................|\n"));
    EXPECT_THAT(dump, HasSubstr("000400  1f ff 00 00 00 ff 00 00  00 00 00 00 00 00 00 00"));
    EXPECT_THAT(dump, Not(HasSubstr("\n000000 ")));  // zero lines are left out
    EXPECT_THAT(dump, HasSubstr("-- size 2048\n"));
}

TEST(HexDump, TurnsBackIntoTheSameBytes) {
    Bytes doc = sample();
    // The sample's blocks end in padding whose zero lines the dump leaves out, so equality needs
    // them put back, up to the full 6144 bytes.
    EXPECT_EQ(inspect::parse_hex_dump(inspect::hex_dump(doc)), doc);
    // Three bytes are neither a whole block nor a whole line of 16, so the exact length has to
    // survive as well.
    Bytes odd = {0x00, 0x00, 0x41};
    EXPECT_EQ(inspect::parse_hex_dump(inspect::hex_dump(odd)), odd);
}

}  // namespace
