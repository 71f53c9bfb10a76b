// The stream scanner behind --split: where a piece may begin, and what it
// must repeat at its start; and the names the pieces get.
#include "split_scan.h"

#include "split.h"

#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace qlxconv {
namespace {

using qt::tok;

// The span borrows the string's storage, so the string must outlive every use of it; the tests
// here pass named strings, not temporaries.
std::span<const uint8_t> bytes(const std::string& s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// In a case's text, \x01 marks a cut after a line end and \x02 one at a
// word; the markers are taken out of the stream.
constexpr char kLineMark = '\x01';
constexpr char kWordMark = '\x02';

struct CutCase {
    const char* name;
    std::string marked;
};

// GoogleTest finds this overload by argument-dependent lookup and labels a failing parameter with
// its name; without it the raw bytes of the struct would be printed.
void PrintTo(const CutCase& c, std::ostream* os) {
    *os << c.name;
}

// A marker stands just before the byte where a piece may begin: "ab ", mark, "cd  ", mark, "e" is
// the stream "ab cd  e" with word cuts at 3 and 7, so a run of spaces gives one cut, after its
// last space. Where a marker follows a plain literal, one of the two is made a std::string first,
// since adding a char to a char pointer would only move the pointer. "\xff" and "c" stay apart
// because a hex escape takes in all the hex digits that follow it.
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
};

class CutPointTest : public ::testing::TestWithParam<CutCase> {};

TEST_P(CutPointTest, FindsExactlyTheMarkedCuts) {
    std::string stream;
    std::vector<std::pair<size_t, CutKind>> expected;
    for (char c : GetParam().marked) {
        if (c == kLineMark || c == kWordMark) {
            // The size so far is the offset in the stream without markers, so a marker does not
            // shift the offsets after it.
            expected.emplace_back(stream.size(),
                                  c == kLineMark ? CutKind::kLineEnd : CutKind::kWord);
        } else {
            stream += c;
        }
    }
    SplitScan scan = scan_for_split(bytes(stream));
    std::vector<std::pair<size_t, CutKind>> found;
    for (const CutPoint& p : scan.cuts) found.emplace_back(p.offset, p.kind);
    // Whole lists are compared: a missing cut, an extra one, a wrong kind or a different order
    // fails.
    EXPECT_EQ(found, expected);
}

INSTANTIATE_TEST_SUITE_P(Scanner, CutPointTest, ::testing::ValuesIn(cut_cases));

TEST(Scanner, DocumentEndsAtTheFirstByte255OutsideATokenOnly) {
    // Byte 255 as a token's field does not end the document, so the end is the stream's full size.
    std::string inside = tok("ZZZ", {"\xff"}) + "a";
    EXPECT_EQ(scan_for_split(bytes(inside)).document_end, inside.size());
    // Two literals, as "\xffcd" would be read as one hex escape too large for a char. The end is
    // 2, the offset of the byte 255 itself.
    std::string outside =
        "ab\xff"
        "cd";
    EXPECT_EQ(scan_for_split(bytes(outside)).document_end, 2u);
}

struct PreambleCase {
    const char* name;
    std::string before;    // the stream up to the cut
    std::string preamble;  // what the piece starting there begins with
};

void PrintTo(const PreambleCase& c, std::ostream* os) {
    *os << c.name;
}

// Strings at namespace scope are built in the order they are defined here, so these must stay
// above the table that joins them.
const std::string margins_1 = tok("RSM", {"0", "0", "1", "60"});
const std::string margins_2 = tok("RSM", {"0", "0", "10", "69"});
const std::string pitch = tok("RSP", {"0", "3"});
const std::string tabs_1 = tok("NTB", {"81"});
const std::string tabs_2 = tok("STB", {"0", "0", "40"});

// Layout is repeated by kind, not in stream order: in the second case margins_2 came before pitch,
// yet it goes last, and margins_1, which it replaced, is gone. A running text follows the layout
// in force where it began, and the layout in force at the cut comes after the running texts, which
// is why pitch stands twice in the last case.
const PreambleCase preamble_cases[] = {
    {"nothing in force", "a" + tok("HNL"), ""},
    {"the last of each layout kind, tab stops first",
     margins_1 + tabs_1 + "a" + tok("HNL") + margins_2 + pitch + "b" + tok("HNL"),
     tabs_1 + pitch + margins_2},
    {"the last bitmap of a tab-stop chain", tabs_1 + tok("TBT", {"2"}) + tabs_2 + "a" + tok("HNL"),
     tabs_2},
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
    // The scan covers the whole stream, so it has also met the layout and running text past the
    // cut; the offset passed below has to keep them out of the preamble.
    SplitScan scan = scan_for_split(bytes(stream));
    EXPECT_EQ(piece_preamble(scan, bytes(stream), c.before.size()), c.preamble);
}

INSTANTIATE_TEST_SUITE_P(Scanner, PreambleTest, ::testing::ValuesIn(preamble_cases));

TEST(Scanner, APieceEndsWithTheRunningTextsThatStartAfterIt) {
    std::string before = "a" + tok("HNL");
    std::string head = tok("HF1") + "head" + tok("HFX");
    std::string both = tok("HF1") + "h" + tok("HF2") + "f" + tok("HFX");
    // A running text counts only when its end token is complete: in the last case HFX has no \x1e
    // of its own, as the one there closes the ZZZ nested in it.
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

// Only a dot in the last path component counts, and not one that begins the name: "old.dir/report"
// gets its number at the end, and so does ".hidden".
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
