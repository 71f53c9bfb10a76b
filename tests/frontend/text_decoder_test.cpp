// UTF-16 and UTF-32 to UTF-8 a piece at a time: a character cut by a
// piece's end is whole in the output, and what does not decode is counted.
#include "text_decoder.h"

#include <gtest/gtest.h>

namespace {

struct Decoded {
    std::string text;
    size_t decoded = 0;
    size_t undecodable = 0;
};

// bytes fed one at a time when bytewise, else whole.
Decoded decode(const char* charset, size_t unit, std::string_view bytes, bool bytewise) {
    frontend::TextDecoder d(charset, unit);
    EXPECT_TRUE(d.ready()) << charset;
    Decoded out;
    if (bytewise) {
        for (char b : bytes) d.feed(std::string_view(&b, 1), out.text);
    } else {
        d.feed(bytes, out.text);
    }
    d.finish(out.text);
    out.decoded = d.decoded();
    out.undecodable = d.undecodable();
    return out;
}

struct Case {
    const char* name;
    const char* charset;
    size_t unit;
    std::string bytes;
    std::string text;  // UTF-8
    size_t decoded;    // its characters but the U+FFFD put in
    size_t undecodable;
};

const std::string kFffd = "\xEF\xBF\xBD";

const Case kCases[] = {
    {"UTF-16 LE with a pair", "UTF-16LE", 2, std::string("a\0\xAC\x20=\xD8\x00\xDE", 8),
     "a\xE2\x82\xAC\xF0\x9F\x98\x80", 3, 0},
    {"UTF-16 BE", "UTF-16BE", 2, std::string("\0\xE9\0\n", 4), "\xC3\xA9\n", 2, 0},
    {"UTF-32 LE", "UTF-32LE", 4, std::string("\xAC\x20\0\0\x01\xF6\x01\0", 8),
     "\xE2\x82\xAC\xF0\x9F\x98\x81", 2, 0},
    {"a lone low surrogate", "UTF-16LE", 2,
     std::string("a\0\x00\xDC"
                 "b\0",
                 6),
     "a" + kFffd + "b", 2, 1},
    {"beyond U+10FFFF", "UTF-32BE", 4, std::string("\0\x11\0\0\0\0\0A", 8), kFffd + "A", 1, 1},
    {"a last unit cut short", "UTF-16LE", 2, std::string("a\0b", 3), "a" + kFffd, 1, 1},
    {"a pair cut short", "UTF-16LE", 2, std::string("a\0=\xD8", 4), "a" + kFffd, 1, 1},
};

TEST(TextDecoder, PiecesChangeNothingAndErrorsAreCounted) {
    for (const Case& c : kCases) {
        for (bool bytewise : {false, true}) {
            Decoded d = decode(c.charset, c.unit, c.bytes, bytewise);
            EXPECT_EQ(d.text, c.text) << c.name << (bytewise ? " bytewise" : "");
            EXPECT_EQ(d.undecodable, c.undecodable) << c.name;
            EXPECT_EQ(d.decoded, c.decoded) << c.name;
        }
    }
}

}  // namespace
