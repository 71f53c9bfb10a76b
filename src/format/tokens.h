// Every token the filter knows, with what more than the filter needs of it:
// its letters and code, the character its row puts into the text, the
// attribute it sets, and how far its handler reads. The filter's token table
// (tokens/token_table.h) adds the handlers and is held equal to these rows,
// in the same order, at compile time. A token without a row is unlisted:
// reported, and skipped with nested tokens counted.
#pragma once

#include <cstdint>

#include "format/stream_bytes.h"

// How a token's handler consumes what follows its letters.
enum class Reading : uint8_t {
    kNested,     // everything through the RS that closes it, nested tokens counted
    kToFirstRs,  // its parameters, then everything through the first RS
    kTabStops,   // to the first RS, then each token chained after it the same way
    kIndent,     // two decimal parameters, then as kNested
    kTab,        // a decimal parameter, two more after a 10, then as kNested
    kCharCodes,  // hexadecimal parameters up to the first negative one, then as kNested
};

// What a token does to the text, for the writer and the split scanner.
enum class Effect : uint8_t {
    kNone,
    kSoftLineEnd,
    kHardLineEnd,
    kAttribute,
    kMargins,
    kPitch,
    kTabStops,
    kPageBreak,
    kRunningText1,
    kRunningText2,
    kRunningTextEnd,
    kTab,
    kIndent,
    kCharCodes,
    kPlaceholder,
};

struct FormatToken {
    char name[4];
    uint16_t code;       // token_code(name)
    uint16_t character;  // put into the text before the handler runs; 0 for none
    uint8_t attribute;   // the value an attribute token sets (its end tokens 0)
    Reading reading;
    Effect effect;
};

// clang-format off
inline constexpr FormatToken format_tokens[] = {
    //  name   code   character attribute reading             effect
    {"SNL", 12755, 0,     0, Reading::kNested,    Effect::kSoftLineEnd},
    {"HNL", 12744, 0x83,  0, Reading::kNested,    Effect::kHardLineEnd},
    {"CTX", 25219, 0x81,  0, Reading::kNested,    Effect::kNone},
    {"ECT", 20581, 0,     0, Reading::kNested,    Effect::kNone},
    {"TAB",  2100, 0x82,  0, Reading::kNested,    Effect::kNone},
    {"STM", 13971, 0x84,  0, Reading::kIndent,    Effect::kIndent},
    {"DTB",  2692, 0x85,  0, Reading::kNested,    Effect::kNone},
    {"BUL", 12962, 0,     1, Reading::kNested,    Effect::kAttribute},
    {"EUL", 12965, 0,     0, Reading::kNested,    Effect::kAttribute},
    {"BDU", 21634, 0,     2, Reading::kNested,    Effect::kAttribute},
    {"EDU", 21637, 0,     0, Reading::kNested,    Effect::kAttribute},
    {"SPS", 19987, 0,     3, Reading::kNested,    Effect::kAttribute},
    {"EPS", 19973, 0,     0, Reading::kNested,    Effect::kAttribute},
    {"SBS", 19539, 0,     6, Reading::kNested,    Effect::kAttribute},
    {"EBS", 19525, 0,     0, Reading::kNested,    Effect::kAttribute},
    {"BBT", 20546, 0,    18, Reading::kNested,    Effect::kAttribute},
    {"EBT", 20549, 0,     0, Reading::kNested,    Effect::kAttribute},
    {"RSP", 17010, 0,     0, Reading::kToFirstRs, Effect::kPitch},
    {"RSM", 13938, 0,     0, Reading::kToFirstRs, Effect::kMargins},
    {"NTB",  2702, 0,     0, Reading::kTabStops,  Effect::kTabStops},
    {"STB",  2707, 0,     0, Reading::kTabStops,  Effect::kTabStops},
    {"SNP", 16851, 0,     0, Reading::kNested,    Effect::kPageBreak},
    {"HNP", 16840, 0,     0, Reading::kNested,    Effect::kPageBreak},
    {"HEX", 24744, 0,     0, Reading::kNested,    Effect::kPlaceholder},
    {"HF1", 28872, 0,     0, Reading::kNested,    Effect::kRunningText1},
    {"HF2", 29896, 0,     0, Reading::kNested,    Effect::kRunningText2},
    {"HFX", 24776, 0,     0, Reading::kNested,    Effect::kRunningTextEnd},
    {"AFR", 18625, 0,     0, Reading::kTab,       Effect::kTab},
    {"EAT", 20517, 0,     0, Reading::kNested,    Effect::kNone},
    {"CDS", 19587, 0,     0, Reading::kNested,    Effect::kNone},
    {"BCM", 13410, 0,     0, Reading::kNested,    Effect::kNone},
    {"HCB",  2152, 0x83,  0, Reading::kNested,    Effect::kNone},
    {"SCB",  2163, 0x83,  0, Reading::kNested,    Effect::kNone},
    {"ECG",  7269, 0x83,  0, Reading::kNested,    Effect::kNone},
    {"ELP", 16773, 0,     0, Reading::kNested,    Effect::kPageBreak},
    {"ETM", 13957, 0,     0, Reading::kNested,    Effect::kNone},
    {"ETP", 17029, 0,     0, Reading::kNested,    Effect::kPageBreak},
    {"HSP", 17000, 0x20,  0, Reading::kNested,    Effect::kNone},
    {"NBR", 18510, 0xAB,  0, Reading::kNested,    Effect::kNone},
    {"OLM", 13711, 0,     0, Reading::kNested,    Effect::kNone},
    {"PHS", 19728, 0x20,  0, Reading::kNested,    Effect::kNone},
    {"PPN", 14864, 0,     0, Reading::kNested,    Effect::kPlaceholder},
    {"SFL", 12499, 0,     0, Reading::kNested,    Effect::kNone},
    {"HHC",  3336, 0x2D,  0, Reading::kNested,    Effect::kNone},
    {"HHL", 12552, 0x2D,  0, Reading::kNested,    Effect::kSoftLineEnd},
    {"SHC",  3347, 0,     0, Reading::kNested,    Effect::kNone},
    {"SHL", 12563, 0,     0, Reading::kNested,    Effect::kSoftLineEnd},
    {"SPO", 15891, 0,     0, Reading::kNested,    Effect::kNone},
    {"STP", 17043, 0,     0, Reading::kNested,    Effect::kNone},
    {"UCS", 19573, 0,     0, Reading::kCharCodes, Effect::kCharCodes},
    // silent: carried by sources, of no effect, never reported; their
    // parameters hold no nested tokens, so they end at the first RS
    {"DCA",  1124, 0,     0, Reading::kToFirstRs, Effect::kNone},
    {"PIC",  3376, 0,     0, Reading::kToFirstRs, Effect::kNone},
    {"HFD",  4296, 0,     0, Reading::kToFirstRs, Effect::kNone},
    {"DID",  4388, 0,     0, Reading::kToFirstRs, Effect::kNone},
    {"EOD",  4581, 0,     0, Reading::kToFirstRs, Effect::kNone},
    {"SOD",  4595, 0,     0, Reading::kToFirstRs, Effect::kNone},
    {"MSD",  4717, 0,     0, Reading::kToFirstRs, Effect::kNone},
    {"MWD",  4845, 0,     0, Reading::kToFirstRs, Effect::kNone},
    {"DIF",  6436, 0,     0, Reading::kToFirstRs, Effect::kNone},
    {"QAH",  8241, 0,     0, Reading::kToFirstRs, Effect::kNone},
    {"OFH",  8399, 0,     0, Reading::kToFirstRs, Effect::kNone},
    {"RFH",  8402, 0,     0, Reading::kToFirstRs, Effect::kNone},
    {"MMH",  8621, 0,     0, Reading::kToFirstRs, Effect::kNone},
    {"WPH",  8727, 0,     0, Reading::kToFirstRs, Effect::kNone},
    {"VWH",  8950, 0,     0, Reading::kToFirstRs, Effect::kNone},
    {"WPI",  9751, 0,     0, Reading::kToFirstRs, Effect::kNone},
    {"SSI",  9843, 0,     0, Reading::kToFirstRs, Effect::kNone},
    {"VWI",  9974, 0,     0, Reading::kToFirstRs, Effect::kNone},
    {"RUL", 12978, 0,     0, Reading::kToFirstRs, Effect::kNone},
    {"BTO", 16002, 0,     0, Reading::kToFirstRs, Effect::kNone},
    {"EOP", 16869, 0,     0, Reading::kToFirstRs, Effect::kNone},
    {"TWP", 17140, 0,     0, Reading::kToFirstRs, Effect::kNone},
    {"FOR", 18918, 0,     0, Reading::kToFirstRs, Effect::kNone},
    {"MAS", 19501, 0,     0, Reading::kToFirstRs, Effect::kNone},
    {"MCS", 19565, 0,     0, Reading::kToFirstRs, Effect::kNone},
    {"IPS", 19977, 0,     0, Reading::kToFirstRs, Effect::kNone},
    {"RFT", 20690, 0,     0, Reading::kToFirstRs, Effect::kNone},
    {"IDV", 22665, 0,     0, Reading::kToFirstRs, Effect::kNone},
    {"PDV", 22672, 0,     0, Reading::kToFirstRs, Effect::kNone},
    {"IWV", 23273, 0,     0, Reading::kToFirstRs, Effect::kNone},
    {"PWV", 23280, 0,     0, Reading::kToFirstRs, Effect::kNone},
    {"MMW", 23981, 0,     0, Reading::kToFirstRs, Effect::kNone},
    {"XYW", 24376, 0,     0, Reading::kToFirstRs, Effect::kNone},
    {"WS4", 32375, 0,     0, Reading::kToFirstRs, Effect::kNone},
    {"WP5", 33303, 0,     0, Reading::kToFirstRs, Effect::kNone},
    {"WS5", 33399, 0,     0, Reading::kToFirstRs, Effect::kNone},
};
// clang-format on
constexpr int kFormatTokenRows = static_cast<int>(sizeof format_tokens / sizeof format_tokens[0]);
static_assert(kFormatTokenRows == 50 + 36);

// Known only inside a tab-stop chain, where it carries nothing.
constexpr uint16_t kTabStopsFollower = token_code("TBT");
constexpr uint16_t kTabStopsShort = token_code("STB");
constexpr uint16_t kTabStopsLong = token_code("NTB");
// The short form carries values that mean nothing before its bitmap; the
// bitmap bytes give stop positions 0..159 (short) or 0..255 (long).
constexpr int kShortFormIgnoredValues = 20;
constexpr int kShortFormBitmapBytes = 20;
constexpr int kLongFormBitmapBytes = 32;
// Position p of a bitmap is a bit of byte p / 8, the most significant first.
constexpr int tab_bitmap_byte(int position) {
    return position / 8;
}
constexpr uint8_t tab_bitmap_bit(int position) {
    return static_cast<uint8_t>(0x80 >> (position % 8));
}
// A tab token whose first parameter is this fills with spaces up to a column.
constexpr int16_t kTabToColumn = 10;

// What a placeholder token puts into the text after itself.
struct PlaceholderText {
    uint8_t character;
    int count;
};
constexpr PlaceholderText kPlaceholderX{'X', 1};       // HEX
constexpr PlaceholderText kPlaceholderHashes{'#', 3};  // PPN

constexpr bool format_codes_match_names() {
    for (const FormatToken& row : format_tokens)
        if (token_code(row.name) != row.code) return false;
    return true;
}
static_assert(format_codes_match_names());

// The row of a code, or nullptr for an unlisted token. Codes are distinct,
// so the first match is the only one.
constexpr const FormatToken* format_token(uint16_t code) {
    for (const FormatToken& row : format_tokens)
        if (row.code == code) return &row;
    return nullptr;
}

// The row of a name, for writers that spell tokens; the name must have one.
consteval const FormatToken& token_named(const char (&name)[4]) {
    // A name without a row reads through a null pointer, which no constant
    // expression may: the writer that spelled it does not compile.
    return *format_token(token_code(name));
}

// The text of a row whose effect is Effect::kPlaceholder.
constexpr PlaceholderText placeholder_text(uint16_t code) {
    return code == token_code("PPN") ? kPlaceholderHashes : kPlaceholderX;
}
static_assert(format_token(token_code("HEX"))->effect == Effect::kPlaceholder &&
              format_token(token_code("PPN"))->effect == Effect::kPlaceholder);
