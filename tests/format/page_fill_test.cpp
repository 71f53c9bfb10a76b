// The format's model of how the filter fills its pages, page by page
// against the filter's own documents.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "support/page_fill_check.h"
#include "support/test_support.h"

namespace {

using qt::tok;

// Appends whole copies until the text has at least the given number of bytes, so no token is cut
// in the middle and the result may run over: nine bytes repeated for 20000 give 2223 copies, 20007
// bytes. The string must not be empty, or the loop would not end.
std::string repeated(const std::string& s, size_t bytes) {
    std::string out;
    while (out.size() < bytes) out += s;
    return out;
}

std::string word_lines(size_t bytes) {
    return repeated("Words of a line, as prose has them." + tok("HNL"), bytes);
}

// One stream and the way of filling pages it stands for; that description is printed when the case
// fails. Rows that leave out the option run with none.
struct FillCase {
    const char* what;
    std::string stream;
    const char* extra_option = "";
};

// Each stream fills several pages in one of the ways the filter's page rule
// and its writer treat apart.
std::vector<FillCase> fill_cases() {
    const std::string tabs = tok("NTB", {"0", "81"});
    // Some literals are split after a hex escape because the escape takes in every hex digit that
    // follows: "\x1f" and "3" written together would be read as one escape. The sizes count bytes
    // of the stream, tokens included, and not characters on the page.
    return {
        {"plain text, the page full by its text", repeated("abcdefgh ", 20000)},
        {"lines ended hard and soft",
         repeated("one two three" + tok("HNL") + "four" + tok("SNL"), 30000)},
        {"an attribute every few bytes: the run list closes the page",
         repeated("ab" + tok("BUL") + "cd" + tok("EUL"), 30000)},
        {"attributes that add up, and a change with no byte after it",
         repeated("x" + tok("BUL") + tok("BBT") + "y" + tok("EUL") + tok("HNL"), 30000)},
        {"runs longer than a piece of a run",
         repeated(std::string(700, 'r') + tok("BDU") + "s", 20000)},
        {"page breaks, two in a row, one at the start",
         tok("SNP") + repeated("text" + tok("SNP") + tok("HNP") + "more text " + tok("SNP"), 3000)},
        {"a page break right after a change of tab stops",
         repeated(word_lines(3000) + tabs + tok("SNP"), 40000)},
        {"format lines after margins, pitch and tab stops",
         repeated(word_lines(500) + tok("RSM", {"0", "0", "5", "150"}) + word_lines(500) +
                      tok("RSP", {"0", "3"}) + tabs + "x" + tok("RSM", {"0", "0", "1", "12"}),
                  60000)},
        {"a format line that does not fit closes the page",
         repeated(tok("RSM", {"0", "0", "1", "158"}) + "word" + tok("RSM", {"0", "0", "1", "157"}) +
                      "w" + tok("HNL"),
                  60000)},
        {"tabs to a column, tab marks and indents",
         repeated(tok("AFR", {"10", "0", "60"}) + "x" + tok("AFR", {"0"}) + tok("STM", {"1", "9"}) +
                      "y" + tok("SNL") + tok("STM", {"9", "1"}) + tok("HNL"),
                  60000)},
        {"character codes, placeholders and tokens with a character",
         repeated("\x1b\x1dUCS41\x1f"
                  "E9\x1f"
                  "3\x1f"
                  "C4\x1f\x1e" +
                      tok("HEX") + tok("PPN") + tok("CTX") + tok("HHL") + tok("NBR"),
                  60000)},
        {"running texts with attributes pending across them",
         tok("BUL") + tok("HF1") + "Head" + tok("HFX") + "body" + tok("HF2") + tok("BBT") +
             std::string(1200, 'f') + tok("SNP") + tok("HFX") +
             repeated("ab" + tok("BUL") + "c ", 30000)},
        {"a later running text stays in the body",
         tok("HF1") + "Head" + tok("HFX") +
             repeated("x " + tok("HF1") + "again" + tok("HFX"), 30000)},
        {"stray bytes and unlisted tokens", repeated("a\x01"
                                                     "b\x1bX" +
                                                         tok("ZQX", {"1"}) + "c ",
                                                     30000)},
        {"unlisted tokens marked in the text", repeated("a" + tok("ZQX", {"1"}) + "bc ", 30000),
         "/PC"},
        {"the page limit: status 11 and the pages before it", word_lines(700000)},
    };
}

// The helper returns an empty string when the pages agree, so comparing with "" prints its account
// of the difference on failure.
TEST(PageFill, EveryPageIsTheFiltersPage) {
    for (const FillCase& c : fill_cases()) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(qt::page_fill_difference(c.stream, c.extra_option), "");
    }
}

// Streams of every element the generator knows, in random order and
// numbers, a few of them long enough to meet the page limit.
TEST(PageFill, GeneratedStreamsFillTheFiltersPages) {
    // A fixed seed, used without a standard distribution, gives the same 150 streams on each run
    // and platform, so a stream number from a failure can be run again.
    std::mt19937 random(26);
    for (int n = 0; n < 150; ++n) {
        // Between 1 and 300 bytes, never none, so choices[0] below exists.
        std::vector<uint8_t> choices(1 + random() % 300);
        for (uint8_t& b : choices) b = static_cast<uint8_t>(random());
        // The first byte is set apart from the random rest: 9 for every tenth stream (9, 19, 29
        // and so on), 0 to 6 for the others.
        choices[0] = static_cast<uint8_t>(n % 10 == 9 ? 9 : random() % 7);
        std::string stream = qt::generated_stream(choices);
        // Every fourth stream runs with /PC. The two patterns overlap only in part: stream 9 runs
        // without it and stream 19 with it, so both kinds of first byte meet both settings.
        std::string fault = qt::page_fill_difference(stream, n % 4 == 3 ? "/PC" : "");
        EXPECT_EQ(fault, "") << "stream " << n;
        // Stops at the first stream that differs, so that one fault doesn't fill the output with
        // repeats.
        if (!fault.empty()) break;
    }
}

}  // namespace
