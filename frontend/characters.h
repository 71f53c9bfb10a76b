// Characters of the source as the code page 437 codes the stream carries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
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

// The last place in UTF-8 text, at or before `at` and past its start, that
// begins a character text may be cut before without changing how either
// side composes (no combining mark or conjoining jamo follows it); 0 when
// there is none.
size_t composition_boundary_before(std::string_view text, size_t at);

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
    kStandIn,         // its code page 437 code, which the document shows as a
                      // stand-in ('y' for 'ÿ', '+' for a box corner)
    kTransliterated,  // spelled with other characters ("..." for an ellipsis,
                      // "zhong" for a Han character), or with none (a lone mark)
    kReplaced,        // no form: '?'
    kDropped,         // a control character: nothing
};

// The most codes a character is spelled with; a longer spelling is none.
inline constexpr size_t kMostCodes = 16;

struct EncodedChar {
    // Code page 437 codes: printable ASCII as itself, 128-255 only where the
    // filter's character map keeps the character or gives its stand-in.
    uint8_t codes[kMostCodes] = {};
    uint8_t count = 0;
    Fidelity fidelity = Fidelity::kExact;
};

// Finds each character's codes, one character at a time so that each kind
// of answer can be counted: its code page 437 code, else the filter's
// stand-in for that code, else ICU's transliteration into Latin letters,
// else '?'. Remembers every answer; none depends on the locale.
class CharacterEncoder {
  public:
    CharacterEncoder();
    ~CharacterEncoder();
    CharacterEncoder(const CharacterEncoder&) = delete;
    CharacterEncoder& operator=(const CharacterEncoder&) = delete;

    EncodedChar encode(char32_t c);

    // The text in Unicode's composed form (NFC), so that e and a combining
    // acute are one é: the text itself when it is so already, else storage
    // holding it. A run of text is composed whole, since a mark composes
    // with the character before it.
    std::string_view composed(std::string_view text, std::string& storage);

  private:
    struct Engines;
    EncodedChar look_up(char32_t c);
    int code_page_code(char32_t c);
    bool transliterate(char32_t c, EncodedChar& out);

    std::unique_ptr<Engines> engines_;
    std::unordered_map<char32_t, EncodedChar> known_;
};

}  // namespace frontend
