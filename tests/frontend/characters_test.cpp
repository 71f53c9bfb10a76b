// Decoding the source and finding each character's code page 437 codes.
#include <gtest/gtest.h>

#include "characters.h"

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
    {0xE9, "\x82", Fidelity::kExact},            // é
    {0xC7, "\x80", Fidelity::kExact},            // Ç
    {0x2026, "...", Fidelity::kTransliterated},  // …
    {0x20AC, "EUR", Fidelity::kTransliterated},  // €
    // A no-break space would reach the document as the map's X.
    {0xA0, " ", Fidelity::kTransliterated},
    {0x2500, "-", Fidelity::kTransliterated},  // ─: box drawing becomes '-' anyway
    {0x4E2D, "?", Fidelity::kReplaced},
    {0xFFFD, "?", Fidelity::kReplaced},
    {frontend::kInvalidChar, "?", Fidelity::kReplaced},
    {0x1B, "", Fidelity::kDropped},
    {0x85, "", Fidelity::kDropped},
};

TEST(Characters, EncodesExactlyElseSpelledElseReplaced) {
    frontend::CharacterEncoder encoder;
    for (int round = 0; round < 2; ++round) {  // the second answer comes from the cache
        for (const EncodeCase& c : kEncodeCases) {
            frontend::EncodedChar e = encoder.encode(c.c);
            std::string codes(reinterpret_cast<const char*>(e.codes), e.count);
            EXPECT_EQ(codes, c.codes) << std::hex << static_cast<uint32_t>(c.c);
            EXPECT_EQ(e.fidelity, c.fidelity) << std::hex << static_cast<uint32_t>(c.c);
        }
    }
}

}  // namespace
