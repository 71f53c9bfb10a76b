// A document that took the long way round, Markdown to .docx by pandoc and
// back through pandoc's JSON, reads the same as the Markdown read directly.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "frontend_fixture.h"
#include "markdown_reader.h"
#include "pandoc_reader.h"
#include "pandoc_runner.h"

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

    frontend::Document direct = frontend::read_markdown(kMarkdown);
    EXPECT_EQ(frontend::plain_text(read.document), frontend::plain_text(direct));
    ft::RoundTrip via_docx = ft::round_trip(read.document);
    ft::RoundTrip from_markdown = ft::round_trip(direct);
    EXPECT_EQ(via_docx.status, 0);
    EXPECT_TRUE(via_docx.violations.empty());
    EXPECT_EQ(ft::body_text(via_docx), ft::body_text(from_markdown));
}

}  // namespace
