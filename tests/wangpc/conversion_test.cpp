// Documents from whole conversions through QLXT.
#include <gtest/gtest.h>

#include "input/lexer.h"
#include "platform/platform.h"
#include "support/conversion.h"
#include "support/document_fixture.h"

namespace {

using qt::block;
using qt::Bytes;
using qt::cat;
using qt::default_format_line;
using qt::header_block;

constexpr uint16_t kPageBreak = 16851;
constexpr uint16_t kStartRunningText1 = 28872;
constexpr uint16_t kStartRunningText2 = 29896;
constexpr uint16_t kEndRunningText = 24776;
constexpr uint16_t kTab = 18625;

// Three printable letters whose token code is `code`.
std::string name_of(uint16_t code) {
    for (int a = 0x40; a < 0x60; ++a)
        for (int b = 0x40; b < 0x60; ++b)
            for (int c = 0x20; c < 0x7F; ++c) {
                uint8_t name[3] = {static_cast<uint8_t>(a), static_cast<uint8_t>(b),
                                   static_cast<uint8_t>(c)};
                if (token_code(name) == code) return std::string(name, name + 3);
            }
    ADD_FAILURE() << "no name for token " << code;
    return "???";
}

std::string token(uint16_t code, std::initializer_list<std::string_view> params = {}) {
    return qt::tok(name_of(code), params);
}

Bytes one_run(uint8_t length_minus_1) {
    return {0xFF, length_minus_1, 0x00, 0x00, 0xFF};
}

// The body text of a document, format lines left out, page ends as "\f".
std::string body_text(const inspect::Document& d) {
    std::string out;
    for (const inspect::Record& r : d.records) {
        if (r.kind != inspect::RecordKind::kBodyPage) continue;
        if (!out.empty()) out += '\f';
        std::string t = inspect::record_plain_text(r);
        if (!t.empty() && t.back() == '\f') t.pop_back();
        out += t;
    }
    return out;
}

TEST(Conversion, TwoLettersGiveTheTwoBlockDocument) {
    qt::TempDir dir;
    qt::ConversionRun run = qt::convert(dir, "Hi");
    EXPECT_EQ(run.status, 0);
    Bytes expected = cat({
        header_block({1, 0, 0, 0, 0, 1}, {0xFE}),
        block(cat({default_format_line(), "Hi", {0x1F}, one_run(0x4D)})),
    });
    EXPECT_TRUE(qt::SameDocument(expected, run.document));
    EXPECT_EQ(run.heap_bytes_leaked, 0);
}

TEST(Conversion, EmptyInputGivesTheSmallestDocument) {
    qt::TempDir dir;
    qt::ConversionRun run = qt::convert(dir, "");
    EXPECT_EQ(run.status, 0);
    Bytes expected = cat(
        {header_block({1, 0, 0, 0, 0, 1}, {0xFE}), block({0x1F, 0xFF, 0x00, 0x00, 0x00, 0xFF})});
    EXPECT_TRUE(qt::SameDocument(expected, run.document));
}

// Converts input with status 0 into a well-formed document whose records
// hold exactly the text expected.
void expect_held_whole(const std::string& input, const std::string& expected, size_t which) {
    qt::TempDir dir;
    qt::ConversionRun run = qt::convert(dir, input);
    ASSERT_EQ(run.status, 0) << which;
    ASSERT_TRUE(qt::WellFormed(run.document)) << which;
    inspect::Document d = qt::parse(run.document);
    std::string held;
    for (const inspect::Record& r : d.records) held += inspect::record_plain_text(r);
    EXPECT_EQ(held, expected) << which;
}

TEST(Conversion, TextOfAnyLengthGivesAWellFormedDocumentThatHoldsIt) {
    // Around the block ends, the 256-byte cuts and the four-block page close.
    const size_t lengths[] = {1,    180,  181,  436,  437,  946,   947,   948,   1969,
                              3967, 3968, 3969, 7936, 7937, 12000, 50000, 123456};
    for (size_t n : lengths) {
        std::string input;
        for (size_t i = 0; i < n; ++i) input += static_cast<char>(0x20 + (i * 7) % 0x5F);
        expect_held_whole(input, input, n);
    }
}

// A run list already at its limit when a block fills: the next block's first
// byte closes the page like any other byte would, instead of going in and
// overflowing the list.
TEST(Conversion, ARunListFullAtABlockEndClosesThePage) {
    for (size_t lead : {820u, 826u, 830u}) {
        std::string input(lead, 'x');
        for (int i = 0; i < 100; ++i)
            input +=
                "\x1b\x1d"
                "BUL\x1e"
                "a\x1b\x1d"
                "EUL\x1e"
                "a";
        for (int i = 0; i < 10; ++i) input += " tail";
        expect_held_whole(input,
                          std::string(lead, 'x') + std::string(200, 'a') +
                              " tail tail tail tail tail tail tail tail tail tail",
                          lead);
    }
}

TEST(Conversion, TextBeyondThePageIndexStopsWith11AfterPage123) {
    qt::TempDir dir;
    qt::ConversionRun run = qt::convert(dir, std::string(123 * 4100, 'w'));
    EXPECT_EQ(run.status, 11);
    ASSERT_TRUE(qt::WellFormed(run.document));
    inspect::Document d = qt::parse(run.document);
    EXPECT_EQ(d.records.size(), 123u);
    EXPECT_EQ(d.page_index[0], 123);
    EXPECT_EQ(d.page_index[127], d.records.back().first_block);
}

TEST(Conversion, PageBreaksFillThePageIndex) {
    std::string input;
    for (int i = 0; i < 200; ++i) input += "p" + token(kPageBreak);
    qt::TempDir dir;
    qt::ConversionRun run = qt::convert(dir, input);
    EXPECT_EQ(run.status, 11);
    ASSERT_TRUE(qt::WellFormed(run.document));
    inspect::Document d = qt::parse(run.document);
    ASSERT_EQ(d.records.size(), 123u);
    EXPECT_EQ(d.page_index[127], 123);
    EXPECT_EQ(inspect::record_plain_text(d.records[122]), "p");
}

TEST(Conversion, OneTabAtTheLastPageCannotOverrunThePageIndex) {
    std::string input;
    for (int i = 0; i < 122; ++i) input += "p" + token(kPageBreak);
    // The tab's first space closes page 122; its other spaces fill page 123.
    input += token(kTab, {"10", "0", "30000"}) + "after";
    qt::TempDir dir;
    qt::ConversionRun run = qt::convert(dir, input);
    EXPECT_EQ(run.status, 11);
    ASSERT_TRUE(qt::WellFormed(run.document));
    inspect::Document d = qt::parse(run.document);
    ASSERT_EQ(d.records.size(), 123u);
    EXPECT_EQ(d.records[122].blocks.size(), 4u);
}

TEST(Conversion, LongTabOpensPagesAsItGoes) {
    qt::TempDir dir;
    qt::ConversionRun run = qt::convert(dir, "a" + token(kTab, {"10", "0", "30000"}) + "b");
    EXPECT_EQ(run.status, 0);
    ASSERT_TRUE(qt::WellFormed(run.document));
    inspect::Document d = qt::parse(run.document);
    EXPECT_GT(d.records.size(), 7u);
    std::string text = body_text(d);
    std::erase(text, '\f');
    EXPECT_EQ(text, "a" + std::string(29997, ' ') + "b");  // columns 2 to 29998
}

TEST(Conversion, RunningTextsBecomeRecordsAfterTheBody) {
    std::string input = "x" + token(kStartRunningText2) + "F" + token(kEndRunningText) +
                        token(kStartRunningText1) + "H" + token(kEndRunningText);
    qt::TempDir dir;
    qt::ConversionRun run = qt::convert(dir, input);
    EXPECT_EQ(run.status, 0);
    Bytes expected = cat({
        header_block({3, 0, 3, 2, 0, 1}, {0xFE, 0xFD, 0xFC}),
        block(cat({default_format_line(), "x", {0x1F}, one_run(0x4C)})),
        block(cat({default_format_line(), "F", {0x1F}, one_run(0x4C)})),
        block(cat({default_format_line(), "H", {0x1F}, one_run(0x4C)})),
    });
    EXPECT_TRUE(qt::SameDocument(expected, run.document));
}

TEST(Conversion, InputEndingInsideARunningTextStillGivesAWellFormedDocument) {
    std::string input = "body" + token(kStartRunningText1) + std::string(3000, 'h');
    qt::TempDir dir;
    qt::ConversionRun run = qt::convert(dir, input);
    EXPECT_EQ(run.status, 0);
    ASSERT_TRUE(qt::WellFormed(run.document));
    EXPECT_EQ(qt::parse(run.document).page_index[2], 2);
}

// Token letters that the block store does not store (0x00) or that the layout
// reserves (0x1F ends a page, 0x86 opens a format line) are left out of inline
// marks, and the runs stay in step with the text.
TEST(Conversion, InlineMarksLeaveOutLettersTheDocumentCannotHold) {
    struct Case {
        std::string letters, body;
    } cases[] = {
        {std::string("\x00ZZ", 3), "a<ZZ> b"},
        {"\x1f\x86Q", "a<Q> b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        std::string input = "a\x1b\x1d" + c.letters + "\x1e" + "b";
        qt::TempDir dir;
        qt::ConversionRun run = qt::convert(dir, input, qt::ConversionCall{}.option("/PC"));
        ASSERT_TRUE(qt::WellFormed(run.document));
        EXPECT_EQ(body_text(qt::parse(run.document)), c.body);
    }
}

TEST(Conversion, WriteFaultsEndTheConversionWithTheirStatus) {
    // Every write of a three-block document in turn: an error is 4, a write
    // that makes no progress (a full disk) is 10, and nothing leaks.
    std::string input(2500, 'k');
    for (int k = 1; k <= 8; ++k) {
        for (WriteFault f : {WriteFault::kError, WriteFault::kNothing}) {
            qt::TempDir dir;
            fault_plan_reset();
            fault_plan().fail_write_at = k;
            fault_plan().write_fault = f;
            qt::ConversionRun run = qt::convert(dir, input);
            fault_plan_reset();
            EXPECT_EQ(run.status, f == WriteFault::kError ? 4 : 10) << "write " << k;
            EXPECT_EQ(run.heap_bytes_leaked, 0) << "write " << k;
            EXPECT_EQ(run.descriptors_leaked, 0) << "write " << k;
        }
    }
}

}  // namespace
