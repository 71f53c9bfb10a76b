#include "characters.h"

#include <iconv.h>
#include <unicode/bytestream.h>
#include <unicode/normalizer2.h>
#include <unicode/translit.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "byte_words.h"
#include "format/char_map.h"

namespace frontend {

namespace {

constexpr char32_t kReplacementChar = 0xFFFD;
const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

bool continuation(unsigned char b) {
    return (b & 0xC0) == 0x80;
}

bool printable_ascii(uint32_t c) {
    return c >= 0x20 && c < 0x7F;
}

bool is_control(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c < 0xA0);
}

// A code the stream may carry: the filter turns it into this very character.
bool carried(uint8_t code) {
    return printable_ascii(code) || char_map_keeps(code);
}

// A code the document shows as the character or as the filter's stand-in.
bool shown(int code) {
    return code >= 0 &&
           (carried(static_cast<uint8_t>(code)) || char_map_stands_in(static_cast<uint16_t>(code)));
}

// Past the ASCII from pos on, eight bytes at a time: text is mostly ASCII.
// Stops at the first eight that are not, or fewer than eight before the end.
size_t past_ascii(std::string_view s, size_t pos) {
    for (uint64_t word; pos + sizeof word <= s.size(); pos += sizeof word) {
        std::memcpy(&word, s.data() + pos, sizeof word);
        if ((word & kHighBits) != 0) break;
    }
    return pos;
}

// Whether every byte is below 0xCC, the lead byte of U+0300.
bool all_below_combining(std::string_view s) {
    for (size_t pos = past_ascii(s, 0); pos < s.size(); ++pos) {
        if (static_cast<unsigned char>(s[pos]) >= 0xCC) return false;
    }
    return true;
}

}  // namespace

char32_t decode_utf8(std::string_view s, size_t& pos) {
    auto b0 = static_cast<unsigned char>(s[pos]);
    if (b0 < 0x80) {
        ++pos;
        return b0;
    }
    size_t length = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC0 ? 2 : 0;
    constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (length == 0 || b0 > 0xF4 || pos + length > s.size()) {
        ++pos;
        return kInvalidChar;
    }
    char32_t c = b0 & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        auto b = static_cast<unsigned char>(s[pos + i]);
        if (!continuation(b)) {
            ++pos;
            return kInvalidChar;
        }
        c = (c << 6) | (b & 0x3F);
    }
    if (c < kSmallest[length] || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) {
        ++pos;
        return kInvalidChar;
    }
    pos += length;
    return c;
}

void append_utf8(char32_t c, std::string& out) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

bool is_valid_utf8(std::string_view s) {
    size_t pos = 0;
    while (pos < s.size()) {
        pos = past_ascii(s, pos);
        if (pos >= s.size()) break;
        if (static_cast<unsigned char>(s[pos]) < 0x80) {
            ++pos;
            continue;
        }
        if (decode_utf8(s, pos) == kInvalidChar) return false;
    }
    return true;
}

std::string_view as_utf8(std::string_view bytes, std::string& storage) {
    constexpr std::string_view kBom = "\xEF\xBB\xBF";
    if (bytes.substr(0, kBom.size()) == kBom) bytes.remove_prefix(kBom.size());
    if (is_valid_utf8(bytes)) return bytes;
    storage = to_utf8(bytes);
    return storage;
}

size_t composition_boundary_before(std::string_view text, size_t at) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    at = std::min(at, text.size());
    while (at > 0) {
        while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
        if (at == 0) break;
        size_t pos = at;
        char32_t c = at < text.size() ? decode_utf8(text, pos) : U' ';
        if (U_FAILURE(status) || c == kInvalidChar ||
            nfc->hasBoundaryBefore(static_cast<UChar32>(c)))
            return at;
        --at;
    }
    return 0;
}

std::string to_utf8(std::string_view bytes) {
    constexpr std::string_view kBom = "\xEF\xBB\xBF";
    if (bytes.substr(0, kBom.size()) == kBom) bytes.remove_prefix(kBom.size());
    if (is_valid_utf8(bytes)) return std::string(bytes);
    return from_windows_1252(bytes);
}

std::string from_windows_1252(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 2);
    iconv_t cd = iconv_open("UTF-8", "WINDOWS-1252");
    for (unsigned char b : bytes) {
        if (b < 0x80 || cd == kNoConverter) {
            if (b < 0x80)
                out += static_cast<char>(b);
            else
                append_utf8(kReplacementChar, out);
            continue;
        }
        char in = static_cast<char>(b);
        char buf[8];
        char* in_p = &in;
        char* out_p = buf;
        size_t in_left = 1, out_left = sizeof buf;
        if (iconv(cd, &in_p, &in_left, &out_p, &out_left) == static_cast<size_t>(-1))
            append_utf8(kReplacementChar, out);
        else
            out.append(buf, out_p);
    }
    if (cd != kNoConverter) iconv_close(cd);
    return out;
}

// What the code page and the filter's stand-ins leave is spelled by ICU in
// Latin letters and then in ASCII. Compatibility forms give their plain
// letters first (TM for the trade mark sign, 2 for a superscript two), but
// not the spacing accents, which would become a space and a mark; invisible
// characters and the marks no letter took are removed, and the euro sign,
// which no ICU transform spells, gets its currency code. Removals are rules
// rather than ":: [set] Remove", which, first in the list, would filter
// every transform after it.
constexpr char16_t kSpelling[] =
    u"[:Default_Ignorable_Code_Point:] > ;"
    u":: [^[:Modifier_Symbol:]] NFKC ;"
    u":: Any-Latin ;"
    u":: Latin-ASCII ;"
    u"[:Nonspacing_Mark:] > ;"
    u"\\u20AC > EUR ;";

struct CharacterEncoder::Engines {
    Engines() {
        UErrorCode status = U_ZERO_ERROR;
        nfc = icu::Normalizer2::getNFCInstance(status);
        if (U_FAILURE(status)) nfc = nullptr;
    }
    ~Engines() {
        if (code_page != kNoConverter) iconv_close(code_page);
    }
    Engines(const Engines&) = delete;
    Engines& operator=(const Engines&) = delete;

    // Made at the first character that needs it: building ICU's Latin
    // transforms costs more than most documents take to convert.
    icu::Transliterator* speller() {
        if (speller_tried) return spelling.get();
        speller_tried = true;
        UParseError where;
        UErrorCode status = U_ZERO_ERROR;
        spelling.reset(icu::Transliterator::createFromRules(
            "qlxconv-ASCII", icu::UnicodeString(kSpelling), UTRANS_FORWARD, where, status));
        if (U_FAILURE(status)) spelling.reset();
        return spelling.get();
    }

    iconv_t code_page = iconv_open("CP437", "UTF-8");
    const icu::Normalizer2* nfc = nullptr;
    std::unique_ptr<icu::Transliterator> spelling;
    bool speller_tried = false;
};

CharacterEncoder::CharacterEncoder() : engines_(std::make_unique<Engines>()) {}

CharacterEncoder::~CharacterEncoder() = default;

EncodedChar CharacterEncoder::encode(char32_t c) {
    if (printable_ascii(c)) {
        EncodedChar e;
        e.codes[0] = static_cast<uint8_t>(c);
        e.count = 1;
        return e;
    }
    auto found = known_.find(c);
    if (found != known_.end()) return found->second;
    EncodedChar e = look_up(c);
    known_.emplace(c, e);
    return e;
}

std::string_view CharacterEncoder::composed(std::string_view text, std::string& storage) {
    const icu::Normalizer2* nfc = engines_->nfc;
    if (nfc == nullptr || text.size() > static_cast<size_t>(INT32_MAX)) return text;
    // Below U+0300 (lead bytes under 0xCC) nothing composes or decomposes:
    // most runs of text need no look from ICU.
    if (all_below_combining(text)) return text;
    icu::StringPiece piece(text.data(), static_cast<int32_t>(text.size()));
    UErrorCode status = U_ZERO_ERROR;
    if (nfc->isNormalizedUTF8(piece, status) || U_FAILURE(status)) return text;
    storage.clear();
    icu::StringByteSink<std::string> sink(&storage);
    nfc->normalizeUTF8(0, piece, sink, nullptr, status);
    return U_SUCCESS(status) ? std::string_view(storage) : text;
}

EncodedChar CharacterEncoder::look_up(char32_t c) {
    EncodedChar e;
    if (is_control(c)) {
        e.fidelity = Fidelity::kDropped;
        return e;
    }
    if (c != kInvalidChar && c != kReplacementChar) {
        int code = code_page_code(c);
        if (shown(code)) {
            e.codes[0] = static_cast<uint8_t>(code);
            e.count = 1;
            if (!carried(static_cast<uint8_t>(code))) e.fidelity = Fidelity::kStandIn;
            return e;
        }
        e.fidelity = Fidelity::kTransliterated;
        if (transliterate(c, e)) return e;
    }
    e.fidelity = Fidelity::kReplaced;
    e.codes[0] = '?';
    e.count = 1;
    return e;
}

// The one code page 437 code that is c, or -1.
int CharacterEncoder::code_page_code(char32_t c) {
    iconv_t cd = engines_->code_page;
    if (cd == kNoConverter) return -1;
    std::string in;
    append_utf8(c, in);
    char* in_p = in.data();
    size_t in_left = in.size();
    char buf[4];
    char* out_p = buf;
    size_t out_left = sizeof buf;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    size_t r = iconv(cd, &in_p, &in_left, &out_p, &out_left);
    if (r == static_cast<size_t>(-1) || in_left != 0 || out_p - buf != 1) return -1;
    return static_cast<unsigned char>(buf[0]);
}

// True when ICU spells c with characters the stream can carry, or removes
// it; false when it knows no other form for it.
bool CharacterEncoder::transliterate(char32_t c, EncodedChar& out) {
    icu::Transliterator* speller = engines_->speller();
    if (speller == nullptr) return false;
    const icu::UnicodeString original(static_cast<UChar32>(c));
    icu::UnicodeString spelled = original;
    speller->transliterate(spelled);
    if (spelled == original) return false;
    out.count = 0;
    for (int32_t i = 0; i < spelled.length(); i = spelled.moveIndex32(i, 1)) {
        UChar32 u = spelled.char32At(i);
        int code = printable_ascii(static_cast<uint32_t>(u)) ? u : code_page_code(u);
        if (!shown(code) || out.count == kMostCodes) return false;
        out.codes[out.count++] = static_cast<uint8_t>(code);
    }
    return true;
}

}  // namespace frontend
