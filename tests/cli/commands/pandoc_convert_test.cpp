// qlxconv reading the formats it leaves to pandoc.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <string>

#include "conversion/source_formats.h"
#include "qlxconv_runner.h"
#include "support/test_support.h"

namespace {

using qlxt_cli::contains;
using qlxt_cli::Sandbox;

// GTEST_SKIP returns from the function it is expanded in, so this has to stand in the body of the
// test itself, ahead of any step that needs pandoc.
#define REQUIRE_PANDOC() \
    if (!qt::on_path("pandoc")) GTEST_SKIP() << "pandoc not on PATH"

// A heading, emphasis and strong text in one short source. The first test converts it directly and
// through each format, so both sides must come from this same text.
constexpr std::string_view kMarkdown = "# Notice\n\nThe *hall* is shut on **Monday**.\n";

// A file of another format, made by pandoc from the Markdown above.
std::string made_by_pandoc(const Sandbox& box, const std::string& name, const char* format) {
    // Each call writes source.md again with the same text, so a test that has its own source.md of
    // kMarkdown finds it unchanged.
    std::string md = box.file("source.md");
    qt::write_file(md, kMarkdown);
    std::string path = box.file(name);
    // An ASSERT cannot be used in a function that returns a value. If pandoc fails, the failure is
    // recorded and the path is still returned, perhaps with no file there.
    EXPECT_EQ(qt::run_program({"pandoc", "-f", "commonmark", "-t", format, "-o", path, "--", md}),
              0);
    return path;
}

// Counts line ends, so a last line without one is not counted: "a\nb" gives 1.
int lines(const std::string& text) {
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

TEST(PandocConvert, EachFormatIsGuessedFromItsNameAndReadsAsTheMarkdownDoes) {
    REQUIRE_PANDOC();
    Sandbox box;
    qt::write_file(box.file("source.md"), kMarkdown);
    qlxt_cli::Result md = box.run({"convert", "source.md", "md.wpc"});
    // Stops here on failure, since the text of md.wpc is what every format below is held against.
    ASSERT_EQ(md.status, 0) << md.err;
    std::string want = box.run({"dump", "--text", "md.wpc"}).out;
    for (const char* format : {"docx", "odt", "html", "rtf", "latex", "rst"}) {
        // Only LaTeX has an extension that differs from pandoc's name for it: the file is in.tex,
        // but the message must say "as latex".
        std::string ext = std::string(format) == "latex" ? "tex" : format;
        made_by_pandoc(box, std::string("in.") + ext, format);
        // Each round writes the same out.wpc. The status is checked as well as the text, because a
        // failed round could leave the former round's document to be compared.
        qlxt_cli::Result r = box.run({"convert", "in." + ext, "out.wpc", "-v"});
        EXPECT_EQ(r.status, 0) << format << ": " << r.err;
        EXPECT_TRUE(contains(r.err, std::string("as ") + format + " (guessed from its name)"));
        EXPECT_EQ(box.run({"check", "out.wpc"}).status, 0) << format;
        EXPECT_EQ(box.run({"dump", "--text", "out.wpc"}).out, want) << format;
        EXPECT_TRUE(box.leftovers().empty()) << format;
    }
}

TEST(PandocConvert, ElementsShownByTheirTextAreOneWarningLine) {
    REQUIRE_PANDOC();
    Sandbox box;
    qt::write_file(box.file("in.html"),
                   "<p>one <s>struck</s></p><p><s>again</s> and <span "
                   "class=\"smallcaps\">sc</span></p>");
    qlxt_cli::Result r = box.run({"convert", "in.html", "out.wpc"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The three are the two struck-out pieces and the small capitals, counted together across both
    // paragraphs. Only the first is described, by the text of its paragraph.
    EXPECT_TRUE(contains(r.err,
                         "3 elements shown by their text only (first: 'struck-out text in "
                         "the paragraph \u201Cone struck\u201D')"));
    EXPECT_TRUE(contains(box.run({"dump", "--text", "out.wpc"}).out, "one struck\n\nagain and sc"));
}

TEST(PandocConvert, ExtendedMarkdownWhenAskedForGivesTablesTheirColumns) {
    REQUIRE_PANDOC();
    Sandbox box;
    qt::write_file(box.file("t.md"), "| Item | Cost |\n|---|---|\n| Tea | 2 |\n");
    qlxt_cli::Result r = box.run({"convert", "--from", "gfm", "t.md", "t.wpc"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(contains(box.run({"dump", "--text", "t.wpc"}).out, "Item\tCost\nTea\t2\n"));
}

TEST(PandocConvert, AFilePandocCannotReadIsOneLineAndTheOutputIsAsItWas) {
    REQUIRE_PANDOC();
    Sandbox box;
    qt::write_file(box.file("bad.docx"), "not a zip archive\n");
    // Gives the failed conversion something to spoil, so that truncating or removing the output
    // early would show.
    qt::write_file(box.file("out.wpc"), "the user's own file");
    qlxt_cli::Result r = box.run({"convert", "bad.docx", "out.wpc"});
    EXPECT_EQ(r.status, 2);
    // The match ends before the number, so the test does not depend on which exit status pandoc
    // picks.
    EXPECT_TRUE(contains(r.err, "pandoc could not read bad.docx (exit "));
    // The one line of failure (a guess by the name is said only with -v).
    EXPECT_EQ(lines(r.err), 1) << r.err;
    EXPECT_EQ(qlxt_cli::read_text(box.file("out.wpc")), "the user's own file");
    EXPECT_TRUE(box.leftovers().empty());
}

TEST(PandocConvert, WithoutPandocTheMessageSaysHowToInstallItAndNothingIsWritten) {
    Sandbox box;
    qt::write_file(box.file("in.docx"), "whatever");
    // Copied into a string because setenv may invalidate the pointer getenv returned. A PATH that
    // was unset comes back as an empty one.
    std::string path = getenv("PATH") == nullptr ? "" : getenv("PATH");
    // This changes the environment of the test process itself. Nothing that can return early, such
    // as an ASSERT, may come before the restoring call, or later tests would run without their
    // PATH.
    setenv("PATH", box.file("no-such-dir").c_str(), 1);
    qlxt_cli::Result r = box.run({"convert", "in.docx", "out.wpc"});
    setenv("PATH", path.c_str(), 1);
    EXPECT_EQ(r.status, 69);
    EXPECT_TRUE(contains(r.err, "apt-get install pandoc"));
    EXPECT_FALSE(qt::exists(box.file("out.wpc")));
    EXPECT_TRUE(box.leftovers().empty());
}

TEST(PandocConvert, ComposeWritesTheStreamOfADocx) {
    REQUIRE_PANDOC();
    Sandbox box;
    made_by_pandoc(box, "in.docx", "docx");
    qlxt_cli::Result r = box.run({"compose", "in.docx", "-o", "in.int"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string stream = qlxt_cli::read_text(box.file("in.int"));
    EXPECT_TRUE(contains(stream, "Notice"));
    EXPECT_EQ(stream.find('\xFF'), std::string::npos);
}

}  // namespace

namespace {

TEST(PandocConvert, TheHelpOfFromNamesEveryFormatOfTheTable) {
    Sandbox box;
    std::string help = box.run({"convert", "--help"}).out;
    size_t start = help.find("--from FORMAT");
    size_t end = help.find("--header", start);
    // Covers both searches: if "--from FORMAT" is missing, start is npos, and a search from there
    // finds nothing either.
    ASSERT_NE(end, std::string::npos) << help;
    // Words of the option's text, white space and punctuation taken out.
    std::string words = " ";
    for (char c : help.substr(start, end - start)) {
        // Spaces around each word make the search below match whole names only: "docx, odt"
        // becomes "docx  odt", where " doc " is not found. The cast is needed because isalnum is
        // undefined for negative char values.
        words += std::isalnum(static_cast<unsigned char>(c)) || c == '_' ? c : ' ';
    }
    words += " ";
    for (const qlxconv::SourceFormat& f : qlxconv::source_formats()) {
        EXPECT_TRUE(contains(words, std::string(" ") + f.name + " "));
    }
}

}  // namespace

namespace {

struct ContentGuess {
    const char* what;
    std::string bytes;
    const char* format;
};

// The name lands at offset 30, after 4 + 26 bytes. The length fields stay zero, so a guess that
// relied on them would fail these cases. The explicit length of the zero run keeps its NUL bytes
// in the string.
std::string zip_entry(std::string_view name) {
    // A local file header: signature, then 26 bytes up to the name.
    return std::string("PK\x03\x04", 4) + std::string(26, '\0') + std::string(name) + "PK";
}

// For the mimetype entries, the entry's name and its content are passed as one string, since
// stored content directly follows the name. The case without the zip puts 30 spaces before the
// name, so it sits at the same offset and only the signature is lacking.
const ContentGuess kContentGuesses[] = {
    {"OpenDocument text", zip_entry("mimetypeapplication/vnd.oasis.opendocument.text"), "odt"},
    {"EPUB", zip_entry("mimetypeapplication/epub+zip"), "epub"},
    {"Office document", zip_entry("[Content_Types].xml"), "docx"},
    {"RTF", "{\\rtf1\\ansi hello}", "rtf"},
    // A zip of something else, even with an ESC GS in its bytes, is not
    // taken for a document pandoc reads.
    {"another zip", zip_entry("mimetypeapplication/zip\x1b\x1d"), "intermediate"},
    {"an OpenDocument spreadsheet",
     zip_entry("mimetypeapplication/vnd.oasis.opendocument.spreadsheet"), "intermediate"},
    {"the name without the zip", std::string(30, ' ') + "[Content_Types].xml\n", "text"},
    {"too short for the name", "PK\x03\x04", "intermediate"},
};

TEST(PandocConvert, ANameWithoutAnExtensionIsGuessedFromTheFirstBytes) {
    for (const ContentGuess& c : kContentGuesses) {
        qlxconv::FormatGuess g = qlxconv::guess_format("upload", c.bytes);
        // Must stop the test, since the next line dereferences the pointer.
        ASSERT_NE(g.format, nullptr) << c.what;
        EXPECT_STREQ(g.format->name, c.format) << c.what;
        EXPECT_STREQ(g.from, "its content") << c.what;
    }
}

TEST(PandocConvert, ADocxOnStandardInputIsReadAsOne) {
    REQUIRE_PANDOC();
    Sandbox box;
    std::string docx = made_by_pandoc(box, "in.docx", "docx");
    qt::Bytes bytes = qt::read_file(docx);
    // Built from a range so that NUL bytes in the docx do not cut the input short. There is no -v
    // here: a guess from the content is reported without it.
    qlxt_cli::Result r =
        box.run({"convert", "-", "out.wpc"}, std::string(bytes.begin(), bytes.end()));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(contains(r.err, "as docx (guessed from its content)"));
    EXPECT_TRUE(contains(box.run({"dump", "--text", "out.wpc"}).out, "Notice"));
}

}  // namespace
