// The fixed tables and byte classes, held against values written out here by
// hand rather than derived from the code: a changed entry anywhere fails.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "state/status.h"
#include "token_run.h"
#include "tokens/dispatch.h"
#include "tokens/token_table.h"

namespace {

using inspect::RecordKind;
using qt::TokenRun;

// What a table row must hold, without its name: the name only labels a failure. In `character`, 0
// stands for a row that emits no character of its own.
struct ExpectedRow {
    uint16_t code;
    uint16_t character;
    TokenHandler handler;
    // Nonzero only in rows of set_attribute, where the start tokens carry 1, 2, 3, 6 and 18 and
    // the rows that switch off carry 0.
    uint8_t attribute;
};

// clang-format off
constexpr ExpectedRow kExpectedRows[] = {
    {12755, 0,    end_soft_line,          0},
    {12744, 0x83, end_hard_line,          0},
    {25219, 0x81, ignore_token,           0},
    {20581, 0,    ignore_token,           0},
    { 2100, 0x82, ignore_token,           0},
    {13971, 0x84, add_indent,             0},
    { 2692, 0x85, ignore_token,           0},
    {12962, 0,    set_attribute,          1},
    {12965, 0,    set_attribute,          0},
    {21634, 0,    set_attribute,          2},
    {21637, 0,    set_attribute,          0},
    {19987, 0,    set_attribute,          3},
    {19973, 0,    set_attribute,          0},
    {19539, 0,    set_attribute,          6},
    {19525, 0,    set_attribute,          0},
    {20546, 0,    set_attribute,         18},
    {20549, 0,    set_attribute,          0},
    {17010, 0,    set_pitch,              0},
    {13938, 0,    set_margins,            0},
    { 2702, 0,    set_tab_stops,          0},
    { 2707, 0,    set_tab_stops,          0},
    {16851, 0,    break_page,             0},
    {16840, 0,    break_page,             0},
    {24744, 0,    put_placeholder_x,      0},
    {28872, 0,    start_running_text_1,   0},
    {29896, 0,    start_running_text_2,   0},
    {24776, 0,    end_running_text,       0},
    {18625, 0,    put_tab,                0},
    {20517, 0,    ignore_token,           0},
    {19587, 0,    ignore_token,           0},
    {13410, 0,    ignore_token,           0},
    { 2152, 0x83, ignore_token,           0},
    { 2163, 0x83, ignore_token,           0},
    { 7269, 0x83, ignore_token,           0},
    {16773, 0,    break_page,             0},
    {13957, 0,    ignore_token,           0},
    {17029, 0,    break_page,             0},
    {17000, 0x20, ignore_token,           0},
    {18510, 0xAB, ignore_token,           0},
    {13711, 0,    ignore_token,           0},
    {19728, 0x20, ignore_token,           0},
    {14864, 0,    put_placeholder_hashes, 0},
    {12499, 0,    ignore_token,           0},
    { 3336, 0x2D, ignore_token,           0},
    {12552, 0x2D, end_soft_line,          0},
    { 3347, 0,    ignore_token,           0},
    {12563, 0,    end_soft_line,          0},
    {15891, 0,    ignore_token,           0},
    {17043, 0,    ignore_token,           0},
    {19573, 0,    put_char_codes,         0},
};

// Kept in ascending order. The test below compares position by position, so a code put in the
// wrong place fails even when the table holds the same set.
constexpr uint16_t kSilentCodes[] = {
     1124,  3376,  4296,  4388,  4581,  4595,  4717,  4845,  6436,
     8241,  8399,  8402,  8621,  8727,  8950,  9751,  9843,  9974,
    12978, 16002, 16869, 17140, 18918, 19501, 19565, 19977, 20690,
    22665, 22672, 23273, 23280, 23981, 24376, 32375, 33303, 33399,
};
// clang-format on

constexpr size_t kExpectedRowCount = std::size(kExpectedRows);
// Taken from the array itself, so the static_assert below notices a code added to or lost from the
// hand-written list.
constexpr size_t kSilentCount = std::size(kSilentCodes);

// The total is asserted before either loop runs, because both index token_table directly and would
// read past its end if the table were shorter than the 86 expected rows.
TEST(TokenTable, HoldsTheFiftyRowsInOrderThenTheSilentCodes) {
    static_assert(kExpectedRowCount == 50 && kSilentCount == 36);
    ASSERT_EQ(std::size(token_table), kExpectedRowCount + kSilentCount);
    for (size_t i = 0; i < kExpectedRowCount; ++i) {
        const ExpectedRow& want = kExpectedRows[i];
        const TokenEntry& row = token_table[i];
        SCOPED_TRACE(row.name);
        // Rows are numbered from 1 in the messages, so index 0 is reported as row 1.
        EXPECT_EQ(row.code, want.code) << "row " << i + 1;
        EXPECT_EQ(row.character, want.character) << "row " << i + 1;
        EXPECT_EQ(row.handler, want.handler) << "row " << i + 1;
        EXPECT_EQ(row.attribute, want.attribute) << "row " << i + 1;
    }
    for (size_t i = 0; i < kSilentCount; ++i) {
        // The silent codes follow the fifty rows directly: i = 0 is table index 50 and i = 35 is
        // index 85, the last.
        const TokenEntry& row = token_table[kExpectedRowCount + i];
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.code, kSilentCodes[i]);
        EXPECT_EQ(row.character, 0);
        // A silent row differs from an ignore_token row in its handler and therefore in how far it
        // reads; its character and attribute must both be 0.
        EXPECT_EQ(row.handler, skip_silent_token);
        EXPECT_EQ(row.attribute, 0);
    }
}

// The lookup finds, for every one of the 65536 codes, the row a scan of the
// table from its first row finds, and nothing for a code without a row.
TEST(TokenTable, LookupAgreesWithAScanForEveryCode) {
    int found = 0;
    // The counter is wider than a code on purpose: a 16-bit one would wrap from 0xFFFF to 0 and
    // the loop would not end.
    for (uint32_t code = 0; code <= 0xFFFF; ++code) {
        const TokenEntry* scanned = nullptr;
        for (const TokenEntry& row : token_table) {
            if (row.code == code) {
                scanned = &row;
                break;
            }
        }
        // Compares addresses, not contents, so the lookup must return the very row of token_table,
        // and a null pointer for a code without a row.
        ASSERT_EQ(find_token(static_cast<uint16_t>(code)), scanned) << "code " << code;
        found += scanned != nullptr ? 1 : 0;
    }
    // The two numbers agree only when no code occurs twice. With one duplicate among 86 rows the
    // scan would stop at the first of the pair, and just 85 codes would be found.
    EXPECT_EQ(found, static_cast<int>(std::size(token_table)));
}

// How far each handler reads, as the format's rows tell the host: a row
// whose Reading is not its handler's would make the host's scanner end that
// token elsewhere than the filter. The short-sequence comparison of the
// scanner with the filter reaches only a few names; this reaches every row.
struct HandlerReading {
    TokenHandler handler;
    Reading reading;
};

// Each handler in the table needs one entry here. A new handler without an entry stops the test
// below at the first row that uses it.
const HandlerReading kHandlerReadings[] = {
    {end_soft_line, Reading::kNested},
    {end_hard_line, Reading::kNested},
    {ignore_token, Reading::kNested},
    {set_attribute, Reading::kNested},
    {break_page, Reading::kNested},
    {put_placeholder_x, Reading::kNested},
    {put_placeholder_hashes, Reading::kNested},
    {start_running_text_1, Reading::kNested},
    {start_running_text_2, Reading::kNested},
    {end_running_text, Reading::kNested},
    {skip_silent_token, Reading::kToFirstRs},
    {set_margins, Reading::kToFirstRs},
    {set_pitch, Reading::kToFirstRs},
    {set_tab_stops, Reading::kTabStops},
    {add_indent, Reading::kIndent},
    {put_tab, Reading::kTab},
    {put_char_codes, Reading::kCharCodes},
};

// Row r of format_tokens is held against row r of token_table, so both tables must keep the same
// order; a row inserted in one alone shifts every comparison after it.
TEST(TokenTable, EveryRowReadsAsItsFormatRowSays) {
    for (int r = 0; r < kFormatTokenRows; ++r) {
        const HandlerReading* known = nullptr;
        for (const HandlerReading& h : kHandlerReadings)
            if (h.handler == token_table[r].handler) known = &h;
        // An ASSERT rather than an EXPECT, because the next line dereferences the pointer.
        ASSERT_NE(known, nullptr) << token_table[r].name << ": a handler without a reading";
        EXPECT_EQ(format_tokens[r].reading, known->reading) << token_table[r].name;
    }
}

// Entry k is the character for code 0x80 + k, sixteen codes a line.
const char* const kCharMapLines[] = {
    "99 E8 AE A0 A3 A1 A6 A9 AC AF AD C6 C3 C4 93 96",  // 80..8F
    "9E A8 98 C9 CC CA E5 E6 79 BC D8 7F F0 F2 50 F1",  // 90..9F
    "A2 C5 CB E7 C8 B8 DC EC 8F 2D 2D F4 F3 8E DD ED",  // A0..AF
    "58 58 58 7C 2B 2B 2B 2B 2B 2B 7C 2B 2B 2B 2B 2B",  // B0..BF
    "2B 2B 2B 2B 2D 2B 2B 2B 2B 2B 2B 2B 2B 3D 2B 2B",  // C0..CF
    "2B 2B 2B 2B 2B 2B 2B 2B 2B 2B 2B 58 58 58 58 58",  // D0..DF
    "61 EE 58 58 58 58 58 58 58 58 58 58 58 CF 58 58",  // E0..EF
    "3D 8D 3E 3C 58 58 58 7E 80 9B 58 58 58 58 87 58",  // F0..FF
};

// Turns the eight lines into 128 bytes in code order. Entry k sits in line k / 16 at pair k % 16,
// so code 0x91 is k = 17: the second line's second pair, 0xA8.
std::vector<uint8_t> expected_char_map() {
    std::vector<uint8_t> out;
    for (const char* line : kCharMapLines) {
        for (int i = 0; i < 16; ++i) {
            unsigned v = 0;
            // A pair and its space take three characters, so pair i starts at 3 * i. The width in
            // %2x keeps the read to one pair.
            std::sscanf(line + 3 * i, "%2x", &v);
            out.push_back(static_cast<uint8_t>(v));
        }
    }
    return out;
}

// The record text after its leading format line.
std::vector<uint8_t> body_text(const inspect::Document& doc) {
    // Takes the first record that is page 1 of the body and gives an empty vector when there is
    // none. Only the first format line is cut off; a later one would stay in the returned bytes.
    for (const inspect::Record& r : doc.records) {
        if (r.kind != RecordKind::kBodyPage || r.page != 1) continue;
        if (r.format_lines.empty()) return r.text;
        // Everything up to the end of the format line is skipped, so bytes standing before it
        // would be lost as well.
        size_t from = r.format_lines[0].offset + r.format_lines[0].width;
        return std::vector<uint8_t>(r.text.begin() + static_cast<std::ptrdiff_t>(from),
                                    r.text.end());
    }
    return {};
}

// Feeds all 128 codes as parameters of a single token, so the body must come out as the map
// itself, in order and with nothing dropped.
TEST(CharacterMap, EveryCodeFrom128To255BecomesItsCharacterInTheBody) {
    std::vector<uint8_t> want = expected_char_map();
    ASSERT_EQ(want.size(), 128u);
    // The escape \x1d ends at the U, which is no hexadecimal digit. A name beginning with A to F
    // would be swallowed into the escape.
    std::string token = "\x1b\x1dUCS";
    for (int code = 0x80; code <= 0xFF; ++code) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02X", code);
        token += std::string(hex) + "\x1f";
    }
    token += "\x1e";
    TokenRun r(token);
    ASSERT_EQ(r.run(), 0);
    // The column starts at 1 and moves by one for each mapped character, so 128 codes leave it at
    // 129.
    EXPECT_EQ(r.s.text.column, 1 + 128);
    inspect::Document doc = r.finish();
    EXPECT_EQ(body_text(doc), want);
    EXPECT_EQ(inspect::check_document(r.document_bytes()), std::vector<std::string>{});
}

// How the main loop takes each byte value.
enum class ByteClass { kText, kEscape, kStray, kEnd };

// Both ends belong to the range.
struct ByteRange {
    int first, last;
    ByteClass kind;
};
// The six ranges join without a gap or an overlap from 0x00 to 0xFF, which is what lets the test
// claim every byte value.
constexpr ByteRange kByteClasses[] = {
    {0x00, 0x1A, ByteClass::kStray}, {0x1B, 0x1B, ByteClass::kEscape},
    {0x1C, 0x1F, ByteClass::kStray}, {0x20, 0x7F, ByteClass::kText},
    {0x80, 0xFE, ByteClass::kStray}, {0xFF, 0xFF, ByteClass::kEnd},
};

// Each value stands between an a and a z in a run of its own, so the result shows what happens to
// the byte and also whether the byte after it survives.
TEST(ByteClasses, EveryByteValueIsTextEscapeStrayOrTheEnd) {
    for (const ByteRange& range : kByteClasses) {
        for (int b = range.first; b <= range.last; ++b) {
            SCOPED_TRACE(b);
            const uint8_t byte = static_cast<uint8_t>(b);
            // Appending a char keeps a 0x00 byte inside the string; a C string would end at it.
            TokenRun r(std::string("a") + static_cast<char>(byte) + "z");
            ASSERT_EQ(r.run(), 0);
            std::vector<uint8_t> body;
            int16_t status = kOk;
            int16_t column = 0;
            // The expected column is 1 plus the number of characters that reach the body: 4 for
            // three, 3 for two, 2 for the a alone.
            switch (range.kind) {
                case ByteClass::kText:
                    body = {'a', byte, 'z'};
                    column = 4;
                    break;
                case ByteClass::kStray:  // dropped, and the text after it goes on
                    body = {'a', 'z'};
                    status = kStrayByte;
                    column = 3;
                    break;
                case ByteClass::kEscape:  // no GS after it: the byte after it goes too
                    body = {'a'};
                    status = kStrayByte;
                    column = 2;
                    break;
                case ByteClass::kEnd:  // nothing after it is read
                    body = {'a'};
                    column = 2;
                    break;
            }
            // Status and column are read before finish(), which goes on working on the same state
            // and then releases the reader.
            EXPECT_EQ(r.s.pending_status, status);
            EXPECT_EQ(r.s.text.column, column);
            EXPECT_EQ(body_text(r.finish()), body);
        }
    }
}

}  // namespace
