// Decoding the source and finding each character's code page 437 codes.
#include <clocale>
#include <string>

#include <gtest/gtest.h>

#include "characters.h"
#include "format/char_map.h"
#include "round_trip_text.h"

namespace {

using frontend::Fidelity;

struct DecodeCase {
    const char* name;
    std::string bytes;
    std::vector<char32_t> chars;
};

const DecodeCase kDecodeCases[] = {
    {"ASCII", "ab", {'a', 'b'}},
    {"two, three and four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", {0xE9, 0x20AC, 0x1F600}},
    {"overlong",
     "\xC0\xAF"
     "a",
     {frontend::kInvalidChar, frontend::kInvalidChar, 'a'}},
    {"surrogate",
     "\xED\xA0\x80",
     {frontend::kInvalidChar, frontend::kInvalidChar, frontend::kInvalidChar}},
    {"cut short", "a\xE2\x82", {'a', frontend::kInvalidChar, frontend::kInvalidChar}},
    {"above U+10FFFF",
     "\xF4\x90\x80\x80",
     {frontend::kInvalidChar, frontend::kInvalidChar, frontend::kInvalidChar,
      frontend::kInvalidChar}},
};

TEST(Characters, DecodesUtf8OneCharacterAtATime) {
    for (const DecodeCase& c : kDecodeCases) {
        std::vector<char32_t> got;
        for (size_t pos = 0; pos < c.bytes.size();)
            got.push_back(frontend::decode_utf8(c.bytes, pos));
        EXPECT_EQ(got, c.chars) << c.name;
    }
}

TEST(Characters, ReadsWhatIsNotUtf8AsWindows1252) {
    EXPECT_EQ(frontend::to_utf8("\xEF\xBB\xBF"
                                "caf\xC3\xA9"),
              "caf\xC3\xA9");
    EXPECT_EQ(frontend::to_utf8("caf\xE9 \x80 \x81"), "caf\xC3\xA9 \xE2\x82\xAC \xEF\xBF\xBD");
}

struct EncodeCase {
    char32_t c;
    std::string codes;
    Fidelity fidelity;
};

const EncodeCase kEncodeCases[] = {
    {'A', "A", Fidelity::kExact},
    {0xE9, "\x82", Fidelity::kExact},  // é
    {0xF3, "\xA2", Fidelity::kExact},  // ó
    {0xC7, "\x80", Fidelity::kExact},  // Ç
    // Codes the filter shows by a stand-in of its own: y, -, +, a.
    {0xFF, "\x98", Fidelity::kStandIn},    // ÿ
    {0x2500, "\xC4", Fidelity::kStandIn},  // ─
    {0x2554, "\xC9", Fidelity::kStandIn},  // ╔
    {0x3B1, "\xE0", Fidelity::kStandIn},   // α
    // Latin letters code page 437 lacks keep their base letter.
    {0x141, "L", Fidelity::kTransliterated},    // Ł
    {0x17A, "z", Fidelity::kTransliterated},    // ź
    {0x159, "r", Fidelity::kTransliterated},    // ř
    {0x151, "o", Fidelity::kTransliterated},    // ő
    {0x178, "Y", Fidelity::kTransliterated},    // Ÿ
    {0xF8, "o", Fidelity::kTransliterated},     // ø
    {0x131, "i", Fidelity::kTransliterated},    // ı
    {0x219, "s", Fidelity::kTransliterated},    // ș
    {0x1EC5, "e", Fidelity::kTransliterated},   // ễ
    {0x1E9E, "SS", Fidelity::kTransliterated},  // ẞ
    // Other scripts in Latin letters.
    {0x416, "Z", Fidelity::kTransliterated},       // Ж
    {0x449, "s", Fidelity::kTransliterated},       // щ
    {0x3B8, "th", Fidelity::kTransliterated},      // θ
    {0x3A8, "PS", Fidelity::kTransliterated},      // Ψ
    {0x4E2D, "zhong", Fidelity::kTransliterated},  // 中
    {0x304B, "ka", Fidelity::kTransliterated},     // か
    {0x30BF, "ta", Fidelity::kTransliterated},     // タ
    {0xD55C, "han", Fidelity::kTransliterated},    // 한
    // Symbols and compatibility forms.
    {0x20AC, "EUR", Fidelity::kTransliterated},  // €
    {0x2026, "...", Fidelity::kTransliterated},  // …
    {0x2122, "TM", Fidelity::kTransliterated},   // ™
    {0x2103,
     "\xF8"
     "C",
     Fidelity::kTransliterated},  // ℃: the degree sign is in the code page
    // In the code page, but the filter has no counterpart for the code.
    {0xA0, " ", Fidelity::kTransliterated},  // no-break space
    {0xB2, "2", Fidelity::kTransliterated},  // ²
    // A mark that composed with nothing, and invisible characters, are
    // removed rather than shown as '?'.
    {0x301, "", Fidelity::kTransliterated},
    {0xAD, "", Fidelity::kTransliterated},    // soft hyphen
    {0x200B, "", Fidelity::kTransliterated},  // zero-width space
    {0x1F600, "?", Fidelity::kReplaced},      // 😀
    {0x2022, "?", Fidelity::kReplaced},       // •: no transform spells it
    {0xFFFD, "?", Fidelity::kReplaced},
    {frontend::kInvalidChar, "?", Fidelity::kReplaced},
    {0x1B, "", Fidelity::kDropped},
    {0x85, "", Fidelity::kDropped},
};

std::string codes_of(const frontend::EncodedChar& e) {
    return std::string(reinterpret_cast<const char*>(e.codes), e.count);
}

// glibc's transliteration follows the process's locale; these answers must not.
TEST(Characters, EncodesExactlyElseStandInElseSpelledElseReplacedInAnyLocale) {
    std::string before = std::setlocale(LC_ALL, nullptr);
    int locales = 0;
    for (const char* locale : {"C", "C.UTF-8"}) {
        if (std::setlocale(LC_ALL, locale) == nullptr) continue;
        ++locales;
        frontend::CharacterEncoder encoder;
        for (int round = 0; round < 2; ++round) {  // the second answer comes from the cache
            for (const EncodeCase& c : kEncodeCases) {
                frontend::EncodedChar e = encoder.encode(c.c);
                EXPECT_EQ(codes_of(e), c.codes) << locale << " " << std::hex << uint32_t{c.c};
                EXPECT_EQ(e.fidelity, c.fidelity) << locale << " " << std::hex << uint32_t{c.c};
            }
        }
    }
    std::setlocale(LC_ALL, before.c_str());
    EXPECT_GE(locales, 1);
}

// Every character of code page 437 from 128 on, read the other way (code to
// character): the filter's map decides between the code itself, its
// stand-in, and a spelling that never uses the code.
TEST(Characters, EveryHighCodePageCharacterFollowsTheFiltersMap) {
    frontend::CharacterEncoder encoder;
    for (int code = kFirstHighCode; code <= kLastHighCode; ++code) {
        std::string utf8 = ft::cp437_utf8(code);
        size_t pos = 0;
        char32_t c = frontend::decode_utf8(utf8, pos);
        frontend::EncodedChar e = encoder.encode(c);
        std::string own(1, static_cast<char>(code));
        if (char_map_keeps(static_cast<uint16_t>(code))) {
            EXPECT_EQ(e.fidelity, Fidelity::kExact) << code;
            EXPECT_EQ(codes_of(e), own) << code;
        } else if (char_map_stands_in(static_cast<uint16_t>(code))) {
            EXPECT_EQ(e.fidelity, Fidelity::kStandIn) << code;
            EXPECT_EQ(codes_of(e), own) << code;
        } else {
            EXPECT_NE(e.fidelity, Fidelity::kExact) << code;
            EXPECT_NE(e.fidelity, Fidelity::kStandIn) << code;
            EXPECT_EQ(codes_of(e).find(own), std::string::npos) << code;
        }
    }
}

struct ComposeCase {
    const char* name;
    std::string text;
    std::string composed;
};

const ComposeCase kComposeCases[] = {
    {"e and a combining acute", "Cafe\xCC\x81 nai\xCC\x88ve", "Caf\xC3\xA9 na\xC3\xAFve"},
    {"two marks in canonical order", "a\xCC\x81\xCC\xA3", "\xE1\xBA\xA1\xCC\x81"},  // ạ́
    {"Hangul jamo", "\xE1\x84\x92\xE1\x85\xA1\xE1\x86\xAB", "\xED\x95\x9C"},        // 한
    {"no composed form", "q\xCC\x83", "q\xCC\x83"},
    {"composed already", "Caf\xC3\xA9", "Caf\xC3\xA9"},
    {"ASCII", "plain", "plain"},
    {"not UTF-8: passed on", "a\xE2\x82 \xC0\xAF", "a\xE2\x82 \xC0\xAF"},
};

TEST(Characters, ComposesRunsOfText) {
    frontend::CharacterEncoder encoder;
    for (const ComposeCase& c : kComposeCases) {
        std::string storage;
        EXPECT_EQ(encoder.composed(c.text, storage), c.composed) << c.name;
    }
}

// ASCII is passed over eight bytes at a time: a mark to compose is found
// wherever it stands, at the start, inside or at the end of those eight,
// after them, or in the few bytes at the end.
TEST(Characters, ComposesAMarkWhereverItStandsInARun) {
    frontend::CharacterEncoder encoder;
    for (size_t at = 0; at < 30; ++at) {
        std::string before(at, 'a'), after(30 - at, 'b');
        std::string storage;
        EXPECT_EQ(encoder.composed(before + "e\xCC\x81" + after, storage),
                  before + "\xC3\xA9" + after)
            << at;
    }
}

}  // namespace
