// A source read in bounded pieces gives the stream reading it whole gives;
// a block longer than the bound loses none of its text.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "characters.h"
#include "markdown/starts.h"
#include "markdown_reader.h"
#include "source_pieces.h"
#include "stream_writer.h"
#include "text_reader.h"

namespace {

using frontend::PieceBounds;

constexpr size_t kNoLimit = std::numeric_limits<size_t>::max();
// A piece ends at every place one may: each cut is tried.
constexpr PieceBounds kEveryCut{1, kNoLimit};

enum class Reader { kText, kReflow, kMarkdown };

bool read(Reader r, const std::string& source, frontend::DocumentSink& sink, PieceBounds bounds) {
    frontend::BytesInMemory in(source);
    if (r == Reader::kMarkdown) return frontend::read_markdown(in, sink, bounds);
    frontend::TextOptions o;
    o.reflow = r == Reader::kReflow;
    return frontend::read_text(in, o, sink, bounds);
}

// The stream and what its warnings say.
std::string composed(Reader r, const std::string& source, PieceBounds bounds) {
    frontend::CharacterEncoder encoder;
    frontend::StreamWriter writer(encoder);
    EXPECT_TRUE(read(r, source, writer, bounds));
    frontend::Stream s = writer.finish();
    for (const frontend::Warning& w : s.warnings.list()) s.bytes += "\n" + frontend::describe(w);
    return s.bytes;
}

// Paragraphs that go on in the next block.
int parts(Reader r, const std::string& source, PieceBounds bounds) {
    frontend::DocumentCollector c;
    EXPECT_TRUE(read(r, source, c, bounds));
    int n = 0;
    for (const frontend::Block& b : c.document.blocks) n += b.continues ? 1 : 0;
    return n;
}

struct PieceCase {
    const char* name;
    Reader reader;
    std::string source;
};

const std::string kLateArrow = "one\n\ntwo\n\n\xE2\x86\x92 three\n";

const PieceCase kPieceCases[] = {
    {"lines and blank lines", Reader::kText, "one\ntwo\n\n\nthree\nfour"},
    {"reflowed paragraphs", Reader::kReflow, "one\ntwo\n\nthree\nfour\n\n\nfive\n"},
    {"form feeds and CRLF", Reader::kText, "a\r\nb\fc\r\n\f\r\n\fd\n"},
    {"reflow over form feeds", Reader::kReflow, "a\nb\fc\nd\n\n\fe\n"},
    {"a late warning keeps its line", Reader::kText, kLateArrow},
    {"one late byte makes all of it Windows-1252", Reader::kText, "caf\xC3\xA9\n\nna\xEFve\n"},
    {"a byte-order mark", Reader::kText, "\xEF\xBB\xBFone\ntwo\n"},
    {"md paragraphs and headings", Reader::kMarkdown, "# One\n\ntext\nmore\n\n## Two\n\nend\n"},
    {"md loose list", Reader::kMarkdown, "- a\n\n- b\n\n- c\n\nafter\n"},
    // Its blank line makes the outer list loose, which parts the nested one from "a".
    {"md loose list with a nested one", Reader::kMarkdown, "- a\n  - x\n\n- b\n\n+ c\n"},
    {"md loose numbered list", Reader::kMarkdown, "1. a\n\n2. b\n\n10) c\n\nafter\n"},
    {"md loose list numbered from nine", Reader::kMarkdown, "9. a\n\n10. b\n\n90. c\n\nafter\n"},
    {"md CR alone ends a line", Reader::kMarkdown, "- a\n  - x\n\n-\r- b\n"},
    // The comment ends at the form feed, and <style holds to the end.
    {"md form feed ends what is open", Reader::kMarkdown, "<!-- a\n\fb\n <style\n\n-->\n\n# c\n"},
    {"md item of two paragraphs", Reader::kMarkdown, "1. a\n\n   more\n\nafter\n"},
    {"md fence with a blank line", Reader::kMarkdown,
     "```\ncode\n\nat the margin\n\n# not a heading\n```\n\nafter\n"},
    {"md tilde fence", Reader::kMarkdown, "~~~~ c\nx\n\ny\n~~~\n\nz\n~~~~\n\nafter\n"},
    {"md HTML comment with a blank line", Reader::kMarkdown, "<!--\n\nhidden\n-->\n\ntext\n"},
    {"md CDATA after a paragraph's line", Reader::kMarkdown, "a\n<![CDATA[ x\n\ny\n]]>\n\nz\n"},
    // "<!q" is text: the comment after it holds on past the ">".
    {"md declarations in capitals only", Reader::kMarkdown,
     "<!DOCTYPE x\n\ny>\n\n<!q\n\n<!--\n\n>\n\nx\n-->\n\nz\n"},
    {"md raw HTML ends at its own kind of end tag", Reader::kMarkdown,
     "<style\n\n</textarea>\n\nx\n</pre>\n\ny\n"},
    {"md pre with a blank line", Reader::kMarkdown, "<pre>\n\n*x*\n</pre>\n\ntext\n"},
    {"md front matter with a blank line", Reader::kMarkdown,
     "---\nheader: H\n\nfooter: F\n---\n\nBody\n\nmore\n"},
    {"md a fence after a form feed on the first line", Reader::kMarkdown,
     "a\f~~~ x\nb\n\nc\n~~~\n\nd\n"},
    {"md front matter with a form feed", Reader::kMarkdown, "---\nx\f\n\ny\n---\n\nBody\n"},
    {"md quotes", Reader::kMarkdown, "> a\n\n> b\n\nc\n"},
    {"md indented code", Reader::kMarkdown, "    a\n\n    b\n\nc\n"},
    {"md page breaks", Reader::kMarkdown, "a\n\n<!-- pagebreak -->\n\nb\n\n\fc\n\nd\n"},
    {"md a late warning keeps its line", Reader::kMarkdown, kLateArrow},
    {"md rule and list after", Reader::kMarkdown, "a\n\n***\n\n- x\n- y\n\npara\n"},
};

// The whole source, decoded as a whole by the one decoder of whole sources.
std::string composed_whole(Reader r, const std::string& source) {
    return composed(r, frontend::to_utf8(source), frontend::kWholeSource);
}

TEST(SourcePieces, EveryPieceCutGivesTheStreamOfTheWholeSource) {
    for (const PieceCase& c : kPieceCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(composed(c.reader, c.source, kEveryCut), composed_whole(c.reader, c.source));
    }
}

// Longer than its bound, a line or paragraph is cut at a line end, a space,
// or else inside a word, and goes on as the same paragraph.
TEST(SourcePieces, ABlockLongerThanTheBoundKeepsAllItsText) {
    std::string words, word(300, 'w'), lines;
    while (words.size() < 600) words += "lorem ipsum dolor ";
    for (int i = 0; i < 30; ++i) lines += "line " + std::to_string(i) + " of one paragraph\n";
    std::string euros;  // three bytes each: a cut at the bound falls inside one
    for (int i = 0; i < 50; ++i) euros += "\xE2\x82\xAC";
    std::string accents;  // 'e' and a combining acute: a cut may fall between them
    for (int i = 0; i < 50; ++i) accents += "e\xCC\x81";
    const PieceCase cases[] = {
        {"a line of words", Reader::kText, words + "\nnext\n"},
        {"a line without a space", Reader::kText, "a\n" + word + "\nb\n"},
        {"characters of three bytes", Reader::kText, euros + "\n"},
        {"letters with combining marks", Reader::kText, accents + "\n"},
        {"Markdown letters with combining marks", Reader::kMarkdown, accents + "\n"},
        // The last piece ends right at the source's end, inside the word it
        // was to go on with.
        {"a word that ends the source", Reader::kText, std::string(128, 'w')},
        {"a reflowed word that ends the source", Reader::kReflow, std::string(128, 'w')},
        {"a reflowed paragraph", Reader::kReflow, lines + "\nafter\n"},
        {"a Markdown line of words", Reader::kMarkdown, words + "\n\nnext\n"},
        {"a Markdown word", Reader::kMarkdown, "a\n\n" + word + "\n\nb\n"},
        // The last cut falls right at the word's end: the next piece begins
        // with the line end, and its paragraph is one of its own.
        {"a Markdown word cut at its end", Reader::kMarkdown,
         "a\n\n" + std::string(128, 'w') + "\n\nb\n"},
        {"a Markdown paragraph of lines", Reader::kMarkdown, lines + "\n- after\n"},
    };
    for (const PieceCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Too short to meet a page end, the parts make the very stream.
        EXPECT_EQ(composed(c.reader, c.source, {1, 64}), composed_whole(c.reader, c.source));
        EXPECT_GT(parts(c.reader, c.source, {1, 64}), 0) << "the block was not cut";
    }
}

// Markdown's tracker, told every line by its own call, as a format that
// takes no lines faster is.
class LineByLine final : public frontend::BlockStarts {
  public:
    bool may_begin_with(std::string_view line) override { return starts_.may_begin_with(line); }

  private:
    frontend::markdown::MarkdownStarts starts_;
};

// Each piece: its first line, how it goes on, and its text; every piece
// begins on the line it says.
std::string pieces_of(frontend::BlockStarts& starts, const std::string& source,
                      PieceBounds bounds) {
    frontend::BytesInMemory in(source);
    frontend::PieceReader reader(in, bounds, starts);
    frontend::SourcePiece piece;
    std::string out;
    int line = 1;
    while (reader.next(piece)) {
        EXPECT_EQ(piece.first_line, line) << "after " << out;
        out += std::to_string(piece.first_line) + " " +
               std::to_string(static_cast<int>(piece.goes_on)) + " [" + std::string(piece.text) +
               "]\n";
        line += frontend::line_ends_in(piece.text);
    }
    return out;
}

// Lines the tracker takes by their first byte, and their neighbours that it
// does not, so that a piece may begin at every one of them.
const char* const kTrackerFragments[] = {
    "para\n",      "\n",      "- item\n", "-x\n",         "+ b\n",    "*\n",       "1. n\n",
    "12) m\n",     "90. k\n", "3.f\n",    "  indented\n", "\tab\n",   "\t\n",      "   \n",
    "```\n",       "`tick\n", "``\n",     "~~~ t\n",      "~~\n",     "~~~~\n",    "<div>\n",
    "<b>\n",       "</b>\n",  "<!--\n",   "-->\n",        "<?x\n",    "?>\n",      "<script>\n",
    "</script>\n", "<!X\n",   ">\n",      "a\r\n",        "\r\n",     "b\rc\n",    "-\r- d\n",
    "e\ff\n",      "\f\n",    "---\n",    "...\n",        "# head\n", "> quote\n", "| t |\n",
    "\xC3\xA9\n",  "\x01\n",
};

// Fragments picked by a fixed sequence, each source one line of front
// matter or not.
std::string tracker_source(unsigned seed, size_t count) {
    std::string s = seed % 2 ? "---\n" : "";
    for (size_t i = 0; i < count; ++i) {
        seed = seed * 1103515245u + 12345u;
        s += kTrackerFragments[(seed >> 16) % std::size(kTrackerFragments)];
    }
    return s;
}

// The lines Markdown's tracker takes faster than line by line cut the
// source where line by line does.
TEST(SourcePieces, MarkdownLinesTakenFastCutWhereLineByLineDoes) {
    std::vector<std::string> sources;
    for (const PieceCase& c : kPieceCases)
        if (c.reader == Reader::kMarkdown) sources.push_back(c.source);
    for (unsigned seed = 1; seed <= 40; ++seed) sources.push_back(tracker_source(seed, 300));
    for (const std::string& source : sources) {
        for (PieceBounds bounds : {kEveryCut, PieceBounds{24, 64}, PieceBounds{200, 300}}) {
            SCOPED_TRACE(source);
            frontend::markdown::MarkdownStarts fast;
            LineByLine slow;
            EXPECT_EQ(pieces_of(fast, source, bounds), pieces_of(slow, source, bounds));
        }
    }
}

}  // namespace
