// The stream scanner behind --split: where a piece may begin, and what it
// must repeat at its start; and the names the pieces get.
#include "split/split_scan.h"

#include "split/split.h"

#include <algorithm>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "format/stream_scan.h"
#include "support/filter_reading.h"
#include "support/test_support.h"

namespace qlxconv {
namespace {

using qt::tok;

std::span<const uint8_t> bytes(const std::string& s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// In a case's text, \x01 marks a cut after a line end and \x02 one at a
// word; the markers are taken out of the stream.
constexpr char kLineMark = '\x01';
constexpr char kWordMark = '\x02';

// A link of a tab-stop chain that has no ESC of its own, as the filter's
// look-ahead takes it: a byte 255 and a space among its parameters.
const std::string kBareLink = "\x1f\x1dNTB1 2\x1f\xff\x1e";
// Silent, with an ESC among its parameters: it ends at its first RS all the same.
const std::string kSilentWithEsc =
    "\x1b\x1d"
    "DCA1\x1b\x1e";

struct CutCase {
    const char* name;
    std::string marked;
};

void PrintTo(const CutCase& c, std::ostream* os) {
    *os << c.name;
}

const CutCase cut_cases[] = {
    {"after a hard line end", "ab" + tok("HNL") + kLineMark + "cd"},
    {"at the start of a word", std::string("ab ") + kWordMark + "cd  " + kWordMark + "e"},
    {"after a soft line end", "ab" + tok("SNL") + kWordMark + "cd"},
    {"hyphenating soft line end", "ab" + tok("HHL") + kWordMark + "cd"},
    {"none at the very start", tok("HNL") + kLineMark + "x"},
    {"none inside a running text",
     tok("HF1") + "a b" + tok("HNL") + "c" + tok("HFX") + "d " + kWordMark + "e"},
    {"a running text's later start is body text",
     tok("HF1") + "h" + tok("HFX") + tok("HF1") + "a" + tok("HNL") + kLineMark + "b"},
    {"none inside a token, nested ones included",
     "a" + std::string("\x1b\x1dZZZ 1 \x1b\x1dHNL\x1e 2\x1e") + "b" + tok("HNL") + kLineMark + "c"},
    {"none before the leading document token", "a" + tok("HNL") + tok("DID", {"1"}) + "b"},
    {"none at or after a byte 255",
     "a" + tok("HNL") + kLineMark + "b" + tok("HNL") + "\xff" + "c" + tok("HNL") + "d"},
    {"none inside a tab-stop chain",
     tok("NTB", {"81"}) + tok("TBT", {"1"}) + tok("STB") + "a" + tok("HNL") + kLineMark + "b"},
    {"an ESC without GS takes one byte with it", "a\x1b b " + std::string(1, kWordMark) + "c"},
    {"a token cut short by the end", "a " + std::string(1, kWordMark) + "b\x1b\x1dHN"},
    {"none inside a chained link without ESC, nor is its byte 255 the end",
     "a" + tok("HNL") + kLineMark + tok("STB", {"0", "1"}) + kBareLink + "b" + tok("HNL") +
         kLineMark + "c " + kWordMark + "d"},
    {"a silent token ends at its first RS, ESC or not",
     "a" + kSilentWithEsc + "b " + kWordMark + "c" + tok("HNL") + kLineMark + "d"},
    {"none where a piece would start with a leading token, with or without GS",
     "a" + tok("HNL") + "\x1bxDID\x1e" + "b" + tok("HNL") + tok("DID") + "c"},
};

class CutPointTest : public ::testing::TestWithParam<CutCase> {};

TEST_P(CutPointTest, FindsExactlyTheMarkedCuts) {
    std::string stream;
    std::vector<std::pair<size_t, CutKind>> expected;
    for (char c : GetParam().marked) {
        if (c == kLineMark || c == kWordMark) {
            expected.emplace_back(stream.size(),
                                  c == kLineMark ? CutKind::kLineEnd : CutKind::kWord);
        } else {
            stream += c;
        }
    }
    SplitScan scan = scan_for_split(bytes(stream));
    std::vector<std::pair<size_t, CutKind>> found;
    for (const CutPoint& p : scan.cuts) found.emplace_back(p.offset, p.kind);
    EXPECT_EQ(found, expected);
}

INSTANTIATE_TEST_SUITE_P(Scanner, CutPointTest, ::testing::ValuesIn(cut_cases));

TEST(Scanner, DocumentEndsAtTheFirstByte255OutsideATokenOnly) {
    const std::pair<std::string, size_t> cases[] = {
        {tok("ZZZ", {"\xff"}) + "a", std::string::npos},
        {"ab\xff" + std::string("cd"), 2},
        {tok("STB") + kBareLink + "a", std::string::npos},
        {kSilentWithEsc + "a\xff" + "b\x1e", kSilentWithEsc.size() + 1},
    };
    for (const auto& [stream, end] : cases) {
        SCOPED_TRACE(::testing::PrintToString(stream));
        EXPECT_EQ(scan_for_split(bytes(stream)).document_end,
                  end == std::string::npos ? stream.size() : end);
    }
}

struct PreambleCase {
    const char* name;
    std::string before;    // the stream up to the cut
    std::string preamble;  // what the piece starting there begins with
};

void PrintTo(const PreambleCase& c, std::ostream* os) {
    *os << c.name;
}

const std::string margins_1 = tok("RSM", {"0", "0", "1", "60"});
const std::string margins_2 = tok("RSM", {"0", "0", "10", "69"});
const std::string pitch = tok("RSP", {"0", "3"});
const std::string tabs_1 = tok("NTB", {"81"});
const std::string tabs_2 = tok("STB", {"0", "0", "40"});

// Written after a chain, so that nothing after it reads as one of its links.
const std::string chain_end = tok("EOD");

const PreambleCase preamble_cases[] = {
    {"nothing in force", "a" + tok("HNL"), ""},
    {"the last of each layout kind, tab stops first",
     margins_1 + tabs_1 + "a" + tok("HNL") + margins_2 + pitch + "b" + tok("HNL"),
     tabs_1 + chain_end + pitch + margins_2},
    {"a tab-stop chain whole", tabs_1 + tok("TBT", {"2"}) + tabs_2 + "a" + tok("HNL"),
     tabs_1 + tok("TBT", {"2"}) + tabs_2 + chain_end},
    {"a chain whose link has no ESC, whole", tabs_2 + kBareLink + "a" + tok("HNL"),
     tabs_2 + kBareLink + chain_end},
    {"a running text with the layout where it began",
     margins_1 + tok("HF1") + "head" + tok("HFX") + margins_2 + "a" + tok("HNL"),
     margins_1 + tok("HF1") + "head" + tok("HFX") + margins_2},
    {"a later start of the same running text is not repeated",
     tok("HF2") + "foot" + tok("HFX") + "a" + tok("HF2") + "body" + tok("HFX") + tok("HNL"),
     tok("HF2") + "foot" + tok("HFX")},
    {"two running texts closed by one end token, once",
     tok("HF1") + "h" + tok("HF2") + "f" + tok("HFX") + "a" + tok("HNL"),
     tok("HF1") + "h" + tok("HF2") + "f" + tok("HFX")},
    {"two running texts one after the other, each with its layout",
     tok("HF1") + "h" + tok("HFX") + pitch + tok("HF2") + "f" + tok("HFX") + "a" + tok("HNL"),
     tok("HF1") + "h" + tok("HFX") + pitch + tok("HF2") + "f" + tok("HFX") + pitch},
};

class PreambleTest : public ::testing::TestWithParam<PreambleCase> {};

TEST_P(PreambleTest, RepeatsWhatIsInForceAndNothingAfterTheCut) {
    const PreambleCase& c = GetParam();
    // Layout and running text after the cut belong to the piece itself.
    std::string stream = c.before + "z" + margins_1 + tok("HF1") + "later" + tok("HFX");
    SplitScan scan = scan_for_split(bytes(stream));
    EXPECT_EQ(piece_preamble(scan, bytes(stream), c.before.size()), c.preamble);
}

INSTANTIATE_TEST_SUITE_P(Scanner, PreambleTest, ::testing::ValuesIn(preamble_cases));

// One item of the filter's reading: kind, begin, end and code, its offsets
// counted from some point.
using Item = std::tuple<ItemKind, size_t, size_t, uint16_t>;

// The filter's reading of input from offset from on; a stretch of text the
// offset falls in counts from there, any other item it falls in is marked as
// begun before it (which no item of the other side matches).
std::vector<Item> filter_items_from(const std::string& input, size_t from) {
    constexpr size_t kBegunBefore = static_cast<size_t>(-1);
    std::vector<Item> out;
    for (const StreamItem& i : qt::filter_reading(input).items) {
        if (i.kind == ItemKind::kEnd) {
            out.emplace_back(i.kind, i.begin - from, i.begin - from, 0);
        } else if (i.end > from) {
            bool inside = i.begin < from && i.kind != ItemKind::kText;
            out.emplace_back(i.kind, inside ? kBegunBefore : std::max(i.begin, from) - from,
                             i.end - from, i.code);
        }
    }
    return out;
}

// A piece that starts at a cut point, its preamble and then the stream up to
// the document's end, is read by the filter after its preamble item for item
// as the whole stream is read from the cut point on: its preamble is whole
// tokens, and none of them reads on into the piece's own bytes.
TEST(Scanner, APieceReadsFromItsCutAsTheWholeStreamDoes) {
    const std::pair<const char*, std::string> cases[] = {
        {"bytes a chain would take for its link after the cut",
         tabs_1 + "a" + tok("HNL") + "b c\x1dNTB1\x1e" + "d" + tok("HNL") + tok("NTB", {"40"}) +
             "e"},
        {"a chain whose link has no ESC",
         tok("STB", {"0", "1"}) + kBareLink + "a b" + tok("HNL") + "c" + tok("HNL") + "d"},
        {"a running text holding a chain",
         tok("HF1") + tabs_1 + "head" + tok("HFX") + pitch + "a b" + tok("HNL") + "c"},
        {"a silent token with an ESC", "a" + kSilentWithEsc + "b c" + tok("HNL") + "d"},
    };
    for (const auto& [name, stream] : cases) {
        SCOPED_TRACE(name);
        SplitScan scan = scan_for_split(bytes(stream));
        ASSERT_FALSE(scan.cuts.empty());
        for (const CutPoint& cut : scan.cuts) {
            SCOPED_TRACE("cut at " + std::to_string(cut.offset));
            std::string preamble = piece_preamble(scan, bytes(stream), cut.offset);
            std::string piece =
                preamble + stream.substr(cut.offset, scan.document_end - cut.offset);
            EXPECT_EQ(filter_items_from(piece, preamble.size()),
                      filter_items_from(stream, cut.offset));
        }
    }
}

TEST(Scanner, APieceEndsWithTheRunningTextsThatStartAfterIt) {
    std::string before = "a" + tok("HNL");
    std::string head = tok("HF1") + "head" + tok("HFX");
    std::string both = tok("HF1") + "h" + tok("HF2") + "f" + tok("HFX");
    struct Case {
        const char* name;
        std::string after;       // the stream after the cut
        std::string postscript;  // what the piece ending there ends with
    } cases[] = {
        {"nothing after", "b", ""},
        {"one, with the layout where it began", "b" + pitch + "c" + head + "d", pitch + head},
        {"two closed by one end token, once", "b" + both + "c", both},
        {"a later start of the same kind is not repeated",
         head + "b" + tok("HF1") + "x" + tok("HFX"), head},
        {"one never closed is left out", "b" + tok("HF2") + "foot", ""},
        {"one whose end token the input cuts short is left out",
         "b" + tok("HF2") + "foot\x1b\x1dHFX\x1b\x1dZZZ\x1e", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string stream = before + c.after;
        SplitScan scan = scan_for_split(bytes(stream));
        EXPECT_EQ(piece_postscript(scan, bytes(stream), before.size()), c.postscript);
    }
}

TEST(PiecePath, PutsTheNumberBeforeTheLastExtension) {
    const std::pair<const char*, const char*> cases[] = {
        {"report.wpc", "report-2.wpc"}, {"out/report.wpc", "out/report-2.wpc"},
        {"report", "report-2"},         {"old.dir/report", "old.dir/report-2"},
        {"x.tar.wpc", "x.tar-2.wpc"},   {".hidden", ".hidden-2"},
    };
    for (const auto& [output, piece] : cases) EXPECT_EQ(piece_path(output, 2), piece) << output;
}

}  // namespace
}  // namespace qlxconv
