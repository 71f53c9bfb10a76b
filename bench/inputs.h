// Inputs shared by the benchmarks: deterministic, built in memory.
#pragma once

#include <string>
#include <string_view>

namespace bench {

// Plain prose with a line end token every 70 characters or so.
inline std::string text_input(size_t bytes) {
    static const char words[] = "the quick brown fox jumps over the lazy dog and keeps running ";
    std::string s;
    s.reserve(bytes + 100);
    size_t line = 0;
    while (s.size() < bytes) {
        s += words[s.size() % (sizeof words - 1)];
        if (++line == 70) {
            s += "\x1b\x1dHNL\x1e";  // a hard line end
            line = 0;
        }
    }
    return s;
}

// Text with attributes, tabs, character codes and page breaks between words.
inline std::string token_input(size_t bytes) {
    std::string s;
    s.reserve(bytes + 100);
    int i = 0;
    while (s.size() < bytes) {
        s += "Word ";
        switch (i++ % 6) {
            case 0:
                s += "\x1b\x1d"
                     "BUL\x1e";
                break;  // underline on
            case 1:
                s += "\x1b\x1d"
                     "EUL\x1e";
                break;  // underline off
            case 2:
                s += "\x1b\x1d"
                     "AFR"
                     "1\x1f\x1e";
                break;  // a tab
            case 3:
                s += "\x1b\x1d"
                     "UCS"
                     "41\x1f"
                     "82\x1f\x1e";
                break;  // character codes
            case 4:
                s += "\x1b\x1d"
                     "SNL\x1e";
                break;  // soft line end
            default:
                break;
        }
        if (i % 500 == 0)
            s += "\x1b\x1d"
                 "SNP\x1e";  // page break
    }
    return s;
}

// The three workloads of the core benchmarks, each beside the least that any
// converter of this format must do with the same bytes.

// Plain text that fills the page index to its last page or so, without
// reaching the limit (512000 bytes give 122 pages and status 0).
constexpr size_t kPageFillingTextBytes = 512000;

// An attribute, line-end or tab token every eight characters or so.
inline std::string dense_token_input(size_t bytes) {
    // Octal escapes, since a hex escape would swallow the letters after it.
    static const char* const tokens[] = {
        "\033\035BUL\036", "\033\035EUL\036", "\033\035SNL\036", "\033\035AFR0\037\036",
        "\033\035BBT\036", "\033\035EBT\036", "\033\035HNL\036",
    };
    static const char words[] = "the quick brown fox jumps over the lazy dog ";
    std::string s;
    s.reserve(bytes + 100);
    size_t w = 0;
    for (int i = 0; s.size() < bytes; ++i) {
        for (int k = 0; k < 8; ++k, ++w) s += words[w % (sizeof words - 1)];
        s += tokens[i % 7];
    }
    return s;
}

// Nearly all content of tokens the document shows nothing of: unlisted
// tokens (ZZZ) and silent ones (HFD), each carrying 4000 bytes, with a word
// of text between them.
inline std::string token_content_input(size_t bytes) {
    std::string body(4000, 'x');
    for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>('a' + i % 26);
    std::string s;
    s.reserve(bytes + 5000);
    for (int i = 0; s.size() < bytes; ++i) {
        s += "word ";
        s += i % 2 == 0 ? "\x1b\x1dZZZ" : "\x1b\x1dHFD";
        s += body;
        s += '\x1e';
    }
    return s;
}

// The input a tool names on its command line: text, tokens, pages (text),
// dense or content.
inline std::string make_input(std::string_view kind, size_t bytes) {
    if (kind == "tokens") return token_input(bytes);
    if (kind == "dense") return dense_token_input(bytes);
    if (kind == "content") return token_content_input(bytes);
    return text_input(bytes);
}

}  // namespace bench
