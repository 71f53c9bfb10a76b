// How the writer spells a token and its parameters: the filter's own token
// rows, the attribute tokens it adds up and the bytes written as they are.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "format/geometry.h"
#include "format/stream_bytes.h"
#include "format/tokens.h"
#include "model.h"

namespace frontend::stream {

// The tokens the writer spells, by the filter's own rows.
inline constexpr const FormatToken& kSoftLineEnd = token_named("SNL");
inline constexpr const FormatToken& kHardLineEnd = token_named("HNL");
inline constexpr const FormatToken& kTab = token_named("TAB");
inline constexpr const FormatToken& kIndent = token_named("STM");
inline constexpr const FormatToken& kPageBreak = token_named("HNP");
inline constexpr const FormatToken& kCharCodes = token_named("UCS");
inline constexpr const FormatToken& kMargins = token_named("RSM");
inline constexpr const FormatToken& kPitch = token_named("RSP");
inline constexpr const FormatToken& kTabStops = token_named("NTB");
inline constexpr const FormatToken& kHeaderStart = token_named("HF1");
inline constexpr const FormatToken& kFooterStart = token_named("HF2");
inline constexpr const FormatToken& kRunningTextEnd = token_named("HFX");
static_assert(kSoftLineEnd.effect == Effect::kSoftLineEnd &&
              kHardLineEnd.effect == Effect::kHardLineEnd &&
              kHardLineEnd.character == kFormatLineEnd && kTab.character == kTabMark &&
              kIndent.effect == Effect::kIndent && kPageBreak.effect == Effect::kPageBreak &&
              kCharCodes.effect == Effect::kCharCodes && kMargins.effect == Effect::kMargins &&
              kPitch.effect == Effect::kPitch && kTabStops.code == kTabStopsLong &&
              kHeaderStart.effect == Effect::kRunningText1 &&
              kFooterStart.effect == Effect::kRunningText2 &&
              kRunningTextEnd.effect == Effect::kRunningTextEnd);

// How far an indent moves the column the filter returns to after a soft
// line end.
inline constexpr std::string_view kIndentFrom = "0";
inline constexpr std::string_view kIndentTo = "8";

struct AttributeToken {
    AttributeSet bit;
    int value;  // what the filter adds up for it: its row's attribute
    const FormatToken* begin;
};

constexpr AttributeToken attribute_token(AttributeSet bit, const FormatToken& begin) {
    return {bit, begin.attribute, &begin};
}

inline constexpr AttributeToken kAttributeTokens[] = {
    attribute_token(kUnderline, token_named("BUL")),
    attribute_token(kDoubleUnderline, token_named("BDU")),
    attribute_token(kSuperscript, token_named("SPS")),
    attribute_token(kSubscript, token_named("SBS")),
    attribute_token(kBold, token_named("BBT")),
};
// Any end token clears the whole set.
inline constexpr const FormatToken& kEndAttributes = token_named("EUL");

constexpr bool attribute_rows_as_written() {
    for (const AttributeToken& t : kAttributeTokens) {
        if (t.begin->effect != Effect::kAttribute || t.begin->attribute == 0) return false;
    }
    return kEndAttributes.effect == Effect::kAttribute && kEndAttributes.attribute == 0;
}
static_assert(attribute_rows_as_written());

constexpr bool is_attribute_value(int v) {
    for (const AttributeToken& t : kAttributeTokens) {
        if (t.value == v) return true;
    }
    return false;
}

// Begin tokens add up in the filter, so two whose sum is a third token's
// value would arrive as that third attribute: the earlier-listed one of such
// a pair is left out.
constexpr AttributeSet spelled(AttributeSet want) {
    for (bool changed = true; changed;) {
        changed = false;
        for (const AttributeToken& a : kAttributeTokens) {
            for (const AttributeToken& b : kAttributeTokens) {
                if (&a == &b || (want & a.bit) == 0 || (want & b.bit) == 0) continue;
                if (!is_attribute_value(a.value + b.value)) continue;
                want = static_cast<AttributeSet>(want & ~(a.value < b.value ? a.bit : b.bit));
                changed = true;
            }
        }
    }
    return want;
}

inline constexpr size_t kAttributeSets = 1u << 5;
inline constexpr std::array<AttributeSet, kAttributeSets> kSpelledSets = [] {
    std::array<AttributeSet, kAttributeSets> t{};
    for (size_t i = 0; i < kAttributeSets; ++i) t[i] = spelled(static_cast<AttributeSet>(i));
    return t;
}();
static_assert(kSpelledSets[kUnderline | kDoubleUnderline] == kDoubleUnderline);
static_assert(kSpelledSets[kBold | kUnderline] == (kBold | kUnderline));

// Bytes the stream carries as they are: the filter's text bytes but 0x7F,
// which is a control character to everyone else and is written as a code.
constexpr bool written_as_is(uint8_t b) {
    return is_text_byte(b) && b != kLastTextByte;
}

static_assert(kTokenNameLength == 3, "the heads below spell three letters");

// Inline: a paragraph's every space, line end and attribute change is a
// token or a byte.
inline void put(std::string& out, uint8_t byte) {
    out += static_cast<char>(byte);
}
// ESC, GS and the token's letters: what its parameters follow.
constexpr std::array<char, kTokenHeadLength> token_head(const FormatToken& token) {
    return {static_cast<char>(kEsc), static_cast<char>(kGs), token.name[0], token.name[1],
            token.name[2]};
}
inline void append_token_head(std::string& out, const FormatToken& token) {
    const std::array<char, kTokenHeadLength> head = token_head(token);
    out.append(head.data(), head.size());
}
// A token without parameters: its head and RS.
constexpr std::array<char, kTokenHeadLength + 1> spelled_token(const FormatToken& token) {
    std::array<char, kTokenHeadLength + 1> t{};
    size_t n = 0;
    for (char c : token_head(token)) t[n++] = c;
    t[n] = static_cast<char>(kRs);
    return t;
}
inline void append_token(std::string& out, const FormatToken& token) {
    const std::array<char, kTokenHeadLength + 1> whole = spelled_token(token);
    out.append(whole.data(), whole.size());
}
// What puts a set in force, spelled once for each: the end token, which
// clears the set in force, then the begin token of each of the set's
// spelled attributes, in the order of kAttributeTokens.
struct AttributeChange {
    char bytes[(kTokenHeadLength + 1) * (1 + std::size(kAttributeTokens))] = {};
    uint8_t size = 0;
};
inline constexpr std::array<AttributeChange, kAttributeSets> kAttributeChanges = [] {
    std::array<AttributeChange, kAttributeSets> t{};
    for (size_t i = 0; i < kAttributeSets; ++i) {
        AttributeChange& c = t[i];
        auto spell = [&c](const FormatToken& token) {
            for (char b : spelled_token(token)) c.bytes[c.size++] = b;
        };
        spell(kEndAttributes);
        for (const AttributeToken& a : kAttributeTokens) {
            if ((kSpelledSets[i] & a.bit) != 0) spell(*a.begin);
        }
    }
    return t;
}();

// Every parameter is ended by US: a last one ended by RS alone would read
// as absent when it is 0.
void append_token(std::string& out, const FormatToken& token,
                  std::initializer_list<std::string> params);

// The indent token, as append_token spells it with kIndentFrom and kIndentTo,
// spelled once: a list's every item has one or more.
inline constexpr auto kIndentSpelled = [] {
    std::array<char, kTokenHeadLength + kIndentFrom.size() + kIndentTo.size() + 3> t{};
    size_t n = 0;
    for (char c : token_head(kIndent)) t[n++] = c;
    for (std::string_view p : {kIndentFrom, kIndentTo}) {
        for (char c : p) t[n++] = c;
        t[n++] = static_cast<char>(kUs);
    }
    t[n++] = static_cast<char>(kRs);
    return t;
}();
inline void append_indent(std::string& out) {
    out.append(kIndentSpelled.data(), kIndentSpelled.size());
}
void append_hex_byte(std::string& out, uint8_t v);

}  // namespace frontend::stream
