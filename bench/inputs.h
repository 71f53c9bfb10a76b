// Inputs shared by the benchmarks: deterministic, built in memory.
#pragma once

#include <string>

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

}  // namespace bench
