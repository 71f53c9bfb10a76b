// Plain text through the writer and the filter and back out of the
// document: the text comes back as it was, apart from what the document
// cannot hold.
#include <gtest/gtest.h>

#include "format/char_map.h"
#include "frontend_fixture.h"
#include "text_reader.h"
#include "view/document_chars.h"

namespace {

struct TextCase {
    const char* name;
    std::string source;
    bool reflow;
    std::string text;  // the body as the document gives it back
    size_t pages;
};

const TextCase kTextCases[] = {
    {"lines", "one\ntwo\n", false, "one\ntwo\n", 1},
    {"no line end at the end", "one\ntwo", false, "one\ntwo\n", 1},
    {"CRLF line ends", "one\r\ntwo\r\n", false, "one\ntwo\n", 1},
    {"byte-order mark", "\xEF\xBB\xBFone\n", false, "one\n", 1},
    {"blank lines", "a\n\n\nb\n", false, "a\n\n\nb\n", 1},
    {"tabs", "a\tb\t\tc\n\td\n", false, "a\tb\t\tc\n\td\n", 1},
    {"form feed on a line of its own", "a\n\f\nb\n", false, "a\nb\n", 2},
    {"form feed inside a line", "a\fb\n", false, "a\nb\n", 2},
    {"form feed first", "\fa\n", false, "a\n", 1},
    {"empty input", "", false, "", 1},
    {"accents",
     "caf\xC3\xA9 na\xC3\xAFve \xC3\x9C"
     "ber\n",
     false,
     "caf\xC3\xA9 na\xC3\xAFve \xC3\x9C"
     "ber\n",
     1},
    {"spelled with others",
     "\xE2\x80\xA6 \xE2\x82\xAC"
     "5\n",
     false, "... EUR5\n", 1},
    {"no form", "\xF0\x9F\x98\x80\xF0\x9F\x8E\x89 ok \xF0\x9F\x98\x80\n", false, "?? ok ?\n", 1},
    {"Windows-1252", "caf\xE9 \x80\n", false, "caf\xC3\xA9 EUR\n", 1},
    {"control bytes",
     "a\x01"
     "b\x1b[0m\x7f\n",
     false, "ab[0m\n", 1},
    {"reflowed", "one\ntwo\n\nthree\n", true, "one two\n\nthree\n", 1},
};

void expect_round_trip(const ft::RoundTrip& r, const std::string& name) {
    EXPECT_EQ(r.status, 0) << name;
    EXPECT_TRUE(r.violations.empty()) << name << ": " << r.violations.front();
    EXPECT_EQ(static_cast<int>(r.pages.size()), r.stream.pages) << name;
    EXPECT_EQ(ft::page_end_inside_word(r), -1) << name;
}

TEST(TextRoundTrip, GivesTheTextBack) {
    for (const TextCase& c : kTextCases) {
        frontend::TextOptions o;
        o.reflow = c.reflow;
        ft::RoundTrip r = ft::round_trip(frontend::read_text(c.source, o));
        expect_round_trip(r, c.name);
        EXPECT_EQ(ft::body_text(r), c.text) << c.name;
        EXPECT_EQ(r.pages.size(), c.pages) << c.name;
    }
}

// A character the filter's map keeps comes back as itself; one it would
// show as a shared stand-in comes back spelled otherwise, never as the
// stand-in of something else.
TEST(TextRoundTrip, EveryCodePage437Character) {
    std::string source;
    for (int code = kFirstHighCode; code <= kLastHighCode; ++code)
        source += ft::cp437_utf8(code) + "\n";
    ft::RoundTrip r = ft::round_trip(frontend::read_text(source));
    expect_round_trip(r, "code page 437");
    std::string text = ft::body_text(r);
    size_t line_start = 0;
    for (int code = kFirstHighCode; code <= kLastHighCode; ++code) {
        size_t end = text.find('\n', line_start);
        ASSERT_NE(end, std::string::npos);
        std::string got = text.substr(line_start, end - line_start);
        line_start = end + 1;
        if (char_map_keeps(static_cast<uint16_t>(code))) {
            EXPECT_EQ(got, ft::cp437_utf8(code)) << "code " << code;
        } else {
            EXPECT_NE(got, ft::cp437_utf8(code)) << "code " << code;
            EXPECT_EQ(got.find("\\x"), std::string::npos) << "code " << code << ": " << got;
        }
    }
}

std::string numbered_lines(int n, int words_per_line) {
    std::string s;
    for (int i = 0; i < n; ++i) {
        for (int w = 0; w < words_per_line; ++w) s += (w ? " w" : "line") + std::to_string(i);
        s += "\n";
    }
    return s;
}

TEST(TextRoundTrip, LongLinesAndManyPages) {
    std::string source = numbered_lines(40, 300) + numbered_lines(500, 6);
    ft::RoundTrip r = ft::round_trip(frontend::read_text(source));
    expect_round_trip(r, "long");
    EXPECT_GT(r.pages.size(), 5u);
    EXPECT_EQ(ft::body_text(r), source);
}

TEST(TextRoundTrip, InputThatFillsThePageIndex) {
    std::string source = numbered_lines(8000, 12);
    ft::RoundTrip r = ft::round_trip(frontend::read_text(source));
    expect_round_trip(r, "page index");
    EXPECT_EQ(r.pages.size(), static_cast<size_t>(frontend::kMaxPages));
    std::string text = ft::body_text(r);
    ASSERT_LT(text.size(), source.size());
    EXPECT_EQ(source.substr(0, text.size()), text);
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(r.stream.warnings.count(frontend::WarningKind::kPageLimit), 1u);
}

}  // namespace
