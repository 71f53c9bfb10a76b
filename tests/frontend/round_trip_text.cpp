/*
 * Brings texts to forms that can be compared before and after a trip through a document. Some
 * functions predict what the encoder makes of the characters, others remove spacing that wrapping
 * may change, and one looks for words cut between pages. No state is shared: each call that needs
 * an encoder makes its own.
 */
#include "round_trip_text.h"

#include <iconv.h>

#include "characters.h"
#include "format/char_map.h"
#include "view/document_chars.h"

namespace ft {

namespace {

bool is_space(char c) {
    return c == ' ' || c == '\n' || c == '\t';
}

}  // namespace

int page_end_inside_word(const std::vector<std::string>& pages, size_t allowed_word) {
    for (size_t k = 0; k + 1 < pages.size(); ++k) {
        const std::string& a = pages[k];
        const std::string& b = pages[k + 1];
        if (a.empty() || b.empty() || is_space(a.back()) || is_space(b.front())) continue;
        size_t before = a.size() - 1;
        while (before > 0 && !is_space(a[before - 1])) --before;
        size_t after = 0;
        while (after < b.size() && !is_space(b[after])) ++after;
        // Both halves count: "ab cd" before "ef g" gives 5 - 3 + 2 = 4 bytes, reported only if
        // allowed_word is above 4.
        if (a.size() - before + after >= allowed_word) continue;
        return static_cast<int>(k);
    }
    return -1;
}

frontend::SourceDocument composed(const frontend::SourceDocument& d) {
    frontend::CharacterEncoder encoder;
    auto compose = [&](std::string& text) {
        std::string storage;
        // The copy is complete before text is assigned, so a result that views text or storage
        // stays valid.
        text = std::string(encoder.composed(text, storage));
    };
    frontend::SourceDocument out = d;
    compose(out.header);
    compose(out.footer);
    for (frontend::Block& b : out.blocks) {
        compose(b.marker);
        for (frontend::Inline& i : b.content) compose(i.text);
    }
    return out;
}

std::string as_stored(const std::string& utf8) {
    frontend::CharacterEncoder encoder;
    std::string out;
    // The loop has no step of its own: decode_utf8 moves pos past each character.
    for (size_t pos = 0; pos < utf8.size();) {
        char32_t c = frontend::decode_utf8(utf8, pos);
        if (c == '\n' || c == '\t' || c == '\f') {
            out += static_cast<char>(c);
            continue;
        }
        frontend::EncodedChar e = encoder.encode(c);
        if (e.fidelity == frontend::Fidelity::kExact) {
            frontend::append_utf8(c, out);
            continue;
        }
        for (uint8_t i = 0; i < e.count; ++i) {
            uint8_t code = e.codes[i];
            // Codes below kFirstHighCode are the document byte itself; the table starts at that
            // code, hence the subtraction.
            uint8_t byte = code < kFirstHighCode ? code : char_map_high[code - kFirstHighCode];
            qlxconv::append_document_char(byte, out);
        }
    }
    return out;
}

std::string cp437_utf8(int code) {
    iconv_t cd = iconv_open("UTF-8", "CP437");
    char in = static_cast<char>(code);
    char buf[8];
    char* in_p = &in;
    char* out_p = buf;
    size_t in_left = 1, out_left = sizeof buf;
    size_t r = iconv(cd, &in_p, &in_left, &out_p, &out_left);
    iconv_close(cd);
    // iconv has moved out_p past the last byte written, so the buffer needs no terminator.
    return r == static_cast<size_t>(-1) ? "" : std::string(buf, out_p);
}

std::string squeeze(const std::string& text) {
    std::string out;
    bool pending_space = false;
    for (char c : text) {
        // Skipped without touching pending_space, so spaces on both sides of a page end still join
        // into one.
        if (c == '\f') continue;
        if (c == '\n') {
            out += '\n';
            pending_space = false;
            continue;
        }
        if (c == ' ' || c == '\t') {
            // Held until a visible character follows: "a \t b \n c" becomes "a b\nc".
            pending_space = !out.empty() && out.back() != '\n';
            continue;
        }
        if (pending_space) out += ' ';
        pending_space = false;
        out += c;
    }
    return out;
}

std::string without_space(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (!is_space(c) && c != '\f') out += c;
    }
    return out;
}

}  // namespace ft
