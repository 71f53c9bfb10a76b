// A document that took the long way round, Markdown to .docx by pandoc and
// back through pandoc's JSON, reads the same as the Markdown read directly.
#include <gtest/gtest.h>
#include <algorithm>
#include <string>
#include <vector>

#include "frontend_fixture.h"
#include "host/pandoc_runner.h"
#include "markdown_reader.h"
#include "model_text.h"
#include "pandoc_reader.h"

namespace {

// Everything the docx writer keeps: what it drops (front matter, page-break
// comments, thematic breaks) is left out.
constexpr std::string_view kMarkdown = R"(# A letter to the council

Dear members of the *planning committee*,
I write about the **new bridge** and the `B-1042` road, which
carries more traffic each year.

## What we ask

1. A crossing near the school.
2. Lower speeds:
   - on the hill;
   - by the market.
3. A reply by *June*.

> The bridge was opened in 1921 and has not been widened since.

Some points at more length:

- The footpath is narrow.

- The lights fail in winter, see <https://example.org/lights>.

```
Traffic counts, 2025:
  weekday  4120
  weekend  2980
```

Yours faithfully,\
Ann Other
)";

TEST(PandocDocx, AMarkdownLetterMadeIntoDocxReadsTheSameAsTheMarkdown) {
    if (!qt::on_path("pandoc")) GTEST_SKIP() << "pandoc not on PATH";
    qt::TempDir dir;
    std::string md = dir.file("letter.md");
    std::string docx = dir.file("letter.docx");
    qt::write_file(md, kMarkdown);
    // Without --sandbox: this pandoc's docx writer reads its own template files.
    ASSERT_EQ(qt::run_program({"pandoc", "-f", "commonmark", "-t", "docx", "-o", docx, "--", md}),
              0);
    qlxconv::PandocRun run = qlxconv::run_pandoc("docx", docx);
    ASSERT_TRUE(run.ok) << run.error;
    frontend::PandocRead read = frontend::read_pandoc_json(run.json);
    ASSERT_TRUE(read.ok) << read.error;
    EXPECT_TRUE(read.document.shown_as_text.empty());

    frontend::SourceDocument direct = frontend::read_markdown(kMarkdown);
    EXPECT_EQ(frontend::plain_text(read.document), frontend::plain_text(direct));
    // Laid out alike too: indents, markers, attributes and tab stops. A
    // .docx keeps no line ends inside a paragraph: where the Markdown had
    // one (<sb>), it has a space.
    std::string markdown_layout = frontend_test::describe(direct);
    for (size_t at = markdown_layout.find("<sb>"); at != std::string::npos;
         at = markdown_layout.find("<sb>", at))
        markdown_layout.replace(at, 4, " ");
    EXPECT_EQ(frontend_test::describe(read.document), markdown_layout);
    EXPECT_EQ(read.document.layout.tab_columns, direct.layout.tab_columns);
    ft::RoundTrip via_docx = ft::round_trip(read.document);
    ft::RoundTrip from_markdown = ft::round_trip(direct);
    EXPECT_EQ(via_docx.status, 0);
    EXPECT_TRUE(via_docx.violations.empty());
    EXPECT_EQ(ft::body_text(via_docx), ft::body_text(from_markdown));
}

// The lines of a body that a .docx keeps: no ruled lines and no empty
// lines (where a page break stood, the .docx has an empty line).
std::vector<std::string> kept_lines(const std::string& body) {
    std::vector<std::string> lines;
    std::string text = ft::squeeze(body);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = std::min(text.find('\n', start), text.size());
        std::string line = text.substr(start, end - start);
        bool rule = !line.empty() && line.find_first_not_of('-') == std::string::npos;
        if (!line.empty() && !rule) lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

TEST(PandocDocx, TheShippedLetterMadeIntoDocxKeepsItsBody) {
    if (!qt::on_path("pandoc")) GTEST_SKIP() << "pandoc not on PATH";
    std::string md = std::string(QLX26T_SOURCE_DIR) + "/examples/letter.md";
    qt::TempDir dir;
    std::string docx = dir.file("letter.docx");
    // The front matter as metadata, which the .docx leaves out, as it leaves
    // out the page-break comment and the thematic break.
    ASSERT_EQ(qt::run_program({"pandoc", "-f", "commonmark+yaml_metadata_block", "-t", "docx", "-o",
                               docx, "--", md}),
              0);
    qlxconv::PandocRun run = qlxconv::run_pandoc("docx", docx);
    ASSERT_TRUE(run.ok) << run.error;
    frontend::PandocRead read = frontend::read_pandoc_json(run.json);
    ASSERT_TRUE(read.ok) << read.error;
    qt::Bytes source = qt::read_file(md);
    frontend::SourceDocument direct =
        frontend::read_markdown(std::string(source.begin(), source.end()));
    ASSERT_FALSE(direct.header.empty());  // what the .docx is known to lose
    ft::RoundTrip via_docx = ft::round_trip(read.document);
    ft::RoundTrip from_markdown = ft::round_trip(direct);
    EXPECT_EQ(via_docx.status, 0);
    EXPECT_TRUE(via_docx.violations.empty());
    std::vector<std::string> kept = kept_lines(ft::body_text(via_docx));
    EXPECT_GT(kept.size(), 10u);
    EXPECT_EQ(kept, kept_lines(ft::body_text(from_markdown)));
}

// pandoc's own reference document pads each of its headings and title lines
// with a line end on either side.
TEST(PandocDocx, TheHeadingsOfPandocsReferenceDocxAreTrimmed) {
    if (!qt::on_path("pandoc")) GTEST_SKIP() << "pandoc not on PATH";
    qt::TempDir dir;
    std::string docx = dir.file("reference.docx");
    ASSERT_EQ(qt::run_program(
                  {"sh", "-c", "pandoc --print-default-data-file reference.docx > \"$0\"", docx}),
              0);
    qlxconv::PandocRun run = qlxconv::run_pandoc("docx", docx);
    ASSERT_TRUE(run.ok) << run.error;
    frontend::PandocRead read = frontend::read_pandoc_json(run.json);
    ASSERT_TRUE(read.ok) << read.error;
    std::vector<std::string> headings;
    for (const frontend::Block& b : read.document.blocks) {
        if (b.kind != frontend::BlockKind::kParagraph || b.content.empty()) continue;
        if (b.content[0].attributes != frontend::kBold) continue;
        frontend::SourceDocument one;
        one.blocks.push_back(b);
        headings.push_back(frontend::plain_text(one));
    }
    ASSERT_GE(headings.size(), 3u);
    EXPECT_EQ(headings[0], "Title\n");
    EXPECT_EQ(headings[1], "Heading 1\n");
    EXPECT_EQ(headings[2], "Heading 2\n");
}

}  // namespace
