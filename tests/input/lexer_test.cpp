#include "input/lexer.h"

#include <algorithm>

#include "input/input_fixture.h"

namespace qt {
namespace {

using LexerTest = InputTest;

// ---- token codes ------------------------------------------------------------

struct CodeCase {
    std::string_view name;
    uint16_t code;
};
constexpr CodeCase code_cases[] = {
    {"AAA", 1 + 1 * 32 + 1 * 1024},
    {"ABC", 3137},
    {"DID", kLeadingDocumentToken},
    {"ZZZ", 26 + 26 * 32 + 26 * 1024},
    {"AB0", 1 + 2 * 32 + 27 * 1024},  // digits follow the letters in the third place
    {"AB9", 1 + 2 * 32 + 36 * 1024},
    {"AB ", 1 + 2 * 32},  // the space, lower case and punctuation all give index 0
    {"ABa", 1 + 2 * 32},
    {"AB.", 1 + 2 * 32},
    {"AB\x1e", 1 + 2 * 32},
    // Nothing is masked: 'a' - 64 = 33 sets bit 5, which 'A' in the second
    // place sets anyway, so "aAA" and "AAA" share a code.
    {"aAA", 1057},
    {"``A", 32 | 32 * 32 | 1 * 1024},  // a byte from 96 up spills into the next field
    {"0AA", 0xFFF0},                   // '0' - 64 = -16 sets every bit from 4 up
    {"A0A", 0xFE01},                   // -16 << 5 sets every bit from 9 up
    {"A\xff"
     "A",
     1 | 191 * 32 | 1 * 1024},
};

TEST(TokenCode, PacksTheThreeNameBytesWithoutMasking) {
    for (const auto& c : code_cases) {
        EXPECT_EQ(token_code(reinterpret_cast<const uint8_t*>(c.name.data())), c.code)
            << "name " << c.name;
    }
}

// The third place counts A..Z as 1..26 and 0..9 as 27..36.
TEST(TokenCode, TheThirdPlaceHoldsEveryLetterAndDigitInOrder) {
    const std::string_view third = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (size_t k = 0; k < third.size(); ++k) {
        const uint8_t name[3] = {'A', 'A', static_cast<uint8_t>(third[k])};
        EXPECT_EQ(token_code(name), 1 + 32 + (k + 1) * 1024) << third[k];
    }
}

// ---- parameter readers --------------------------------------------------------

enum Base { kDec, kHex };
struct ParamCase {
    std::string_view bytes;
    Base base;
    int16_t first, second;  // two calls in a row
    int16_t next;           // the byte that follows, -1 at the end
};
constexpr ParamCase param_cases[] = {
    {"12\x1f", kDec, 12, -1, -1},
    {"\x1f", kDec, 0, -1, -1},      // an empty parameter ended by US is 0
    {"\x1e", kDec, -1, -1, 0x1E},   // ... ended by RS is -1, again and again
    {"0\x1e", kDec, -1, -1, 0x1E},  // so is a 0 before RS
    {"0\x1f", kDec, 0, -1, -1},
    {"007\x1e", kDec, 7, -1, 0x1E},
    {"-5\x1f", kDec, 5, -1, -1},          // no sign: the minus is skipped
    {"40000\x1f", kDec, -25536, -1, -1},  // 16-bit wrap
    {"32768\x1f", kDec, -32768, -1, -1},
    {"65536\x1f", kDec, 0, -1, -1},
    {"65535\x1e", kDec, -1, -1, 0x1E},  // wraps to -1, which is not above 0
    {"3\x1f"
     "4\x1e",
     kDec, 3, 4, 0x1E},
    {"1\x1b\x1d"
     "2\x1f",
     kDec, 12, -1, -1},  // ESC and GS are skipped like letters
    {"\x1b\x1d"
     "AB7"
     "9\x1f",
     kDec, 79, -1, -1},        // a digit as third name byte counts
    {"12", kDec, 12, -1, -1},  // the end of input after digits
    {"", kDec, -1, -1, -1},    // ... and with none
    {"1F\x1f", kHex, 31, -1, -1},
    {"1f\x1f", kHex, 31, -1, -1},
    {"FFFF\x1f", kHex, -1, -1, -1},
    {"8000\x1f", kHex, -32768, -1, -1},
    {"7fff\x1e", kHex, 32767, -1, 0x1E},
    {"g1\x1f", kHex, 1, -1, -1},
    {"\x1b\x1d"
     "ABC"
     "1\x1f",
     kHex, static_cast<int16_t>(0xABC1), -1, -1},  // name letters count
    {"\x1e", kHex, -1, -1, 0x1E},
};

TEST_F(LexerTest, ParameterReadersFollowTheirUsAndRsRules) {
    for (const auto& c : param_cases) {
        SCOPED_TRACE(::testing::PrintToString(std::string(c.bytes)) +
                     (c.base == kHex ? " hex" : " decimal"));
        ASSERT_EQ(open_input(c.bytes), 0);
        auto read = c.base == kHex ? read_hex_param : read_decimal_param;
        EXPECT_EQ(read(s), c.first);
        EXPECT_EQ(read(s), c.second);
        EXPECT_EQ(read_byte(s), c.next);
    }
}

// ---- skipping -------------------------------------------------------------

struct SkipCase {
    std::string_view bytes;  // the rest of a token after its name
    std::string_view after_skip_token, after_skip_to_end;
};
const SkipCase skip_cases[] = {
    {"1\x1f\x1b\x1d"
     "BBB2\x1f\x1e"
     "3\x1e"
     "rest",
     "rest",
     "3\x1e"
     "rest"},
    {"\x1b\x1d"
     "BBB\x1b\x1d"
     "CCC\x1e\x1e\x1e"
     "rest",
     "rest",
     "\x1e\x1e"
     "rest"},
    {"\x1e"
     "rest",
     "rest", "rest"},
    {"12\x1f"
     "no end",
     "", ""},
};

TEST_F(LexerTest, SkipTokenCountsNestingAndSkipToTokenEndDoesNot) {
    for (const auto& c : skip_cases) {
        SCOPED_TRACE(::testing::PrintToString(std::string(c.bytes)));
        ASSERT_EQ(open_input(c.bytes), 0);
        skip_token(s);
        EXPECT_EQ(read_to_end(), c.after_skip_token);
        ASSERT_EQ(open_input(c.bytes), 0);
        skip_to_token_end(s);
        EXPECT_EQ(read_to_end(), c.after_skip_to_end);
    }
}

// ---- looking ahead ----------------------------------------------------------

struct LookCase {
    std::string_view bytes;
    uint16_t code;
    int16_t result;
};
const LookCase look_cases[] = {
    {"\x1b\x1d"
     "DID\x1e"
     "x",
     4388, 0},
    {"\x1b\x1d"
     "DID",
     4388, 0},
    {"\x1b\x1d"
     "DID",
     4389, -1},
    {"\x1b\x1d"
     "DI",
     4388, -1},  // fewer than five bytes left
    {"", 4388, -1},
    {"X\x1d"
     "DID",
     4388, 0},  // the first byte is not examined
    {"\x1bX"
     "DID",
     4388, -1},  // the second must be GS
    {"\x1b\x1d"
     "aAA",
     1057, 0},  // the code decides, not the letters
};

TEST_F(LexerTest, NextTokenIsConsumesNothingAndCountsTheBytesOnce) {
    for (const auto& c : look_cases) {
        SCOPED_TRACE(::testing::PrintToString(std::string(c.bytes)));
        ASSERT_EQ(open_input(c.bytes), 0);  // the last case's untold ticks are told here
        s.progress.count = 0;
        const auto size = static_cast<int64_t>(c.bytes.size());
        EXPECT_EQ(next_token_is(s, c.code), c.result);
        const int64_t first_look = std::min<int64_t>(size + 1, 5);  // a -1 ticks too
        EXPECT_EQ(ticks(), first_look);
        EXPECT_EQ(next_token_is(s, c.code), c.result) << "the stream is as it was";
        if (size >= 5) {
            EXPECT_EQ(ticks(), first_look) << "given-back bytes tick once";
        }
        EXPECT_EQ(read_to_end(), c.bytes);
    }
}

struct LeadingCase {
    std::string bytes;
    std::string rest;  // what the main loop reads afterwards
};

TEST_F(LexerTest, ReadLeadingTokenConsumesOnlyTheLeadingDocumentToken) {
    const LeadingCase cases[] = {
        {tok("DID", {"1"}) + "Hi", "Hi"},
        {tok("DID") + "Hi", "Hi"},
        {tok("DID", {"1", "2", "3"}) + "Hi", "Hi"},
        {"\x1b\x1d"
         "DID7\x1e"
         "Hi",
         "Hi"},
        {"\x1b\x1d"
         "DID1\x1f" +
             tok("AAA", {"5"}) +
             "\x1e"
             "Hi",
         "Hi"},
        {tok("DIE", {"1"}) + "Hi", tok("DIE", {"1"}) + "Hi"},
        {tok("AAA") + tok("DID"), tok("AAA") + tok("DID")},
        {"Hello", "Hello"},
        {"\x1b", "\x1b\xff\xff\xff\xff"},  // bytes past the end come back as 255
        {"\x1b\x1d"
         "D",
         "\x1b\x1d"
         "D\xff\xff"},
        {"", "\xff"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.bytes));
        ASSERT_EQ(open_input(c.bytes), 0);
        read_leading_token(s);
        EXPECT_EQ(read_to_end(), c.rest);
    }
}

}  // namespace
}  // namespace qt
