// The one layout every reader's document takes. A reader says what each
// thing is (a heading, a list and its items, a quote, code, a table) in the
// order the source gives them; the layout decides how it stands on the
// page: indents, where a list item's marker goes, the empty lines that set
// blocks apart, a heading's look and the tab stops indents land on. So a
// document reads the same whichever reader it came through.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "model.h"

namespace frontend {

// Quotes and lists nested deeper than this keep this indent, so that their
// text keeps a usable width.
inline constexpr int kMaxIndent = 8;
// An item of a list that is not numbered.
inline constexpr const char* kBullet = "*";

// Plain text's tab stops, which are also where indents land: one stop for
// each level of nesting.
inline constexpr int kTabEvery = 8;
// How each kind of inline emphasis and a table's head rows look, whichever
// reader met them (a heading's look is the layout's own: bold).
inline constexpr AttributeSet kEmphasisShown = kUnderline;
inline constexpr AttributeSet kStrongShown = kBold;
inline constexpr AttributeSet kUnderlineShown = kUnderline;
inline constexpr AttributeSet kTableHeadShown = kBold;

// The tab stops every document starts with unless its source sets its own.
std::vector<int> default_tab_columns(int width = kDefaultLineWidth);

// The lines a document's metadata (pandoc's, a Markdown file's front
// matter) gives above its body, in this order. A date is left out: writers
// fill it with the moment the file was made.
struct TitleLine {
    std::string_view key;
    AttributeSet attributes;
    std::string_view place;  // where an element of it is, for a warning
};
inline constexpr TitleLine kTitleLines[] = {
    {"title", kBold, "the title"},
    {"subtitle", 0, "the subtitle"},
    {"author", 0, "the author line"},
};

enum class Role : uint8_t {
    kParagraph,  // set apart from what follows by an empty line
    kPlain,      // the text of a tight list's item: nothing sets it apart
    kHeading,    // bold, its text trimmed, set apart
    kTerm,       // a definition's term: bold, its definitions follow closely
};

class Layout {
  public:
    using Out = std::function<void(Block&&)>;
    explicit Layout(Out out) : out_(std::move(out)) {}

    // Containers, opened and closed in the source's order.
    void open_quote();
    void close_quote();
    void open_list(bool tight);
    void close_list();
    // The marker stands before the item's first paragraph, a quoted one
    // too; an item that begins with anything else has it on a line of its
    // own.
    void open_item(std::string marker);
    void close_item();
    void open_definition();
    void close_definition();

    // A paragraph where the reader stands: its indent, and an item's
    // marker. The reader fills its content and hands it back.
    Block begin_paragraph(int line = 0);
    void end_paragraph(Block&& b, Role role);
    // One of the title lines, its text trimmed; the set is set apart from
    // the body. The title's own text is the one a first heading may repeat.
    void title_line(const TitleLine& row, Block&& b);
    // A first heading that only repeats the title above it: not to be
    // shown. Asked of every heading before it is ended.
    bool repeats_title(const Block& heading);

    // Lines as they stand, each a paragraph of its own so that every line
    // keeps the indent; code goes one indent deeper. An empty line stays.
    // Even lines that are none (empty code) come after an item's marker.
    void begin_lines();
    void line(std::string_view text, bool code, int line = 0);
    void end_lines();

    void rule(int line = 0);
    void page_break(int line = 0);
    // A table's rows as table_layout gives them, against the document's
    // tab stops, which are in force again after it.
    void table(std::vector<Block>&& blocks);
    const std::vector<int>& tab_columns() const;

    // Inside an item of a tight list, where paragraphs are the item's
    // plain text.
    bool in_tight_item() const;

    // The next paragraph is the rest of the last: nothing sets it apart.
    void go_on() { need_blank_ = false; }
    // Whatever comes next is set apart from what came before.
    void set_apart() { need_blank_ = true; }

  private:
    enum class Level : uint8_t { kQuote, kList, kTightList, kItem, kDefinition };

    int indent() const;
    void put(Block&& b);
    void separate();
    void flush_marker();

    Out out_;
    std::vector<Level> levels_;
    std::string marker_;  // the open item's, until its first paragraph
    int marker_indent_ = 0;
    bool need_blank_ = false;
    bool any_ = false;
    bool heading_met_ = false;
    bool titled_ = false;
    std::string title_;
};

}  // namespace frontend
