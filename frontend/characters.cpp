#include "characters.h"

#include <cstring>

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
    constexpr uint64_t kHighBits = 0x8080808080808080ULL;
    size_t pos = 0;
    while (pos < s.size()) {
        // Prose is mostly ASCII: eight bytes at a time until one is not.
        uint64_t word;
        while (pos + sizeof word <= s.size()) {
            std::memcpy(&word, s.data() + pos, sizeof word);
            if ((word & kHighBits) != 0) break;
            pos += sizeof word;
        }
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

CharacterEncoder::CharacterEncoder()
    : exact_(iconv_open("CP437", "UTF-8")),
      cp437_translit_(iconv_open("CP437//TRANSLIT", "UTF-8")),
      ascii_translit_(iconv_open("ASCII//TRANSLIT", "UTF-8")) {}

CharacterEncoder::~CharacterEncoder() {
    for (iconv_t cd : {exact_, cp437_translit_, ascii_translit_}) {
        if (cd != kNoConverter) iconv_close(cd);
    }
}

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

EncodedChar CharacterEncoder::look_up(char32_t c) {
    EncodedChar e;
    if (is_control(c)) {
        e.fidelity = Fidelity::kDropped;
        return e;
    }
    if (c != kInvalidChar && c != kReplacementChar) {
        if (convert(exact_, c, e) && e.count == 1) return e;
        e.fidelity = Fidelity::kTransliterated;
        if (convert(cp437_translit_, c, e)) return e;
        if (convert(ascii_translit_, c, e)) return e;
    }
    e.fidelity = Fidelity::kReplaced;
    e.codes[0] = '?';
    e.count = 1;
    return e;
}

// True when cd turns c into codes the stream may carry; iconv's own '?' for
// a character it cannot spell counts as failure.
bool CharacterEncoder::convert(iconv_t cd, char32_t c, EncodedChar& out) {
    if (cd == kNoConverter) return false;
    std::string in;
    append_utf8(c, in);
    char* in_p = in.data();
    size_t in_left = in.size();
    char buf[sizeof out.codes];
    char* out_p = buf;
    size_t out_left = sizeof buf;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    size_t r = iconv(cd, &in_p, &in_left, &out_p, &out_left);
    if (r == static_cast<size_t>(-1) || in_left != 0) return false;
    size_t n = static_cast<size_t>(out_p - buf);
    if (n == 0) return false;
    for (size_t i = 0; i < n; ++i) {
        auto code = static_cast<uint8_t>(buf[i]);
        if (!carried(code) || code == '?') return false;
        out.codes[i] = code;
    }
    out.count = static_cast<uint8_t>(n);
    return true;
}

}  // namespace frontend
