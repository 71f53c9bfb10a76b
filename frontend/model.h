// The one document model every reader fills, through the one layout
// (layout.h), and the stream writer empties. Readers know nothing of
// tokens; the writer knows nothing of Markdown.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "format/start_layout.h"

namespace frontend {

// A set of character attributes, one bit each. The stream gives each
// attribute as a token of its own; the writer decides how a set is spelled.
using AttributeSet = uint8_t;
inline constexpr AttributeSet kUnderline = 1 << 0;
inline constexpr AttributeSet kDoubleUnderline = 1 << 1;
inline constexpr AttributeSet kSuperscript = 1 << 2;
inline constexpr AttributeSet kSubscript = 1 << 3;
inline constexpr AttributeSet kBold = 1 << 4;

enum class InlineKind : uint8_t {
    kText,       // UTF-8 text; spaces in it are where lines may wrap
    kSoftBreak,  // a line end inside a paragraph: the line wraps here
    kLineBreak,  // a hard line end inside a paragraph
    kTab,
};

struct Inline {
    InlineKind kind = InlineKind::kText;
    AttributeSet attributes = 0;
    std::string text;  // kText only
    int line = 0;      // source line it starts on, for warnings; 0 when unknown
};

enum class BlockKind : uint8_t {
    kParagraph,  // content, then a hard line end
    kBlankLine,  // an empty line
    kPageBreak,
    kRule,      // a ruled line across the text width
    kTabStops,  // the tab stops in force from here on
};

struct Block {
    BlockKind kind = BlockKind::kParagraph;
    int indent = 0;      // indents before the paragraph's text
    std::string marker;  // a list marker ("*", "3."), given before one more indent
    std::vector<Inline> content;
    std::vector<int> tab_columns;  // kTabStops: columns from the left margin
    int line = 0;                  // source line it starts on; 0 when unknown
    // A paragraph too long to hold at once: it goes on in the next block,
    // which is a paragraph again, with no line end between and no indent or
    // marker of its own.
    bool continues = false;
};

// The filter's defaults stand wherever a field is -1.
struct SourceLayout {
    int left_margin = -1;
    int right_margin = -1;
    int pitch = -1;                // the selector 0-6
    std::vector<int> tab_columns;  // columns from the left margin
};

// A source element the reader could only give by its text (raw HTML, say).
struct ShownAsText {
    std::string element;
    int line = 0;
};

struct SourceDocument {
    SourceLayout layout;
    std::string header;  // running text 1, UTF-8, lines separated by '\n'
    std::string footer;  // running text 2
    std::vector<Block> blocks;
    std::vector<ShownAsText> shown_as_text;
};

// The filter's line width when no margins are given, and the text columns of
// such a line (its format line spends three bytes on the ruler's ends).
inline constexpr int kDefaultLineWidth = kStartLineWidth;
inline constexpr int kRulerEnds = 3;

// Where a reader puts the document as it reads it, so that a large one is
// written out block by block rather than held whole: begin once with
// everything but the blocks, then the blocks in order.
class DocumentSink {
  public:
    virtual void begin(SourceDocument& head) = 0;
    virtual void add(Block&& b) = 0;
    virtual void note(ShownAsText&& s) = 0;
    // False once nothing more would be written: a reader may stop there.
    virtual bool wants_more() const { return true; }

  protected:
    ~DocumentSink() = default;
};

// Gathers the whole document.
class DocumentCollector final : public DocumentSink {
  public:
    void begin(SourceDocument& head) override;
    void add(Block&& b) override { document.blocks.push_back(std::move(b)); }
    void note(ShownAsText&& s) override { document.shown_as_text.push_back(std::move(s)); }
    SourceDocument document;
};

// Hands a whole document to a sink.
void send_document(const SourceDocument& d, DocumentSink& sink);

// Tab stops every `every` columns across a line of the given width.
std::vector<int> regular_tab_columns(int every = 8, int width = kDefaultLineWidth);

// The line width margins give, kept to what a format line can be.
int line_width_of(const SourceLayout& layout);

// What a ruled line is made of: dashes one short of the text width, so that
// it never wraps.
std::string rule_text(const SourceLayout& layout);

// Helpers readers share to build paragraphs; a tab in the text becomes a
// tab of its own.
void add_text(Block& b, std::string_view text, AttributeSet attributes = 0, int line = 0);
void add_break(Block& b, InlineKind kind, AttributeSet attributes = 0, int line = 0);
// The same for text the caller knows holds no tab, without looking.
void add_untabbed_text(Block& b, std::string_view text, AttributeSet attributes = 0, int line = 0);
Block paragraph(std::string_view text, AttributeSet attributes = 0);
// Without the spaces and line ends at either edge: a heading's or a title's
// text, which sources often pad.
void trim_spaces(Block& b);

// The text of a paragraph on one line, its breaks and tabs as spaces.
std::string line_text(const Block& b);

// The text of the body as a person reads it: paragraphs and line ends as
// '\n', soft line ends as ' ', tabs and indents as '\t', page breaks as '\f'.
// Tests compare it with what comes back out of a document.
std::string plain_text(const SourceDocument& d);

}  // namespace frontend
