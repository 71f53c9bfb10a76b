// Characters of the source as the code page 437 codes the stream carries.
#pragma once

#include <iconv.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace frontend {

inline constexpr char32_t kInvalidChar = 0xFFFFFFFF;

// Decodes the UTF-8 character at pos and moves pos past it; kInvalidChar
// (pos moved by one byte) for a malformed, overlong or surrogate sequence.
char32_t decode_utf8(std::string_view s, size_t& pos);
void append_utf8(char32_t c, std::string& out);
bool is_valid_utf8(std::string_view s);

// Source bytes as UTF-8: a byte-order mark dropped; bytes that are not UTF-8
// read as Windows-1252 (its five unassigned bytes become U+FFFD).
std::string to_utf8(std::string_view bytes);
// The same without a copy when the bytes are UTF-8 already; storage holds
// the converted text otherwise.
std::string_view as_utf8(std::string_view bytes, std::string& storage);
// Every byte as Windows-1252, UTF-8 or not: for a source decided to be
// such as a whole and read in pieces.
std::string from_windows_1252(std::string_view bytes);

enum class Fidelity : uint8_t {
    kExact,           // the character itself
    kTransliterated,  // spelled with other characters ("..." for an ellipsis)
    kReplaced,        // no form: '?'
    kDropped,         // a control character: nothing
};

struct EncodedChar {
    // Code page 437 codes: printable ASCII as itself, 128-255 only where the
    // filter's character map keeps the character.
    uint8_t codes[8] = {};
    uint8_t count = 0;
    Fidelity fidelity = Fidelity::kExact;
};

// Finds each character's codes with iconv, one character at a time so that
// what is replaced can be counted; remembers every answer.
class CharacterEncoder {
  public:
    CharacterEncoder();
    ~CharacterEncoder();
    CharacterEncoder(const CharacterEncoder&) = delete;
    CharacterEncoder& operator=(const CharacterEncoder&) = delete;

    EncodedChar encode(char32_t c);

  private:
    EncodedChar look_up(char32_t c);
    bool convert(iconv_t cd, char32_t c, EncodedChar& out);

    iconv_t exact_;
    iconv_t cp437_translit_;
    iconv_t ascii_translit_;
    std::unordered_map<char32_t, EncodedChar> known_;
};

}  // namespace frontend
