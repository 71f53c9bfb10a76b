// Which format a source is taken for when --from does not say.
#include "conversion/source_formats.h"

#include <gtest/gtest.h>

namespace {

// One row: the name and bytes handed to guess_format, then the format and the origin expected
// back. The content is a string_view so that a row can hold a zero byte, at which a plain C string
// would end.
struct GuessCase {
    const char* name;
    std::string_view content;
    const char* format;
    const char* from;
};

// A known ending decides whatever the content is, and its case does not matter. Otherwise the rows
// taken as text have a line end and neither a zero byte nor an escape sequence; bytes that are not
// UTF-8, as in the sixth row, do no harm. The stream row splits its literal because \x1e followed
// by b would be read as one longer hex escape.
const GuessCase kGuesses[] = {
    {"notes.md", "", "markdown", "its name"},
    {"dir.v2/NOTES.MARKDOWN", "", "markdown", "its name"},
    {"a.txt", "\x1b\x1dHNL\x1e", "text", "its name"},  // the name wins
    {"letter.int", "plain\n", "intermediate", "its name"},
    {"services", "ftp 21/tcp\nssh 22/tcp\n", "text", "its content"},
    {"-", "caf\xE9\r\n", "text", "its content"},
    {"archive.tar.gz", "one\ntwo\n", "text", "its content"},
    {"stream",
     "a\x1b\x1dHNL\x1e"
     "b\n",
     "intermediate", "its content"},
    {"one-line", "no line end", "intermediate", "its content"},
    {"binary", std::string_view("a\nb\0c\n", 6), "intermediate", "its content"},
    {"empty", "", "intermediate", "its content"},
    {".profile", "export A=1\n", "text", "its content"},
};

TEST(SourceFormats, GuessedByNameThenByContent) {
    for (const GuessCase& c : kGuesses) {
        qlxconv::FormatGuess g = qlxconv::guess_format(c.name, c.content);
        // Must be an ASSERT: the next line reads through the pointer.
        ASSERT_NE(g.format, nullptr) << c.name;
        EXPECT_STREQ(g.format->name, c.format) << c.name;
        EXPECT_STREQ(g.from, c.from) << c.name;
    }
}

TEST(SourceFormats, EveryNameFindsItsRowAndOnlyIntermediateIsNotComposed) {
    for (const qlxconv::SourceFormat& f : qlxconv::source_formats()) {
        // Compares addresses, not names, so a second row with the same name would fail here.
        EXPECT_EQ(qlxconv::find_format(f.name), &f);
        EXPECT_EQ(f.read == nullptr, std::string(f.name) == "intermediate") << f.name;
    }
    EXPECT_EQ(qlxconv::find_format("Markdown"), nullptr);
    std::string names = qlxconv::format_names();
    EXPECT_EQ(names.rfind("intermediate, text, markdown, commonmark, docx, ", 0), 0u) << names;
    // 14 is the length of the expected ending, comma and space included.
    EXPECT_EQ(names.substr(names.size() - 14), ", commonmark_x") << names;
}

}  // namespace
