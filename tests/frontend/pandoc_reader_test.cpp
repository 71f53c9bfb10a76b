/*
 * Feeds hand-written pandoc JSON to read_pandoc_json() and compares the resulting model, as
 * describe() writes it, with the lines expected. Small builders (doc, cell, row, table, nested)
 * put the JSON together from pieces, so a case shows just the elements it is about. Tables of
 * cases drive the tests for shapes, titles, places and errors; tables, metadata, nesting and
 * versions have tests of their own. The last test sends the same shape cases on through a full
 * round trip, so a shape added to the list is checked there as well.
 */
#include "pandoc_reader.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>

#include "frontend_fixture.h"
#include "model_text.h"

namespace {

using frontend::PandocRead;
using frontend::read_pandoc_json;
using frontend_test::describe;

// The blocks are comma-separated elements without the enclosing brackets, while the metadata is a
// whole JSON object. An empty blocks text therefore gives "blocks":[], a valid document with
// nothing in it.
std::string doc(std::string_view blocks, std::string_view meta = "{}") {
    return R"({"pandoc-api-version":[1,22,2,1],"meta":)" + std::string(meta) + R"(,"blocks":[)" +
           std::string(blocks) + "]}";
}

// The stops every document starts with, given again after each table.
std::string regular_tabs() {
    // Goes through describe() rather than spelling the columns out, so the expected text follows
    // regular_tab_columns() and the form of a tab-stop line.
    frontend::SourceDocument d;
    frontend::Block b;
    b.kind = frontend::BlockKind::kTabStops;
    b.tab_columns = frontend::regular_tab_columns(8);
    d.blocks.push_back(b);
    return describe(d);
}

// A case's words as a test name: letters and digits, words joined by '_'.
std::string test_name(std::string_view words) {
    // GoogleTest allows only letters, digits and underscores in a parameter name and needs each
    // name in a suite to be unique. "runs, spaces and breaks" becomes "runs_spaces_and_breaks":
    // the comma and the space after it make a single underscore. Two cases that differ only in
    // punctuation would clash.
    std::string name;
    for (char c : words) {
        // isalnum() is undefined for negative values other than EOF, which a plain char above 127
        // can be.
        if (std::isalnum(static_cast<unsigned char>(c))) {
            name += c;
        } else if (!name.empty() && name.back() != '_') {
            name += '_';
        }
    }
    while (!name.empty() && name.back() == '_') name.pop_back();
    return name;
}

// One input and its whole expected model: blocks is passed to doc() as it stands, and model must
// equal the output of describe(), including the last line end.
struct ShapeCase {
    const char* name;
    std::string_view blocks;
    std::string_view model;
};

// Some of the expectations rest on counting. A list that starts at 26 in letters gives Z and then
// AA; one that starts at 3999 in Roman numerals gives MMMCMXCIX and then the digits 4000. Notes
// are numbered as they are met: the paragraph takes 1 and 2, and the note inside note 1 is met
// only when the notes themselves are read, so it becomes 3 and stands after both. Blank lines are
// part of each expectation: Para leaves one before what follows, Plain does not.
const ShapeCase kShapeCases[] = {
    {"runs, spaces and breaks",
     R"({"t":"Para","c":[{"t":"Str","c":"a"},{"t":"Space"},{"t":"Str","c":"b"},{"t":"SoftBreak"},
        {"t":"Str","c":"c"},{"t":"LineBreak"},{"t":"Str","c":"d"}]})",
     "a b<sb>c<lb>d\n"},
    {"plain has no blank line after it", R"({"t":"Plain","c":[{"t":"Str","c":"a"}]})", "a\n"},
    {"attributes add up when nested",
     R"({"t":"Plain","c":[{"t":"Strong","c":[{"t":"Str","c":"a"},
        {"t":"Emph","c":[{"t":"Str","c":"b"}]}]},{"t":"Str","c":"c"}]})",
     "{B|a}{BU|b}c\n"},
    {"underline, superscript and subscript",
     R"({"t":"Plain","c":[{"t":"Underline","c":[{"t":"Str","c":"u"}]},{"t":"Str","c":"H"},
        {"t":"Subscript","c":[{"t":"Str","c":"2"}]},{"t":"Str","c":"O"},
        {"t":"Superscript","c":[{"t":"Str","c":"3"}]}]})",
     "{U|u}H{_|2}O{^|3}\n"},
    {"inline code keeps its text; its line ends and tabs are spaces",
     R"({"t":"Plain","c":[{"t":"Code","c":[["",[],[]],"a\tb\nc  d"]}]})", "a b c  d\n"},
    {"header in bold then a blank line",
     R"({"t":"Header","c":[2,["h",[],[]],[{"t":"Str","c":"Title"},{"t":"Space"},
        {"t":"Emph","c":[{"t":"Str","c":"x"}]}]]})",
     "{B|Title }{BU|x}\n"},
    {"a heading without the spaces and line ends at its edges",
     R"({"t":"Header","c":[1,["h",[],[]],[{"t":"SoftBreak"},{"t":"Space"},{"t":"Str","c":" Heading"},
        {"t":"Space"},{"t":"Str","c":"1 "},{"t":"LineBreak"},{"t":"Space"}]]})",
     "{B|Heading 1}\n"},
    {"code block: a line a paragraph, one indent in, tabs as tabs",
     R"({"t":"CodeBlock","c":[["",["c"],[]],"int x;\n\n\tx = 1;"]})",
     ">int x;\n<blank>\n><tab>x = 1;\n"},
    {"block quote one indent in, nested two",
     R"({"t":"BlockQuote","c":[{"t":"Para","c":[{"t":"Str","c":"q"}]},
        {"t":"BlockQuote","c":[{"t":"Plain","c":[{"t":"Str","c":"qq"}]}]}]})",
     ">q\n<blank>\n>>qq\n"},
    {"bullet list with a nested list and a second paragraph",
     R"({"t":"BulletList","c":[[{"t":"Plain","c":[{"t":"Str","c":"a"}]},
        {"t":"BulletList","c":[[{"t":"Plain","c":[{"t":"Str","c":"a1"}]}]]},
        {"t":"Para","c":[{"t":"Str","c":"more"}]}],
        [{"t":"Plain","c":[{"t":"Str","c":"b"}]}]]})",
     "[*]a\n>[*]a1\n<blank>\n>more\n<blank>\n[*]b\n"},
    {"a list item that starts with a list keeps both markers",
     R"({"t":"BulletList","c":[[{"t":"BulletList","c":[[{"t":"Plain","c":[{"t":"Str","c":"x"}]}]]}]]})",
     "[*]\n>[*]x\n"},
    {"paragraphs, and the items of a loose list, are set apart by an empty line",
     R"({"t":"Para","c":[{"t":"Str","c":"p"}]},{"t":"BulletList","c":[
        [{"t":"Para","c":[{"t":"Str","c":"a"}]}],[{"t":"Para","c":[{"t":"Str","c":"b"}]}]]},
        {"t":"Plain","c":[{"t":"Str","c":"c"}]})",
     "p\n<blank>\n[*]a\n<blank>\n[*]b\n<blank>\nc\n"},
    {"a page break takes the place of the empty line before it",
     R"({"t":"Para","c":[{"t":"Str","c":"a"}]},{"t":"RawBlock","c":["html","<!-- pagebreak -->"]},
        {"t":"Para","c":[{"t":"Str","c":"b"}]})",
     "a\n<page>\nb\n"},
    {"an empty item is its marker alone",
     R"({"t":"OrderedList","c":[[1,{"t":"Decimal"},{"t":"Period"}],[[],
        [{"t":"Plain","c":[{"t":"Str","c":"b"}]}]]]})",
     "[1.]\n[2.]b\n"},
    {"numbered from its start, in its style and delimiter",
     R"({"t":"OrderedList","c":[[3,{"t":"LowerRoman"},{"t":"TwoParens"}],
        [[{"t":"Plain","c":[{"t":"Str","c":"c"}]}],[{"t":"Plain","c":[{"t":"Str","c":"d"}]}]]]})",
     "[(iii)]c\n[(iv)]d\n"},
    {"letters go on past z",
     R"({"t":"OrderedList","c":[[26,{"t":"UpperAlpha"},{"t":"OneParen"}],[[],[]]]})",
     "[Z)]\n[AA)]\n"},
    {"numerals beyond 3999 and below 1 are digits",
     R"({"t":"OrderedList","c":[[3999,{"t":"UpperRoman"},{"t":"DefaultDelim"}],[[],[]]]}, 
        {"t":"OrderedList","c":[[0,{"t":"LowerAlpha"},{"t":"Period"}],[[]]]})",
     "[MMMCMXCIX.]\n[4000.]\n<blank>\n[0.]\n"},
    {"a start too large to count on is clamped",
     R"({"t":"OrderedList","c":[[9223372036854775807,{"t":"Decimal"},{"t":"Period"}],[[]]]})",
     "[1000000000.]\n"},
    {"definition list: the term in bold, each definition one indent in",
     R"({"t":"DefinitionList","c":[[[{"t":"Str","c":"Term"}],
        [[{"t":"Plain","c":[{"t":"Str","c":"one"}]}],[{"t":"Plain","c":[{"t":"Str","c":"two"}]}]]]]})",
     "{B|Term}\n>one\n>two\n"},
    {"horizontal rule", R"({"t":"HorizontalRule"})", "<rule>\n"},
    {"link text, then its target in parentheses",
     R"({"t":"Plain","c":[{"t":"Str","c":"see"},{"t":"Space"},{"t":"Link","c":[["",[],[]],
        [{"t":"Str","c":"the"},{"t":"Space"},{"t":"Str","c":"site"}],["http://x.org","t"]]}]})",
     "see the site (http://x.org)\n"},
    {"an autolink shows its target once",
     R"({"t":"Plain","c":[{"t":"Str","c":"at"},{"t":"Space"},
        {"t":"Link","c":[["",["uri"],[]],[{"t":"Str","c":"http://x.org"}],["http://x.org",""]]},
        {"t":"Space"},{"t":"Link","c":[["",[],[]],[{"t":"Str","c":"a@b.c"}],["mailto:a@b.c",""]]}]})",
     "at http://x.org a@b.c\n"},
    {"link target after a break is not taken for its text",
     R"({"t":"Plain","c":[{"t":"Str","c":"x"},{"t":"LineBreak"},
        {"t":"Link","c":[["",[],[]],[{"t":"Str","c":"u"}],["u",""]]}]})",
     "x<lb>u\n"},
    {"image by its alternative text",
     R"({"t":"Plain","c":[{"t":"Image","c":[["",[],[]],[{"t":"Str","c":"a"},{"t":"Space"},
        {"t":"Str","c":"cat"}],["cat.png",""]]}]})",
     "a cat\n"},
    {"quotes as curly quotes",
     R"({"t":"Plain","c":[{"t":"Quoted","c":[{"t":"DoubleQuote"},[{"t":"Str","c":"a"}]]},
        {"t":"Quoted","c":[{"t":"SingleQuote"},[{"t":"Str","c":"b"}]]}]})",
     "\u201Ca\u201D\u2018b\u2019\n"},
    {"notes numbered in the text and given at the end, a note in a note after them",
     R"({"t":"Para","c":[{"t":"Str","c":"x"},{"t":"Note","c":[{"t":"Para","c":[{"t":"Str","c":"n1"},
        {"t":"Note","c":[{"t":"Plain","c":[{"t":"Str","c":"n3"}]}]}]}]},{"t":"Str","c":"y"},
        {"t":"Note","c":[{"t":"Plain","c":[{"t":"Str","c":"n2"}]}]}]})",
     "x[1]y[2]\n<blank>\n[[1]]n1[3]\n<blank>\n[[2]]n2\n<blank>\n[[3]]n3\n"},
    {"line block: its lines with hard line ends",
     R"({"t":"LineBlock","c":[[{"t":"Str","c":"one"}],[{"t":"Str","c":"two"}]]})", "one<lb>two\n"},
    {"div, span and null only hold their content",
     R"({"t":"Div","c":[["",[],[]],[{"t":"Plain","c":[{"t":"Span","c":[["",[],[]],
        [{"t":"Str","c":"in"}]]}]},{"t":"Null"}]]})",
     "in\n"},
    {"page-break markup is a page break",
     R"({"t":"RawBlock","c":["html","<!-- pagebreak -->\n"]},{"t":"RawBlock","c":["latex","\\newpage"]})",
     "<page>\n<page>\n"},
    {"HTML markup by the text between its tags, a line a paragraph",
     R"({"t":"RawBlock","c":["html","<div class=\"x\">\n  first <b>line</b>\n\n\t<p>second</p>\n</div>"]},
        {"t":"Plain","c":[{"t":"Str","c":"a"},{"t":"RawInline","c":["html","<kbd>"]},{"t":"Str","c":"k"},
        {"t":"RawInline","c":["html","</kbd>"]}]})",
     "first line\nsecond\n<blank>\nak\n"},
    {"comments show nothing",
     R"({"t":"RawBlock","c":["html","<!-- note -->"]},{"t":"Plain","c":[{"t":"Str","c":"a"},
        {"t":"RawInline","c":["html","<!-- n -->"]}]})",
     "a\n"},
    {"figure: its blocks, then its caption",
     R"({"t":"Figure","c":[["",[],[]],[null,[{"t":"Plain","c":[{"t":"Str","c":"cap"}]}]],
        [{"t":"Plain","c":[{"t":"Str","c":"img"}]}]]})",
     "img\ncap\n"},
};

// Holds no state; it exists so that each case runs as a test of its own under its own name.
class PandocShapes : public ::testing::TestWithParam<ShapeCase> {};

// The read is asserted first, so that a refused document reports the reader's error and not just a
// difference from an empty model.
TEST_P(PandocShapes, WalkIntoTheModel) {
    PandocRead r = read_pandoc_json(doc(GetParam().blocks));
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(describe(r.document), GetParam().model);
}

// Names the tests after the cases instead of their index, so a failure points to its case and
// adding a case does not rename the others.
INSTANTIATE_TEST_SUITE_P(Elements, PandocShapes, ::testing::ValuesIn(kShapeCases),
                         [](const auto& info) { return test_name(info.param.name); });

// A cell: [attributes, alignment, row span, column span, blocks].
std::string cell(std::string_view text, int rows = 1, int columns = 1) {
    // The text is pasted between JSON quotes unescaped, so it must not contain a quote, a
    // backslash or a control character. The spans default to 1, an ordinary cell.
    return R"([["",[],[]],{"t":"AlignDefault"},)" + std::to_string(rows) + "," +
           std::to_string(columns) + R"(,[{"t":"Plain","c":[{"t":"Str","c":")" + std::string(text) +
           R"("}]}]])";
}

// Takes cells already built by cell() or written out by hand, and puts a comma before each but the
// first. An empty list gives a row with no cells, which is still valid JSON.
std::string row(std::initializer_list<std::string> cells) {
    std::string s = R"([["",[],[]],[)";
    bool first = true;
    for (const std::string& c : cells) {
        s += (first ? "" : ",") + c;
        first = false;
    }
    return s + "]]";
}

// Each rows argument is a run of row() results joined by commas, or empty for none; the caption is
// a run of blocks. The column list holds a single default entry however many cells the rows have,
// so the stops expected by the tests below follow from the cells and not from that list. The body
// has no row-head columns and no intermediate head rows.
std::string table(std::string_view caption, std::string_view head_rows, std::string_view body_rows,
                  std::string_view foot_rows = "") {
    return R"({"t":"Table","c":[["",[],[]],[null,[)" + std::string(caption) +
           R"(]],[[{"t":"AlignDefault"},{"t":"ColWidthDefault"}]],[["",[],[]],[)" +
           std::string(head_rows) + R"(]],[[["",[],[]],0,[],[)" + std::string(body_rows) +
           R"(]]],[["",[],[]],[)" + std::string(foot_rows) + "]]]}";
}

// Two columns need a single stop, since the first starts at the margin. Head, body and foot rows
// come out in that order, with only the head in bold, and the caption stands before the stops. The
// regular stops come back after the last row, or the text after the table would keep the table's
// columns.
TEST(PandocTable, RowsAreTabSeparatedLinesAgainstStopsForTheirColumns) {
    std::string t =
        table(R"({"t":"Plain","c":[{"t":"Str","c":"Prices"}]})", row({cell("Item"), cell("Cost")}),
              row({cell("Tea"), cell("2")}) + "," + row({cell("Biscuits"), cell("1")}),
              row({cell("Sum"), cell("3")}));
    PandocRead r = read_pandoc_json(doc(t));
    ASSERT_TRUE(r.ok) << r.error;
    // "Biscuits" is the widest first cell: 8 characters and a gap of 2.
    EXPECT_EQ(describe(r.document),
              "Prices\n<tabs 10>\n{B|Item}<tab>{B|Cost}\nTea<tab>2\n"
              "Biscuits<tab>1\nSum<tab>3\n" +
                  regular_tabs());
}

// Each column is one character wide, so the stops are 1 + 2 = 3 and 3 + 1 + 2 = 6. The span of a
// starts in the head and reaches into the body, where the row of d and e opens with a bare tab for
// the place a still holds. The two tabs after f step over the column it covers.
TEST(PandocTable, SpannedColumnsAndRowsKeepTheCellsBelowInTheirColumns) {
    // a spans two rows, so the next row's cells are in the later columns; f
    // spans two columns, so g is in the third.
    std::string t = table("", row({cell("a", 2, 1), cell("b"), cell("c")}),
                          row({cell("d"), cell("e")}) + "," + row({cell("f", 1, 2), cell("g")}));
    PandocRead r = read_pandoc_json(doc(t));
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(describe(r.document),
              "<tabs 3,6>\n{B|a}<tab>{B|b}<tab>{B|c}\n<tab>d<tab>e\n"
              "f<tab><tab>g\n" +
                  regular_tabs());
}

// Unsqueezed, two cells of 60 characters with gaps of 2 would put the stops at 62 and 124. The
// test fixes no exact columns, only that the stops still rise and that the last stays below 72.
TEST(PandocTable, AWideTableIsSqueezedIntoTheLine) {
    std::string wide(60, 'w');
    std::string t = table("", "", row({cell(wide), cell(wide), cell("x")}));
    PandocRead r = read_pandoc_json(doc(t));
    ASSERT_TRUE(r.ok) << r.error;
    // This and the next two assertions guard the indexing below: without them a wrong model would
    // read past the end of a vector instead of failing.
    ASSERT_GE(r.document.blocks.size(), 2u);
    const frontend::Block& stops = r.document.blocks[0];
    ASSERT_EQ(stops.kind, frontend::BlockKind::kTabStops);
    ASSERT_EQ(stops.tab_columns.size(), 2u);
    EXPECT_LT(stops.tab_columns[0], stops.tab_columns[1]);
    EXPECT_LT(stops.tab_columns[1], 72);
    // Nothing of a cell is cut to make it fit.
    EXPECT_EQ(r.document.blocks[1].content[0].text, wide);
}

// The paragraph and the list item are joined by spaces, and the item's marker turns into ordinary
// text, since a row has to stay one paragraph. The result "p * i" is 5 characters, which with the
// gap of 2 puts the stop at 7.
TEST(PandocTable, ACellOfSeveralBlocksIsOneLine) {
    std::string c = R"([["",[],[]],{"t":"AlignDefault"},1,1,[{"t":"Para","c":[{"t":"Str","c":"p"}]},
        {"t":"BulletList","c":[[{"t":"Plain","c":[{"t":"Str","c":"i"}]}]]}]])";
    PandocRead r = read_pandoc_json(doc(table("", "", row({c, cell("z")}))));
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(describe(r.document), "<tabs 7>\np * i<tab>z\n" + regular_tabs());
}

// The title is in bold, the authors are joined with "; " and a blank line parts them from the
// body. Both forms of text are covered, MetaInlines and MetaString, also mixed in one list. The
// line break in the header becomes a real line end, so describe() shows that header on two lines.
// The keys lang and draft leave no trace in the model.
TEST(PandocMetadata, TitleLinesComeFirstAndHeaderAndFooterAreTheRunningTexts) {
    std::string meta = R"({"title":{"t":"MetaInlines","c":[{"t":"Str","c":"Report"}]},
        "author":{"t":"MetaList","c":[{"t":"MetaInlines","c":[{"t":"Str","c":"Ann"}]},
                                      {"t":"MetaString","c":"Bo"}]},
        "header":{"t":"MetaInlines","c":[{"t":"Str","c":"Top"},{"t":"LineBreak"},{"t":"Str","c":"2"}]},
        "footer":{"t":"MetaString","c":"Bottom"},
        "lang":{"t":"MetaString","c":"en"}, "draft":{"t":"MetaBool","c":true}})";
    PandocRead r = read_pandoc_json(doc(R"({"t":"Plain","c":[{"t":"Str","c":"body"}]})", meta));
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(describe(r.document),
              "{B|Report}\nAnn; Bo\n<blank>\nbody\nheader: Top\n2\nfooter: Bottom\n");
}

// The title is a JSON list with its own brackets, unlike blocks, which goes to doc() without them.
// The blocks are a std::string because they are joined with kHeadingX at run time; a view would
// point into a temporary that is gone once the table is built.
struct TitleCase {
    const char* name;
    std::string_view title;  // the title's inlines
    std::string blocks;
    std::string_view model;
};

// Reads "Annual report" with its second word in emphasis, so a match against a plain title shows
// that attributes play no part in the comparison.
constexpr std::string_view kHeadingX =
    R"({"t":"Header","c":[1,["",[],[]],[{"t":"Str","c":"Annual"},{"t":"Space"},
        {"t":"Emph","c":[{"t":"Str","c":"report"}]}]]})";

// In the first case the heading sits inside a Div, so the search has to look into containers, and
// the heading goes together with its blank line. In the second only the comparison treats breaks
// as spaces: the title shown keeps its inner <sb> and loses just the white space at its edges. The
// third differs from the heading only in the capital R, which is enough to keep both. In the
// fourth a matching heading stays because another one comes before it.
const TitleCase kTitleCases[] = {
    {"a first heading that repeats the title is left out", R"([{"t":"Str","c":"Annual report"}])",
     R"({"t":"Div","c":[["",[],[]],[)" + std::string(kHeadingX) +
         R"(]]},{"t":"Para","c":[{"t":"Str","c":"body"}]})",
     "{B|Annual report}\n<blank>\nbody\n"},
    {"compared trimmed, breaks as spaces",
     R"([{"t":"SoftBreak"},{"t":"Str","c":"Annual"},{"t":"SoftBreak"},{"t":"Str","c":"report "}])",
     std::string(kHeadingX), "{B|Annual}{B|<sb>}{B|report}\n<blank>\n"},
    {"a different title is kept with the heading", R"([{"t":"Str","c":"Annual Report"}])",
     std::string(kHeadingX), "{B|Annual Report}\n<blank>\n{B|Annual }{BU|report}\n"},
    {"only the first heading is compared", R"([{"t":"Str","c":"Annual report"}])",
     R"({"t":"Header","c":[1,["",[],[]],[{"t":"Str","c":"Preface"}]]},)" + std::string(kHeadingX),
     "{B|Annual report}\n<blank>\n{B|Preface}\n<blank>\n{B|Annual }{BU|report}\n"},
};

// The cases share one test, so each message carries the case's name. A document that is refused
// ends the loop, while a wrong model lets the later cases run.
TEST(PandocTitle, IsShownOnceWhereTheFirstHeadingRepeatsIt) {
    for (const TitleCase& c : kTitleCases) {
        std::string meta = R"({"title":{"t":"MetaInlines","c":)" + std::string(c.title) + "}}";
        PandocRead r = read_pandoc_json(doc(c.blocks, meta));
        ASSERT_TRUE(r.ok) << c.name << ": " << r.error;
        EXPECT_EQ(describe(r.document), c.model) << c.name;
    }
}

// The struck-out x is the only element here that would be listed as shown by its text, and it sits
// in the heading that is dropped. Leaving the heading out must leave its entry out too, or the
// list would name something that is not in the document.
TEST(PandocTitle, WhatALeftOutHeadingHoldsIsNotCountedAgain) {
    std::string meta = R"({"title":{"t":"MetaInlines","c":[{"t":"Str","c":"x"}]}})";
    PandocRead r = read_pandoc_json(
        doc(R"({"t":"Header","c":[1,["",[],[]],[{"t":"Strikeout","c":[{"t":"Str","c":"x"}]}]]})",
            meta));
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(describe(r.document), "{B|x}\n<blank>\n");
    EXPECT_TRUE(r.document.shown_as_text.empty());
}

// Even an empty document gets its stops, and they are in the layout, not in a tab-stop block: the
// list of blocks stays empty.
TEST(PandocLayout, TabStopsEveryEightColumnsFromTheStart) {
    PandocRead r = read_pandoc_json(doc(""));
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.document.layout.tab_columns, frontend::regular_tab_columns(8));
    EXPECT_TRUE(r.document.blocks.empty());
}

// Metadata is read before the blocks and the notes after them, so the title's math is first and
// the note's struck-out text last, although the note stands in the middle of a paragraph. Each
// place quotes the finished text of its paragraph, including the note's number and what comes
// after the element. The opening paragraph "a" has nothing to list and must not be named.
TEST(PandocTextOnly, EachIsListedInTheOrderMetWithTheTextItIsIn) {
    std::string blocks =
        R"({"t":"Plain","c":[{"t":"Str","c":"a"}]},
           {"t":"Plain","c":[{"t":"Strikeout","c":[{"t":"Str","c":"gone"}]},
                             {"t":"Math","c":[{"t":"InlineMath"},"x+1"]}]},
           {"t":"Plain","c":[{"t":"SmallCaps","c":[{"t":"Str","c":"Sc"}]},
                             {"t":"Note","c":[{"t":"Plain","c":[{"t":"Strikeout","c":[]}]}]},
                             {"t":"Cite","c":[[],[{"t":"Str","c":"[@k]"}]]},
                             {"t":"RawInline","c":["tex","\\LaTeX"]}]},
           {"t":"RawBlock","c":["html","<b>x</b>"]})";
    // The title is named as such and not quoted, unlike a paragraph.
    std::string meta =
        R"({"title":{"t":"MetaInlines","c":[{"t":"Math","c":[{"t":"InlineMath"},"t"]}]}})";
    PandocRead r = read_pandoc_json(doc(blocks, meta));
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(describe(r.document),
              "{B|t}\n<blank>\na\ngonex+1\nSc[1][@k]\\LaTeX\nx\n<blank>\n[[1]]\n");
    constexpr std::string_view kExpected[] = {
        "math in the title",
        "struck-out text in the paragraph \u201Cgonex+1\u201D",
        "math in the paragraph \u201Cgonex+1\u201D",
        "small capitals in the paragraph \u201CSc[1][@k]\\LaTeX\u201D",
        "a citation in the paragraph \u201CSc[1][@k]\\LaTeX\u201D",
        "raw TeX in the paragraph \u201CSc[1][@k]\\LaTeX\u201D",
        "raw HTML block in the line \u201Cx\u201D",
        "struck-out text at the end",  // the note's, read last and with no text
    };
    // Asserted, not expected: with fewer entries the loop below would index past the end of the
    // list.
    ASSERT_EQ(r.document.shown_as_text.size(), std::size(kExpected));
    for (size_t i = 0; i < std::size(kExpected); ++i) {
        EXPECT_EQ(r.document.shown_as_text[i].element, kExpected[i]);
        EXPECT_EQ(r.document.shown_as_text[i].line, 0);
    }
}

// Like a shape case, but it looks only at the first entry of the list. A case may therefore hold
// further elements without listing them.
struct PlaceCase {
    const char* name;
    std::string_view blocks;
    std::string_view meta;
    std::string_view shown;  // the first element shown by its text, as listed
};

// A quotation that is too long is cut back to the end of a word: "The results of the second" has
// 25 characters, and "trial" would have taken it to 31. The LaTeX one comes to 29 and stays whole.
// The text of accented letters has no space to cut at, so it is cut at a letter; each of these
// takes two bytes in UTF-8, and a cut by bytes could leave half of one. In the footer case the
// body has an element too, and the footer's is still first.
const PlaceCase kPlaceCases[] = {
    {"a paragraph's first words, cut at a word",
     R"({"t":"Para","c":[{"t":"Str","c":"The results of the second trial"},{"t":"Space"},
        {"t":"Math","c":[{"t":"InlineMath"},"x"]}]})",
     "{}", "math in the paragraph that begins \u201CThe results of the second\u2026\u201D"},
    {"a heading whole",
     R"({"t":"Header","c":[1,["",[],[]],[{"t":"SmallCaps","c":[{"t":"Str","c":"Intro"}]}]]})", "{}",
     "small capitals in the heading \u201CIntro\u201D"},
    {"a table cell",
     R"({"t":"Table","c":[["",[],[]],[null,[]],[[{"t":"AlignDefault"},{"t":"ColWidthDefault"}]],
        [["",[],[]],[]],[[["",[],[]],0,[],[[["",[],[]],[[["",[],[]],{"t":"AlignDefault"},1,1,
        [{"t":"Plain","c":[{"t":"Cite","c":[[],[{"t":"Str","c":"[@k]"}]]}]}]]]]]]],
        [["",[],[]],[]]]})",
     "{}", "a citation in the table cell \u201C[@k]\u201D"},
    {"a note",
     R"({"t":"Para","c":[{"t":"Str","c":"a"},{"t":"Note","c":[{"t":"Para","c":[
        {"t":"Str","c":"see"},{"t":"Space"},{"t":"Strikeout","c":[{"t":"Str","c":"b"}]}]}]}]})",
     "{}", "struck-out text in the note \u201Csee b\u201D"},
    {"raw LaTeX of several lines",
     R"({"t":"RawBlock","c":["latex","\\begin{center}\nx\n\\end{center}"]})", "{}",
     "raw LaTeX block in the lines that begin \u201C\\begin{center} x \\end{center}\u201D"},
    {"a line of markup, whatever white space ends it",
     R"({"t":"RawBlock","c":["latex","\\noindent x\n\n"]})", "{}",
     "raw LaTeX block in the line \u201C\\noindent x\u201D"},
    {"markup with no text by the paragraph after it",
     R"({"t":"RawBlock","c":["html","<div>"]},{"t":"Para","c":[{"t":"Str","c":"after"}]})", "{}",
     "raw HTML block before the paragraph \u201Cafter\u201D"},
    {"an element with no text by the text after it",
     R"({"t":"Plain","c":[{"t":"Strikeout","c":[]}]},{"t":"CodeBlock","c":[["",[],[]],"int x;"]})",
     "{}", "struck-out text before the line \u201Cint x;\u201D"},
    {"the footer", R"({"t":"Para","c":[{"t":"Strikeout","c":[{"t":"Str","c":"b"}]}]})",
     R"({"footer":{"t":"MetaInlines","c":[{"t":"Math","c":[{"t":"InlineMath"},"p"]}]}})",
     "math in the footer"},
    {"white space run together and control characters as '?'",
     R"({"t":"Plain","c":[{"t":"Str","c":"a\u0001b"},{"t":"Space"},{"t":"SoftBreak"},
        {"t":"Str","c":"c"},{"t":"RawInline","c":["rtf","x"]}]})",
     "{}", "raw rtf in the paragraph \u201Ca?b cx\u201D"},
    {"cut between characters, not inside one",
     R"({"t":"Plain","c":[{"t":"Str","c":"\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9"},
        {"t":"Math","c":[{"t":"InlineMath"},"x"]}]})",
     "{}",
     "math in the paragraph that begins "
     "\u201C\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9"
     "\u00e9"
     "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9"
     "\u2026\u201D"},
};

class PandocPlaces : public testing::TestWithParam<PlaceCase> {};

// Checks that the list is not empty before taking its first entry, so that a missing entry fails
// the test instead of reading from an empty vector.
TEST_P(PandocPlaces, NameTheTextAnElementIsIn) {
    const PlaceCase& c = GetParam();
    PandocRead r = read_pandoc_json(doc(c.blocks, c.meta));
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_FALSE(r.document.shown_as_text.empty());
    EXPECT_EQ(r.document.shown_as_text[0].element, c.shown);
}

// The names are made from the descriptions again, so these too must stay distinct once their
// punctuation is gone.
INSTANTIATE_TEST_SUITE_P(Cases, PandocPlaces, testing::ValuesIn(kPlaceCases),
                         [](const auto& info) { return test_name(info.param.name); });

// Emphasis, link, note, quotes, page break and rule are each shown in a form of their own, and an
// HTML comment shows nothing, so none of them may be listed. The note and the quotes are empty on
// purpose: an element without content is no reason for an entry either. The remark starts with
// spaces, which must not keep it from being taken for a comment.
TEST(PandocTextOnly, TheElementsThatHaveAFormAreNotCounted) {
    std::string blocks = R"({"t":"Para","c":[{"t":"Emph","c":[{"t":"Str","c":"a"}]},
        {"t":"Link","c":[["",[],[]],[{"t":"Str","c":"l"}],["u",""]]},
        {"t":"Note","c":[]},{"t":"Quoted","c":[{"t":"DoubleQuote"},[]]}]},
        {"t":"RawBlock","c":["html","<!-- pagebreak -->"]},{"t":"HorizontalRule"},
        {"t":"RawBlock","c":["html","  <!-- a remark -->"]},
        {"t":"Plain","c":[{"t":"RawInline","c":["html","<!-- x -->"]}]})";
    PandocRead r = read_pandoc_json(doc(blocks));
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_TRUE(r.document.shown_as_text.empty());
}

// Writes open and close the same number of times, so the JSON stays balanced at any depth: with
// "[", "x", "]" and 2 it gives "[[x]]". The close text must end everything that one open text
// starts. With times at 0 only the inner text is left.
std::string nested(std::string_view open, std::string_view inner, std::string_view close,
                   int times) {
    std::string s;
    for (int i = 0; i < times; ++i) s += open;
    s += inner;
    for (int i = 0; i < times; ++i) s += close;
    return s;
}

// Holds the whole JSON text and not just blocks, since many cases break the frame around them. It
// is a std::string so that the results of doc(), table() and nested() live as long as the table.
struct ErrorCase {
    const char* name;
    std::string json;
    std::string_view message;  // a part of the one-line error
};

// The first cases break the frame (the JSON itself, the version, metadata and blocks), the later
// ones single elements. Blocks are counted from 1, so Poem after one Plain is in block 2, and an
// element inside a note is reported under the block that holds the note. The line end and the
// escape byte in a tag both become '?', which keeps the error on one line. The cases of 300 levels
// belong with the nesting test below, where 100 levels are still read.
const ErrorCase kErrorCases[] = {
    {"not JSON", "{\"pandoc-api-version\":", "not valid JSON"},
    {"empty", "", "not valid JSON"},
    {"a JSON array of the oldest form", R"([{"unMeta":{}},[]])", "not a pandoc JSON document"},
    {"no version", R"({"meta":{},"blocks":[]})", "no pandoc-api-version"},
    {"a version too old", R"({"pandoc-api-version":[1,20],"meta":{},"blocks":[]})",
     "1.20 is not read"},
    {"a version of another major", R"({"pandoc-api-version":[2,0],"meta":{},"blocks":[]})",
     "2.0 is not read"},
    {"a version of strings", R"({"pandoc-api-version":["1","22"],"meta":{},"blocks":[]})",
     "no pandoc-api-version"},
    {"no blocks", R"({"pandoc-api-version":[1,22],"meta":{}})", "without its metadata or blocks"},
    {"blocks not a list", R"({"pandoc-api-version":[1,22],"meta":{},"blocks":{}})",
     "without its metadata or blocks"},
    {"metadata not an object", R"({"pandoc-api-version":[1,22],"meta":[],"blocks":[]})",
     "metadata is not an object"},
    {"an unknown block", doc(R"({"t":"Plain","c":[]},{"t":"Poem","c":[]})"),
     "in block 2: unknown block element Poem"},
    {"a tag with control bytes is shown without them", doc(R"({"t":"Po\nem\u001b"})"),
     "unknown block element Po?em?"},
    {"an unknown inline", doc(R"({"t":"Plain","c":[{"t":"Blink"}]})"), "unknown inline element"},
    {"an element without its tag", doc(R"({"c":[]})"), "without its tag"},
    {"a block that is a string", doc(R"("Para")"), "without its tag"},
    {"Str with a number", doc(R"({"t":"Plain","c":[{"t":"Str","c":7}]})"), "Str without its text"},
    {"Para of an object", doc(R"({"t":"Para","c":{}})"), "not a list"},
    {"Header without a level", doc(R"({"t":"Header","c":["1",["",[],[]],[]]})"),
     "Header without its level"},
    {"Header too short", doc(R"({"t":"Header","c":[1]})"), "Header without its level"},
    {"CodeBlock without text", doc(R"({"t":"CodeBlock","c":[["",[],[]]]})"),
     "CodeBlock without its text"},
    {"OrderedList without numbering", doc(R"({"t":"OrderedList","c":[[],[]]})"),
     "OrderedList without"},
    {"Link without a target", doc(R"({"t":"Plain","c":[{"t":"Link","c":[[],[],[]]}]})"),
     "Link without"},
    {"Table too short", doc(R"({"t":"Table","c":[["",[],[]],[null,[]]]})"), "Table without"},
    {"Table rows not a list", doc(R"({"t":"Table","c":[["",[],[]],[null,[]],[],[["",[],[]],7],
        [],[["",[],[]],[]]]})"),
     "rows that are not a list"},
    {"a cell without spans", doc(table("", row({R"([["",[],[]],{"t":"AlignDefault"},[]])"}), "")),
     "cell without its spans"},
    {"a note that is not a list", doc(R"({"t":"Plain","c":[{"t":"Note","c":"n"}]})"),
     "Note without"},
    {"blocks nested past the bound", doc(nested(R"({"t":"BlockQuote","c":[)", "", "]}", 300)),
     "nested too deeply"},
    {"inlines nested past the bound",
     doc(R"({"t":"Plain","c":[)" + nested(R"({"t":"Emph","c":[)", "", "]}", 300) + "]}"),
     "nested too deeply"},
    {"a malformed element inside a note",
     doc(R"({"t":"Plain","c":[{"t":"Note","c":[{"t":"Plain","c":[{"t":"Str"}]}]}]})"),
     "in block 1: Str without its text"},
};

class PandocErrors : public ::testing::TestWithParam<ErrorCase> {};

// Each case gives only a part of the message, so the wording around it can change freely. A failed
// read must leave blocks and tab stops empty even when the error comes late: the Poem case, for
// one, has a well-formed block before the bad one. A caller that overlooks ok thus never gets half
// a document.
TEST_P(PandocErrors, AreOneLineAndLeaveNoDocument) {
    PandocRead r = read_pandoc_json(GetParam().json);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find(GetParam().message), std::string::npos) << r.error;
    EXPECT_EQ(r.error.find('\n'), std::string::npos) << r.error;
    EXPECT_TRUE(r.document.blocks.empty());
    EXPECT_TRUE(r.document.layout.tab_columns.empty());
}

INSTANTIATE_TEST_SUITE_P(Malformed, PandocErrors, ::testing::ValuesIn(kErrorCases),
                         [](const auto& info) { return test_name(info.param.name); });

// The lower edge is tested from both sides: 1.21 is accepted here, and 1.20 is among the error
// cases. The version is given with two numbers, where doc() gives four, so both lengths are
// covered. The check does not stop at the first failure, so each minor version is reported.
TEST(PandocVersions, EveryReadFormOfTheTableLayoutIsAccepted) {
    for (int minor : {21, 22, 23}) {
        std::string json = R"({"pandoc-api-version":[1,)" + std::to_string(minor) +
                           R"(],"meta":{},"blocks":[{"t":"Plain","c":[{"t":"Str","c":"v"}]}]})";
        PandocRead r = read_pandoc_json(json);
        EXPECT_TRUE(r.ok) << minor << ": " << r.error;
    }
}

// The quotes add no blocks of their own, so 100 levels around one Plain give a single block. Its
// text must arrive whole, however many levels are no longer shown as indents.
TEST(PandocNesting, DeepButBoundedNestingIsRead) {
    PandocRead r = read_pandoc_json(doc(nested(
        R"({"t":"BlockQuote","c":[)", R"({"t":"Plain","c":[{"t":"Str","c":"deep"}]})", "]}", 100)));
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.document.blocks.size(), 1u);
    // Indents stop growing so that the text keeps a usable width.
    EXPECT_EQ(r.document.blocks[0].indent, 8);
    EXPECT_EQ(r.document.blocks[0].content[0].text, "deep");
}

}  // namespace

namespace {

// Without the cast the test could never be true where char is signed, because bytes from 0x80 up
// are negative there. An empty text counts as ASCII.
bool ascii(std::string_view s) {
    for (char c : s) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

// Every shape the reader makes is one the writer and the filter take whole.
TEST(PandocThroughTheFilter, EveryShapeComesBackAsItsText) {
    // Reuses the shape cases and adds a table, which that list lacks: one with a caption, a head
    // row and a cell over two columns. The documents are kept as JSON text, so that a failure can
    // print the very input that caused it.
    std::vector<std::string> documents;
    for (const ShapeCase& c : kShapeCases) documents.push_back(doc(c.blocks));
    documents.push_back(
        doc(table(R"({"t":"Plain","c":[{"t":"Str","c":"cap"}]})", row({cell("Item"), cell("Cost")}),
                  row({cell("Tea"), cell("2")}) + "," + row({cell("f", 1, 2), cell("g")}))));
    for (const std::string& json : documents) {
        PandocRead read = read_pandoc_json(json);
        // Reading comes first and must succeed; a refused document would have no blocks and could
        // pass the checks below without testing anything.
        ASSERT_TRUE(read.ok) << read.error;
        ft::RoundTrip r = ft::round_trip(read.document);
        EXPECT_EQ(r.status, 0) << json;
        // Taking front() is fine here although the list should be empty: GoogleTest evaluates the
        // streamed message only when the check fails, and then there is at least one entry.
        EXPECT_TRUE(r.violations.empty()) << json << ": " << r.violations.front();
        EXPECT_EQ(ft::page_end_inside_word(r), -1) << json;
        std::string text = frontend::plain_text(read.document);
        // Curly quotes come back as the straight ones they are spelled with.
        if (ascii(text)) {
            // Only the comparison of the text depends on ascii(); the case with curly quotes still
            // has to pass the checks above. Both sides go through squeeze(), so they are compared
            // in the same reduced form.
            EXPECT_EQ(ft::squeeze(ft::body_text(r)), ft::squeeze(text)) << json;
        }
    }
}

}  // namespace
