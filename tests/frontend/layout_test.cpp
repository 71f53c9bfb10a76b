// Every reader's document takes the one layout: the same Markdown read by
// the Markdown reader and by pandoc (into its JSON, read by the pandoc
// reader) gives the same blocks, indents, markers and tab stops.
#include <gtest/gtest.h>

#include <string>

#include "frontend_fixture.h"
#include "host/pandoc_runner.h"
#include "layout.h"
#include "markdown_reader.h"
#include "model_text.h"
#include "pandoc_reader.h"

namespace {

using frontend_test::describe;

std::string nested_list(int depth) {
    std::string s;
    for (int i = 0; i < depth; ++i)
        s += std::string(2 * i, ' ') + "- level " + std::to_string(i) + "\n";
    return s;
}

struct LayoutCase {
    const char* name;
    std::string markdown;
};

const LayoutCase kLayoutCases[] = {
    {"headings, padded, and paragraphs",
     "#   Heading one  \n\nText with *emphasis*, **strong** and `code`.\n\n## Two\n\nMore.\n"},
    {"tight and loose lists", "- one\n- two\n  - inner\n\n1. first\n\n   again\n\n2. second\n"},
    {"items that begin with a list, with code, with a table",
     "- - inner first\n- ```\n  code first\n  ```\n- | a | b |\n  |---|---|\n  | 1 | 2 |\n"},
    {"lists nested deeper than an indent can go", nested_list(12)},
    {"quotes, nested, and code in them",
     "> quoted\n>\n> > deeper\n>\n> ```\n> code\n> ```\n\nafter\n"},
    {"code, a rule, a table", "```\nx = 1\n  y\n```\n\n---\n\n| h | i |\n|---|---|\n| a | b |\n"},
    {"a task list", "- [ ] todo\n- [x] done\n"},
    {"runs of spaces and tabs in running text", "**Note:**  two\tspaces   and `a  b`\n"},
    {"front matter and a heading that repeats its title",
     "---\ntitle: Report\nauthor: Ann\n---\n# Report\n\ntext\n"},
};

TEST(OneLayout, MarkdownReadDirectlyAndThroughPandocLaysOutAlike) {
    if (!qt::on_path("pandoc")) GTEST_SKIP() << "pandoc not on PATH";
    qt::TempDir dir;
    for (const LayoutCase& c : kLayoutCases) {
        SCOPED_TRACE(c.name);
        std::string md = dir.file("doc.md");
        qt::write_file(md, c.markdown);
        qlxconv::PandocRun run = qlxconv::run_pandoc("gfm", md);
        ASSERT_TRUE(run.ok) << run.error;
        frontend::PandocRead through_pandoc = frontend::read_pandoc_json(run.json);
        ASSERT_TRUE(through_pandoc.ok) << through_pandoc.error;
        frontend::SourceDocument direct = frontend::read_markdown(c.markdown);
        EXPECT_EQ(describe(through_pandoc.document), describe(direct));
        EXPECT_EQ(through_pandoc.document.layout.tab_columns, direct.layout.tab_columns);
    }
}

// What the layout decides, seen through the Markdown reader alone.
TEST(OneLayout, DecidesIndentsMarkersAndTabStops) {
    const struct {
        const char* name;
        std::string markdown;
        std::string laid_out;
    } cases[] = {
        // The marker goes with the item's first paragraph, or stands alone
        // when the item begins with anything else.
        {"marker with its paragraph", "- a\n", "[*]a\n"},
        {"an empty item keeps its marker", "- a\n-\n- c\n", "[*]a\n[*]\n[*]c\n"},
        {"marker before a nested list", "- - a\n", "[*]\n>[*]a\n"},
        {"marker before code", "- ```\n  x\n  ```\n", "[*]\n>>x\n"},
        // Indents stop at the deepest that leaves a usable width.
        {"deep nesting", nested_list(10),
         "[*]level 0\n>[*]level 1\n>>[*]level 2\n>>>[*]level 3\n>>>>[*]level 4\n"
         ">>>>>[*]level 5\n>>>>>>[*]level 6\n>>>>>>>[*]level 7\n>>>>>>>>[*]level 8\n"
         ">>>>>>>>[*]level 9\n"},
        {"heading bold, trimmed, its spaces as one", "#  a  b  \n\nc\n", "{B|a b}\n<blank>\nc\n"},
    };
    for (const auto& c : cases) {
        frontend::SourceDocument d = frontend::read_markdown(c.markdown);
        EXPECT_EQ(describe(d), c.laid_out) << c.name;
        // Every document starts with stops for its indents to land on.
        EXPECT_EQ(d.layout.tab_columns, frontend::default_tab_columns()) << c.name;
    }
}

// The title lines of front matter stand above the body as pandoc's
// metadata gives them; a first heading that only repeats the title is shown
// once, a later one as it stands.
TEST(OneLayout, FrontMatterGivesTheTitleLinesAndTheTitleIsShownOnce) {
    const std::string source =
        "---\ntitle: ' Report '\nauthor: [Ann, Bob]\ndate: today\n---\n# Report\n\ntext\n\n"
        "# Report\n";
    EXPECT_EQ(describe(frontend::read_markdown(source)),
              "{B|Report}\nAnn; Bob\n<blank>\ntext\n<blank>\n{B|Report}\n");
}

}  // namespace
