// Markdown in, document, Markdown out: qlxconv convert reads a Markdown
// file, qlxconv export --to markdown writes the document's text back, and
// both sides say the same after this normalisation:
//   - the front matter is compared apart, as its header and footer values;
//   - both texts are read by md4c: each paragraph or heading is one block,
//     a heading counting as strong text (the document shows headings bold);
//   - inside a block, words split at white space and line ends; emphasis and
//     strong are kept per character, and shown as {..} and [..] in each word;
//   - hard line breaks are kept, page breaks dropped (the front end ends
//     pages itself where the source has none; they are checked apart).
#include <md4c.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qlxconv_runner.h"

namespace qlxt_cli {
namespace {

struct Normalised {
    std::string header, footer;
    std::vector<std::string> blocks;  // words with marks, " / " at a hard break
    size_t page_breaks = 0;
};

// Takes "---" ... "---" off the start and keeps its header and footer.
std::string take_front_matter(const std::string& md, Normalised& n) {
    if (md.compare(0, 4, "---\n") != 0) return md;
    size_t end = md.find("\n---\n", 3);
    if (end == std::string::npos) return md;
    std::string block = md.substr(4, end - 3);
    for (size_t at = 0; at < block.size();) {
        size_t eol = block.find('\n', at);
        std::string line = block.substr(at, eol - at);
        at = eol == std::string::npos ? block.size() : eol + 1;
        for (const char* key : {"header", "footer"}) {
            std::string prefix = std::string(key) + ":";
            if (line.compare(0, prefix.size(), prefix) != 0) continue;
            std::string value = line.substr(prefix.size());
            value.erase(0, value.find_first_not_of(' '));
            (std::string(key) == "header" ? n.header : n.footer) = value;
        }
    }
    return md.substr(end + 5);
}

class Reader {
  public:
    explicit Reader(Normalised& n) : n_(n) {}

    static int enter_block(MD_BLOCKTYPE type, void*, void* self) {
        auto* r = static_cast<Reader*>(self);
        if (type == MD_BLOCK_P || type == MD_BLOCK_H) r->chars_.clear();
        if (type == MD_BLOCK_H) r->heading_ = true;
        if (type == MD_BLOCK_HTML) r->html_ = true;
        return 0;
    }
    static int leave_block(MD_BLOCKTYPE type, void*, void* self) {
        auto* r = static_cast<Reader*>(self);
        if (type == MD_BLOCK_P || type == MD_BLOCK_H) r->end_block();
        if (type == MD_BLOCK_H) r->heading_ = false;
        if (type == MD_BLOCK_HTML) r->html_ = false;
        return 0;
    }
    static int enter_span(MD_SPANTYPE type, void*, void* self) {
        auto* r = static_cast<Reader*>(self);
        if (type == MD_SPAN_EM) ++r->em_;
        if (type == MD_SPAN_STRONG) ++r->strong_;
        return 0;
    }
    static int leave_span(MD_SPANTYPE type, void*, void* self) {
        auto* r = static_cast<Reader*>(self);
        if (type == MD_SPAN_EM) --r->em_;
        if (type == MD_SPAN_STRONG) --r->strong_;
        return 0;
    }
    static int text(MD_TEXTTYPE type, const MD_CHAR* s, MD_SIZE size, void* self) {
        auto* r = static_cast<Reader*>(self);
        std::string t(s, size);
        if (r->html_) {
            if (t.find("pagebreak") != std::string::npos) ++r->n_.page_breaks;
            return 0;
        }
        if (type == MD_TEXT_SOFTBR) t = " ";
        if (type == MD_TEXT_BR) t = "\n";
        if (type == MD_TEXT_ENTITY && t == "&amp;") t = "&";
        for (char c : t) r->chars_.push_back({c, r->em_ > 0, r->strong_ > 0 || r->heading_});
        return 0;
    }

  private:
    struct Char {
        char c;
        bool em, strong;
    };

    void end_block() {
        std::string block, word;
        bool em = false, strong = false;
        auto close = [&] {
            if (em) word += '}';
            if (strong) word += ']';
            em = strong = false;
            if (!word.empty()) block += (block.empty() ? "" : " ") + word;
            word.clear();
        };
        for (const Char& ch : chars_) {
            if (ch.c == ' ' || ch.c == '\n') {
                close();
                if (ch.c == '\n') block += " /";
                continue;
            }
            if (ch.strong != strong) word += ch.strong ? '[' : ']';
            if (ch.em != em) word += ch.em ? '{' : '}';
            em = ch.em;
            strong = ch.strong;
            word += ch.c;
        }
        close();
        if (!block.empty()) n_.blocks.push_back(block);
        chars_.clear();
    }

    Normalised& n_;
    std::vector<Char> chars_;
    int em_ = 0, strong_ = 0;
    bool heading_ = false, html_ = false;
};

Normalised normalise(const std::string& md) {
    Normalised n;
    std::string body = take_front_matter(md, n);
    Reader reader(n);
    MD_PARSER parser = {};
    parser.flags = MD_FLAG_NOINDENTEDCODEBLOCKS;
    parser.enter_block = Reader::enter_block;
    parser.leave_block = Reader::leave_block;
    parser.enter_span = Reader::enter_span;
    parser.leave_span = Reader::leave_span;
    parser.text = Reader::text;
    EXPECT_EQ(md_parse(body.data(), static_cast<MD_SIZE>(body.size()), &parser, &reader), 0);
    return n;
}

std::string long_source() {
    std::string s;
    for (int p = 0; p < 40; ++p) {
        for (int w = 0; w < 45; ++w) {
            std::string word = "w" + std::to_string(p) + "x" + std::to_string(w);
            if (w % 9 == 4) word = "*" + word + "*";
            if (w % 11 == 7) word = "**" + word + "**";
            s += (w ? " " : "") + word;
        }
        s += "\n\n";
    }
    return s;
}

struct RoundTripCase {
    const char* what;
    std::string source;
    size_t page_breaks;  // at least this many in the export
};

// The normalisation keeps what the round trip must keep.
TEST(RoundTrip, NormalisationTellsEmphasisAndBlocksApart) {
    EXPECT_EQ(normalise("a *b*\nc\n").blocks, (std::vector<std::string>{"a {b} c"}));
    EXPECT_EQ(normalise("# T\n\nx**y**\n").blocks, (std::vector<std::string>{"[T]", "x[y]"}));
    EXPECT_EQ(normalise("a\\\nb\n").blocks, (std::vector<std::string>{"a / b"}));
    EXPECT_NE(normalise("*a*\n").blocks, normalise("a\n").blocks);
    EXPECT_NE(normalise("a\n\nb\n").blocks, normalise("a\nb\n").blocks);
    Normalised front = normalise("---\nheader: H\nfooter: F\n---\n\nx\n");
    EXPECT_EQ(front.header, "H");
    EXPECT_EQ(front.footer, "F");
    EXPECT_EQ(normalise("a\n\n<!-- pagebreak -->\n\nb\n").page_breaks, 1u);
}

TEST(RoundTrip, MarkdownThroughADocumentAndBack) {
    const RoundTripCase cases[] = {
        {"paragraphs", "One paragraph here.\n\nAnother one, with more words in it.\n", 0},
        {"emphasis and strong", "Some *emphasised* and **strong** words, and ***both***.\n", 0},
        {"emphasis inside a word", "un*believ*able and re**mark**able\n", 0},
        {"emphasis across a line end",
         "A paragraph long enough to wrap, with *an emphasised phrase that goes on past the end "
         "of the line* and **strong words that do the same thing a little later on in it**.\n",
         0},
        {"heading", "# A title\n\nThe body under it.\n", 0},
        {"hard line break", "First line\\\nsecond line\n", 0},
        {"page break", "Page one.\n\n<!-- pagebreak -->\n\nPage two.\n", 1},
        {"header and footer", "---\nheader: The head\nfooter: The foot\n---\n\nBody text.\n", 0},
        {"characters of code page 437",
         "Caf\xc3\xa9, gar\xc3\xa7on, Gr\xc3\xbcn, Ma\xc3\xb1"
         "ana.\n",
         0},
        {"text over several pages", long_source(), 2},
    };
    Sandbox box;
    for (const RoundTripCase& c : cases) {
        SCOPED_TRACE(c.what);
        qt::write_file(box.file("in.md"), c.source);
        Result conv = box.run({"convert", "--from", "markdown", "in.md", "doc.wpc"});
        ASSERT_EQ(conv.status, 0) << conv.err;
        ASSERT_EQ(box.run({"check", "doc.wpc"}).status, 0);
        Result back = box.run({"export", "doc.wpc", "--to", "markdown"});
        ASSERT_EQ(back.status, 0) << back.err;
        Normalised want = normalise(c.source), got = normalise(back.out);
        EXPECT_EQ(got.header, want.header);
        EXPECT_EQ(got.footer, want.footer);
        EXPECT_EQ(got.blocks, want.blocks) << back.out;
        EXPECT_GE(got.page_breaks, c.page_breaks) << back.out;
    }
}

}  // namespace
}  // namespace qlxt_cli
