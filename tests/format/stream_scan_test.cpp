// The stream scanner against the filter's own reading of the same bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "format/stream_scan.h"
#include "support/filter_reading.h"

namespace {

std::span<const uint8_t> bytes_of(const std::string& s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

std::string disagreement(const std::string& input) {
    return qt::reading_difference(input);
}

std::string tok(const char* name) {
    return std::string("\x1b\x1d") + name;
}

// Every sequence of up to `most` pieces after each opening: the bytes whose
// meaning depends on where they stand, digits for the parameters that
// decide how far a handler reads, and the names a chain or a token's
// parameters may hold. The number of inputs `why` finds fault with, the
// first few of them reported.
template <typename Why>
int short_sequence_failures(int most, Why why) {
    const std::vector<std::string> openings = {
        "",         tok("STB"),       tok("NTB"), tok("AFR"), tok("UCS"), tok("STM"), tok("RSM"),
        tok("DID"), "x" + tok("DID"), tok("BUL"), tok("ABC"), "\x1b",     "\x1bX",
    };
    const std::vector<std::string> pieces = {
        "\x1b", "\x1d", "\x1e", "\x1f", "\xff", "1", "0", "NTB", "TBT",
    };
    int failures = 0;
    for (const std::string& opening : openings) {
        for (int length = 0; length <= most; ++length) {
            std::vector<size_t> choice(static_cast<size_t>(length), 0);
            for (;;) {
                std::string input = opening;
                for (size_t c : choice) input += pieces[c];
                std::string fault = why(input);
                if (!fault.empty() && ++failures <= 5) ADD_FAILURE() << fault;
                size_t k = 0;
                while (k < choice.size() && ++choice[k] == pieces.size()) choice[k++] = 0;
                if (k == choice.size()) break;
            }
        }
    }
    return failures;
}

TEST(StreamScan, ReadsEveryShortSequenceAsTheFilterDoes) {
    EXPECT_EQ(short_sequence_failures(5, disagreement), 0);
}

// With its passes or byte by byte, whole or fed in pieces down to single
// bytes: the window's end falls in every place of every short sequence.
// After a byte of text too, since the first item is never a quick one. Four
// pieces, since nine ways of five would take the sanitizer build minutes.
TEST(StreamScan, ReadsEveryShortSequenceTheSameEveryWay) {
    EXPECT_EQ(short_sequence_failures(4,
                                      [](const std::string& input) {
                                          std::string why = qt::scan_ways_difference(input);
                                          return why.empty() ? qt::scan_ways_difference("x" + input)
                                                             : why;
                                      }),
              0);
}

// Stretches of text and token bodies of every length about the steps the
// scanner takes them in (sixteen and thirty-two bytes of text at once, the
// first sixteen bytes of a body one by one), each ended in every way it can
// end, then all of them in one stream that crosses windows.
std::vector<std::string> stretch_cases() {
    std::vector<std::string> cases;
    const size_t lengths[] = {1, 2, 14, 15, 16, 17, 31, 32, 33, 47, 48, 63, 64, 65, 100, 300};
    // Each byte that can end a stretch, and what only looks like a token:
    // ESC and a byte other than GS before a row's name, or a name cut short.
    const std::string text_ends[] = {
        "",     tok("HNL") + "\x1e", "\x1f",         std::string(1, '\0'),  "\x80", "\xff after",
        "\x1b", "\x1b\x1e",          "\x1bXHNL\x1e", "\x1b\x1b\x1dHNL\x1e", "\x1e", tok("HN"),
    };
    for (size_t n : lengths) {
        std::string text;
        for (size_t i = 0; i < n; ++i) text += static_cast<char>(0x20 + (i * 7) % 0x60);
        for (const std::string& end : text_ends) cases.push_back(text + end + "tail");
    }
    // Each way a handler reads, a name that only shares a row's code (bUL is
    // BUL's), and a bitmap chain.
    const char* names[] = {"BUL", "HFD", "AFR", "STM", "UCS", "STB", "ZZZ", "bUL"};
    const std::string body_ends[] = {
        "\x1e", tok("BUL") + "\x1e\x1e", "\x1b\x1e\x1e", "", "\xff\x1e", "\x1e\x1f\x1dNTB\x1e",
    };
    for (const char* name : names) {
        for (size_t n : lengths) {
            std::string body;
            for (size_t i = 0; i < n; ++i) body += "10\x1fx"[i % 4];
            for (const std::string& end : body_ends) {
                cases.push_back(tok(name) + body + end + "tail");
                cases.push_back("ab" + tok(name) + body + end + "tail");
            }
        }
    }
    std::string all;
    for (const std::string& c : cases) all += c.substr(0, c.find('\xff'));
    cases.push_back(all);
    return cases;
}

TEST(StreamScan, ReadsLongStretchesEveryWayAsTheFilterDoes) {
    int failures = 0;
    for (const std::string& input : stretch_cases()) {
        std::string why = disagreement(input);
        if (why.empty()) why = qt::scan_ways_difference(input);
        if (!why.empty() && ++failures <= 5) ADD_FAILURE() << why;
    }
    EXPECT_EQ(failures, 0);
}

TEST(StreamScan, FindsTheRowOfEveryCode) {
    int wrong = 0;
    for (uint32_t code = 0; code <= UINT16_MAX; ++code)
        wrong += find_format_token(static_cast<uint16_t>(code)) !=
                 format_token(static_cast<uint16_t>(code));
    EXPECT_EQ(wrong, 0);
}

struct EndCase {
    const char* what;
    std::string input;
    long long end_byte_at;  // -1: the input is read to its end
};

// The inputs a host once misjudged, with where the filter really stops.
TEST(StreamScan, FindsTheByte255WhereTheFilterStops) {
    const EndCase cases[] = {
        {"0xFF among a token's name bytes", "\x1b\x1d\x1eT\xff\x1eT", -1},
        {"ESC GS among a name, then the first RS ends it",
         "Hi\x1b\x1d"
         "A\x1b\x1d"
         "B\x1e\xfflost text\x1emore",
         9},
        {"margins end at their first RS", "Hi\x1b\x1dRSM\x1b\x1d\x1e\xfflost\x1emore", 10},
        {"the leading token nests, the same token later does not",
         tok("DID") + "\x1b\x1d\x1e"
                      "A\xff\xff\x1f",
         9},
        {"ESC takes the byte after it, 255 or not",
         "a\x1b\xff"
         "b\xff"
         "c",
         4},
        {"a chained bitmap needs no ESC",
         tok("STB") + "\x1e\x1f\x1dNTB\xff\x1e"
                      "1\xff",
         14},
    };
    for (const EndCase& c : cases) {
        std::vector<StreamItem> items = scan_stream(bytes_of(c.input));
        const StreamItem& end = items.back();
        EXPECT_EQ(end.end_byte ? static_cast<long long>(end.begin) : -1, c.end_byte_at) << c.what;
        EXPECT_EQ(disagreement(c.input), "") << c.what;
    }
}

// A feed that hands the stream over a few bytes at a time reads it as the
// whole would: a token, a parameter or a look-ahead across a refill.
TEST(StreamScan, AFeedReadsAsTheWholeStream) {
    std::string input;
    for (int i = 0; i < 3000; ++i)
        input += "ab " + tok("STB") +
                 "1\x1f"
                 "2\x1e\x1f\x1dNTB3\x1e" +
                 tok("AFR") +
                 "10\x1f"
                 "5\x1f"
                 "9\x1e\x1b\x1dUCS41\x1f\x1e";
    input += "\xff tail";
    struct Source {
        const std::string* s;
        size_t at = 0;
        size_t step = 1;
    } source{&input};
    ByteFeed feed{&source, [](void* c, uint8_t* into, size_t n) -> size_t {
                      auto* src = static_cast<Source*>(c);
                      size_t k = std::min({n, src->step, src->s->size() - src->at});
                      std::memcpy(into, src->s->data() + src->at, k);
                      src->at += k;
                      src->step = src->step % 7 + 1;
                      return k;
                  }};
    StreamScanner scanner(feed);
    std::vector<StreamItem> fed;
    do fed.push_back(scanner.next());
    while (fed.back().kind != ItemKind::kEnd);
    std::vector<StreamItem> whole = scan_stream(bytes_of(input));
    ASSERT_EQ(fed.size(), whole.size());
    for (size_t k = 0; k < fed.size(); ++k) {
        EXPECT_EQ(fed[k].kind, whole[k].kind) << k;
        EXPECT_EQ(fed[k].begin, whole[k].begin) << k;
        EXPECT_EQ(fed[k].end, whole[k].end) << k;
        EXPECT_EQ(fed[k].code, whole[k].code) << k;
    }
    EXPECT_TRUE(fed.back().end_byte);
}

}  // namespace
