#include "tokens/dispatch.h"

#include <cstring>

#include "input/lexer.h"
#include "input/reader.h"
#include "state/conversion_state.h"
#include "tokens/text_char.h"
#include "tokens/text_tokens.h"
#include "tokens/token_table.h"

namespace {

// The rows by code in an open-addressed table built at compile time: a
// multiply and, for nearly every code, one or two probes, where the rows
// themselves would take a scan of up to all 86.
constexpr int kSlots = 256;
constexpr int kRows = static_cast<int>(sizeof token_table / sizeof token_table[0]);
static_assert(kRows < kSlots / 2, "the probes stay short only while the slots are mostly free");

// The top byte of a multiplicative hash: the letters of a code sit in
// separate bit fields, which a low-bit slot would keep apart badly.
constexpr int slot_of(uint16_t code) {
    return static_cast<int>((static_cast<uint32_t>(code) * 0x9E3779B1u) >> 24);
}

struct TokenSlots {
    uint8_t row[kSlots] = {};  // row index + 1; 0 marks a free slot
    int longest_probe = 0;
};

constexpr TokenSlots build_token_slots() {
    TokenSlots t;
    for (int r = 0; r < kRows; ++r) {
        int i = slot_of(token_table[r].code);
        int probe = 0;
        for (; t.row[i] != 0; i = (i + 1) & (kSlots - 1)) ++probe;
        t.row[i] = static_cast<uint8_t>(r + 1);
        if (probe > t.longest_probe) t.longest_probe = probe;
    }
    return t;
}

constexpr TokenSlots kTokenSlots = build_token_slots();
static_assert(kTokenSlots.longest_probe <= 3);

// Every row again, found by the four bytes GS and the name exactly as they
// stand in the input, in one load and a probe or two: a name that only
// shares its code with a row (token_code masks nothing) is not found here
// and goes the general way, which is what it would do anyway.
constexpr uint32_t raw_key(uint8_t gs, uint8_t a, uint8_t b, uint8_t c) {
    return static_cast<uint32_t>(gs) | static_cast<uint32_t>(a) << 8 |
           static_cast<uint32_t>(b) << 16 | static_cast<uint32_t>(c) << 24;
}

constexpr int raw_slot_of(uint32_t key) {
    return static_cast<int>(((key ^ (key >> 16)) * 0x9E3779B1u) >> 24);
}

struct RawSlots {
    uint32_t key[kSlots] = {};  // 0 marks a free slot: a key always holds GS
    uint8_t row[kSlots] = {};   // row index
    int longest_probe = 0;
};

constexpr RawSlots build_raw_slots() {
    RawSlots t;
    for (int r = 0; r < kRows; ++r) {
        const TokenEntry& row = token_table[r];
        uint32_t key =
            raw_key(kGs, static_cast<uint8_t>(row.name[0]), static_cast<uint8_t>(row.name[1]),
                    static_cast<uint8_t>(row.name[2]));
        int i = raw_slot_of(key);
        int probe = 0;
        for (; t.key[i] != 0; i = (i + 1) & (kSlots - 1)) ++probe;
        t.key[i] = key;
        t.row[i] = static_cast<uint8_t>(r);
        if (probe > t.longest_probe) t.longest_probe = probe;
    }
    return t;
}

constexpr RawSlots kRawSlots = build_raw_slots();
static_assert(kRawSlots.longest_probe <= 1);

// The rows take_simple_token handles itself, by what their handler does once
// the stream stands after their letters.
enum class Simple : uint8_t {
    kNo,
    kIgnore,     // skip_token alone
    kAttribute,  // attribute_effect, skip_token
    kHardLine,   // hard_line_effect, skip_token
    kSoftLine,   // soft_line_effect, skip_token
    kTab,        // a first parameter other than 10: tab_mark_effect, skip_token
};

Simple simple_kind(const TokenEntry& row) {
    if (row.handler == ignore_token) return Simple::kIgnore;
    if (row.handler == set_attribute) return Simple::kAttribute;
    if (row.handler == end_hard_line) return Simple::kHardLine;
    if (row.handler == end_soft_line) return Simple::kSoftLine;
    if (row.handler == put_tab) return Simple::kTab;
    return Simple::kNo;
}

// What take_simple_token needs of a row, in the slot of its raw key.
struct SimpleSlot {
    uint32_t key;
    Simple kind;
    uint8_t attribute;
    uint16_t character;
};

struct SimpleSlots {
    SimpleSlot slot[kSlots];
};

constexpr uint32_t kNeverMatches = 1;
static_assert((kNeverMatches & 0xFF) != kGs);

SimpleSlots build_simple_slots() {
    SimpleSlots t{};
    for (int i = 0; i < kSlots; ++i) {
        t.slot[i].key = kRawSlots.key[i];
        if (kRawSlots.key[i] == 0) continue;
        const TokenEntry& row = token_table[kRawSlots.row[i]];
        t.slot[i].kind = simple_kind(row);
        // Not a free slot, so that the probe goes on past it, but a key that
        // never matches: its low byte is not GS.
        if (t.slot[i].kind == Simple::kNo) t.slot[i].key = kNeverMatches;
        t.slot[i].attribute = row.attribute;
        t.slot[i].character = row.character;
    }
    return t;
}

// Filled as the library loads, not at compile time: whether two functions
// share an address is not a question every compiler answers in a constant
// expression.
const SimpleSlots kSimpleSlots = build_simple_slots();

const SimpleSlot* find_simple(uint32_t key) {
    for (int i = raw_slot_of(key);; i = (i + 1) & (kSlots - 1)) {
        const SimpleSlot& slot = kSimpleSlots.slot[i];
        if (slot.key == key) return &slot;
        if (slot.key == 0) return nullptr;
    }
}

constexpr int kSimpleTokenBytes = 6;  // ESC, GS, the name, RS

bool is_decimal_digit(uint8_t b) {
    return b >= '0' && b <= '9';
}

}  // namespace

// The codes are distinct, so the row found is the first row with the code.
const TokenEntry* find_token(uint16_t code) {
    for (int i = slot_of(code);; i = (i + 1) & (kSlots - 1)) {
        int row = kTokenSlots.row[i];
        if (row == 0) return nullptr;
        if (token_table[row - 1].code == code) return &token_table[row - 1];
    }
}

// The name bytes are taken as they come: at the end of the input the reader's
// -1 lands in the buffer as 0xFF, and the lookup simply finds no row.
TokenResult dispatch_token(ConversionState& s) {
    // GS and the name in one go when the reader holds them with nothing to do
    // in between; otherwise byte by byte, which also takes a missing GS.
    if (const uint8_t* head = quiet_bytes(s, 1 + kTokenNameLength);
        head != nullptr && head[0] == kGs) {
        std::memcpy(s.token_name_buf, head + 1, kTokenNameLength);
        take_quiet_bytes(s, 1 + kTokenNameLength);
    } else {
        if (read_byte(s) != kGs) return TokenResult::kNotAToken;
        for (int i = 0; i < kTokenNameLength; ++i) {
            s.token_name_buf[i] = static_cast<uint8_t>(read_byte(s));
        }
    }
    s.token_name_buf[kTokenNameLength] = 0;
    uint16_t code = token_code(s.token_name_buf);
    const TokenEntry* row = find_token(code);
    if (row == nullptr) return TokenResult::kUnlisted;
    if (row->character != 0) put_token_char(s, row->character);
    row->handler(s, *row);
    return TokenResult::kHandled;
}

// Exact because every byte it takes is one read_byte would hand out quietly
// (the reader's quiet bytes), and the handler would read no byte beyond the
// token's RS: with RS right after the letters (or after a tab's parameter),
// skip_token takes that RS and nothing else, and a parameter of no digit or
// one reads as 0..9, never 10. What remains of the handler is its effect,
// shared with it, after the row's character.
int32_t take_simple_token(ConversionState& s, int32_t quiet, TextRoom& room) {
    if (quiet < kSimpleTokenBytes) return 0;
    const uint8_t* p = s.reader.buffer + s.reader.pos;
    // GS checked first: a key of four zero bytes would match a free slot.
    if (p[0] != kEsc || p[1] != kGs) return 0;
    const SimpleSlot* row = find_simple(raw_key(p[1], p[2], p[3], p[4]));
    if (row == nullptr) return 0;
    Simple kind = row->kind;
    int32_t length = kSimpleTokenBytes;
    if (kind == Simple::kTab) {
        if (p[5] == kUs) {
            length = kSimpleTokenBytes + 1;
        } else if (is_decimal_digit(p[5]) && quiet >= kSimpleTokenBytes + 2 && p[6] == kUs) {
            length = kSimpleTokenBytes + 2;
        } else {
            return 0;
        }
        if (quiet < length) return 0;
    }
    if (p[length - 1] != kRs) return 0;
    take_quiet_bytes(s, length);

    if (row->character != 0) put_token_char(s, row->character, room);
    switch (kind) {
        case Simple::kAttribute:
            attribute_effect(s, row->attribute, room);
            break;
        case Simple::kHardLine:
            hard_line_effect(s);
            break;
        case Simple::kSoftLine:
            soft_line_effect(s, room);
            break;
        case Simple::kTab:
            tab_mark_effect(s, room);
            break;
        case Simple::kIgnore:
        case Simple::kNo:
            break;
    }
    return length;
}
