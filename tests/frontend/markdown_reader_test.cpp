// Markdown into the model, and through the writer and the filter back out.
#include <gtest/gtest.h>

#include "frontend_fixture.h"
#include "markdown_reader.h"

namespace {

using frontend::SourceDocument;

struct MarkdownCase {
    const char* name;
    std::string source;
    std::string text;  // the model's plain text
};

const std::string kRule = std::string(71, '-');

const MarkdownCase kMarkdownCases[] = {
    {"paragraphs", "one\nline two\n\nthree\n", "one line two\n\nthree\n"},
    {"heading", "# Title\n\nText\n", "Title\n\nText\n"},
    {"emphasis", "*em* and **strong** and ***both***\n", "em and strong and both\n"},
    {"code span", "a `x = *y*` b\n", "a x = *y* b\n"},
    {"code block", "```\nint x;\n\n  y\tz\n```\n", "\tint x;\n\n\t  y\tz\n"},
    {"indented code", "    a\n    b\n", "\ta\n\tb\n"},
    {"block quote", "> quoted\n> more\n", "\tquoted more\n"},
    {"bullet list", "- a\n- b\n", "*\ta\n*\tb\n"},
    {"numbered list", "3. a\n4. b\n", "3.\ta\n4.\tb\n"},
    {"nested list", "- a\n  - b\n- c\n", "*\ta\n\t*\tb\n*\tc\n"},
    {"loose list", "- a\n\n- b\n", "*\ta\n\n*\tb\n"},
    {"item of two paragraphs", "1. a\n\n   more\n", "1.\ta\n\n\tmore\n"},
    {"thematic break", "a\n\n***\n\nb\n", "a\n\n" + kRule + "\n\nb\n"},
    {"page-break comment", "a\n\n<!-- pagebreak -->\n\nb\n", "a\n\fb\n"},
    {"form feed", "a\n\f\nb\n", "a\n\fb\n"},
    {"front matter", "---\nheader: H\nfooter: \"F\"\n---\n\nBody\n", "Body\n"},
    {"link", "see [the site](http://x.org) now\n", "see the site (http://x.org) now\n"},
    {"autolink", "<http://x.org>\n", "http://x.org\n"},
    {"image", "![a cat](cat.png)\n", "a cat\n"},
    {"entities", "&amp; &#65; &#x42; &copy; &bogus;\n", "& A B \xC2\xA9 &bogus;\n"},
    {"hard line break", "a  \nb\n", "a\nb\n"},
    {"HTML comment", "a\n\n<!-- note -->\n\nb\n", "a\n\nb\n"},
    {"empty", "", ""},
};

TEST(MarkdownReader, GivesEachConstructItsText) {
    for (const MarkdownCase& c : kMarkdownCases) {
        SourceDocument d = frontend::read_markdown(c.source);
        EXPECT_EQ(frontend::plain_text(d), c.text) << c.name;
    }
}

TEST(MarkdownReader, HeadingsBoldEmphasisUnderlinedStrongBold) {
    SourceDocument d = frontend::read_markdown("# T\n\n*e* **s** ***b*** `c`\n");
    ASSERT_EQ(d.blocks.size(), 3u);
    ASSERT_EQ(d.blocks[0].content.size(), 1u);
    EXPECT_EQ(d.blocks[0].content[0].attributes, frontend::kBold);
    std::vector<std::pair<std::string, frontend::AttributeSet>> got;
    for (const frontend::Inline& i : d.blocks[2].content) got.emplace_back(i.text, i.attributes);
    std::vector<std::pair<std::string, frontend::AttributeSet>> want = {
        {"e", frontend::kUnderline},
        {" ", 0},
        {"s", frontend::kBold},
        {" ", 0},
        {"b", frontend::kUnderline | frontend::kBold},
        {" c", 0},
    };
    EXPECT_EQ(got, want);
}

TEST(MarkdownReader, FrontMatterGivesTheRunningTexts) {
    SourceDocument d =
        frontend::read_markdown("---\ntitle: x\nheader: Fenwick & Co\nfooter: 'Page'\n---\nBody\n");
    EXPECT_EQ(d.header, "Fenwick & Co");
    EXPECT_EQ(d.footer, "Page");
    SourceDocument unclosed = frontend::read_markdown("---\nheader: H\n");
    EXPECT_EQ(unclosed.header, "");
}

TEST(MarkdownReader, CountsHtmlShownByItsText) {
    SourceDocument d = frontend::read_markdown("a <b>bold</b> c\n\n<div>\nblock\n</div>\n");
    EXPECT_EQ(frontend::plain_text(d), "a bold c\n\nblock\n");
    EXPECT_EQ(d.shown_as_text.size(), 3u);
    EXPECT_EQ(d.shown_as_text.back().line, 3);
}

// ---- round trip ------------------------------------------------------------

std::string long_markdown() {
    std::string s = "---\nheader: Report\nfooter: Confidential\n---\n";
    for (int i = 0; i < 40; ++i) {
        s += "## Section " + std::to_string(i) + "\n\n";
        for (int w = 0; w < 90; ++w)
            s += w % 7 == 0 ? "*emph word* " : (w % 11 == 0 ? "**strong** " : "plain ");
        s += "\n\n- item one\n- item *two*\n\n";
    }
    return s;
}

TEST(MarkdownRoundTrip, GivesTheTextBack) {
    std::vector<std::pair<std::string, std::string>> inputs;
    for (const MarkdownCase& c : kMarkdownCases) inputs.emplace_back(c.name, c.source);
    inputs.emplace_back("long", long_markdown());
    inputs.emplace_back("no form", "\xE4\xB8\xAD *\xF0\x9F\x98\x80* \xE2\x80\x9Cq\xE2\x80\x9D\n");
    std::string cp437 = "# Every character\n\n";
    for (int code = 0x80; code <= 0xFF; ++code) cp437 += "_" + ft::cp437_utf8(code) + "_ ";
    inputs.emplace_back("code page 437", cp437 + "\n");

    for (const auto& [name, source] : inputs) {
        SourceDocument d = frontend::read_markdown(source);
        ft::RoundTrip r = ft::round_trip(d);
        EXPECT_EQ(r.status, 0) << name;
        EXPECT_TRUE(r.violations.empty()) << name << ": " << r.violations.front();
        EXPECT_EQ(static_cast<int>(r.pages.size()), r.stream.pages) << name;
        EXPECT_EQ(ft::page_end_inside_word(r), -1) << name;
        EXPECT_EQ(ft::squeeze(ft::body_text(r)),
                  ft::squeeze(ft::as_stored(frontend::plain_text(d))))
            << name;
        EXPECT_EQ(r.header, d.header) << name;
        EXPECT_EQ(r.footer, d.footer) << name;
    }
}

TEST(MarkdownRoundTrip, InputThatFillsThePageIndex) {
    std::string many;
    for (int i = 0; i < 12000; ++i)
        many += "Paragraph **" + std::to_string(i) + "** of *many* words here.\n\n";
    SourceDocument d = frontend::read_markdown(many);
    ft::RoundTrip r = ft::round_trip(d);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.violations.empty()) << r.violations.front();
    EXPECT_EQ(r.pages.size(), static_cast<size_t>(frontend::kMaxPages));
    EXPECT_EQ(ft::page_end_inside_word(r), -1);
    std::string got = ft::squeeze(ft::body_text(r));
    std::string all = ft::squeeze(frontend::plain_text(d));
    ASSERT_LT(got.size(), all.size());
    EXPECT_EQ(all.substr(0, got.size()), got);
    EXPECT_EQ(r.stream.warnings.count(frontend::WarningKind::kPageLimit), 1u);
}

}  // namespace
