#include "layout.h"

#include <algorithm>
#include <utility>

namespace frontend {

namespace {

constexpr size_t kInlinesAtFirst = 8;

}  // namespace

std::vector<int> default_tab_columns(int width) {
    return regular_tab_columns(kTabEvery, width);
}

// Made once: a table cell's own layout asks as well.
const std::vector<int>& Layout::tab_columns() const {
    static const std::vector<int> kDocumentTabs = default_tab_columns();
    return kDocumentTabs;
}

// Each quote, item and definition is one indent deeper; a list is only
// what holds its items.
int Layout::indent() const {
    int n = 0;
    for (Level l : levels_) n += l == Level::kList || l == Level::kTightList ? 0 : 1;
    return std::min(n, kMaxIndent);
}

bool Layout::in_tight_item() const {
    size_t n = levels_.size();
    return n >= 2 && levels_[n - 1] == Level::kItem && levels_[n - 2] == Level::kTightList;
}

void Layout::put(Block&& b) {
    any_ = true;
    out_(std::move(b));
}

void Layout::separate() {
    if (need_blank_ && any_) {
        Block blank;
        blank.kind = BlockKind::kBlankLine;
        put(std::move(blank));
    }
    need_blank_ = false;
}

void Layout::flush_marker() {
    if (marker_.empty()) return;
    Block b;
    b.indent = marker_indent_;
    b.marker = std::move(marker_);
    marker_.clear();
    put(std::move(b));
}

// An item that begins with a quote has its marker before the quote's
// first paragraph.
void Layout::open_quote() {
    separate();
    levels_.push_back(Level::kQuote);
}

void Layout::close_quote() {
    levels_.pop_back();
    need_blank_ = true;
}

void Layout::open_list(bool tight) {
    separate();
    levels_.push_back(tight ? Level::kTightList : Level::kList);
}

void Layout::close_list() {
    levels_.pop_back();
    need_blank_ = true;
}

// Items of a tight list follow each other closely, whatever their own
// content ended with.
void Layout::open_item(std::string marker) {
    flush_marker();
    if (!levels_.empty() && levels_.back() == Level::kTightList) need_blank_ = false;
    separate();
    marker_indent_ = indent();
    marker_ = std::move(marker);
    levels_.push_back(Level::kItem);
}

void Layout::close_item() {
    flush_marker();  // an item with nothing in it still shows its marker
    levels_.pop_back();
    need_blank_ = levels_.empty() || levels_.back() != Level::kTightList;
}

void Layout::open_definition() {
    levels_.push_back(Level::kDefinition);
}

void Layout::close_definition() {
    levels_.pop_back();
}

Block Layout::begin_paragraph(int line) {
    separate();
    Block b;
    // Most paragraphs hold a few inlines; one paragraph is made at a time.
    b.content.reserve(kInlinesAtFirst);
    b.line = line;
    b.indent = indent();
    if (!marker_.empty()) {
        b.indent = marker_indent_;
        b.marker = std::move(marker_);
        marker_.clear();
    }
    return b;
}

namespace {

// Bold, and without the spaces sources pad a heading with.
void style_heading(Block& b) {
    for (Inline& i : b.content) i.attributes |= kBold;
    trim_spaces(b);
}

}  // namespace

void Layout::end_paragraph(Block&& b, Role role) {
    if (role == Role::kHeading || role == Role::kTerm) style_heading(b);
    put(std::move(b));
    need_blank_ = role == Role::kParagraph || role == Role::kHeading;
}

void Layout::title_line(const TitleLine& row, Block&& b) {
    trim_spaces(b);
    if (b.content.empty()) return;
    for (Inline& i : b.content) i.attributes |= row.attributes;
    if (row.key == kTitleLines[0].key) title_ = line_text(b);
    if (titled_) need_blank_ = false;  // the title lines stand together
    Block line = begin_paragraph(b.line);
    line.content = std::move(b.content);
    end_paragraph(std::move(line), Role::kPlain);
    titled_ = true;
    need_blank_ = true;
}

bool Layout::repeats_title(const Block& heading) {
    if (std::exchange(heading_met_, true) || title_.empty() || !heading.marker.empty())
        return false;
    // As style_heading trims it: spaces and breaks at either edge.
    std::string text = line_text(heading);
    size_t first = text.find_first_not_of(' ');
    return first != std::string::npos &&
           text.compare(first, text.find_last_not_of(' ') + 1 - first, title_) == 0;
}

void Layout::begin_lines() {
    separate();
    flush_marker();
}

void Layout::line(std::string_view text, bool code, int line) {
    Block b;
    b.line = line;
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    if (text.empty()) {
        b.kind = BlockKind::kBlankLine;
    } else {
        b.indent = std::min(indent() + (code ? 1 : 0), kMaxIndent);
        add_text(b, text, 0, line);
    }
    put(std::move(b));
}

// Code and markup stand apart even in a tight list: they are not the
// item's plain text.
void Layout::end_lines() {
    need_blank_ = true;
}

void Layout::rule(int line) {
    separate();
    flush_marker();
    Block b;
    b.kind = BlockKind::kRule;
    b.line = line;
    put(std::move(b));
    need_blank_ = true;
}

// A page break ends the text before it; an empty line there would only
// open the next page.
void Layout::page_break(int line) {
    need_blank_ = false;
    flush_marker();
    Block b;
    b.kind = BlockKind::kPageBreak;
    b.line = line;
    put(std::move(b));
}

void Layout::table(std::vector<Block>&& blocks) {
    if (blocks.empty()) return;
    separate();
    flush_marker();
    for (Block& b : blocks) put(std::move(b));
    need_blank_ = true;
}

}  // namespace frontend
