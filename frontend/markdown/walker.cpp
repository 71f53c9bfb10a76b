#include <algorithm>

#include "markdown/front_matter.h"
#include "markdown/walker.h"

namespace frontend::markdown {

namespace {

constexpr std::string_view kPageBreakComment = "<!-- pagebreak -->";

}  // namespace

// One piece of a stretch between form feeds after the other, with what
// the last piece left open going on: the lists and quotes md4c closed at
// its end were closed by what begins the next one; a paragraph the piece
// ended inside goes on in the next.
void MarkdownReader::parse(std::string_view source, int first_line, GoesOn goes_on) {
    source_ = source;
    first_line_ = first_line;
    counted_ = 0;
    counted_lines_ = 0;
    hold_ = goes_on != GoesOn::kNo;
    MD_PARSER p{};
    p.abi_version = 0;
    p.flags = dialect_ == MarkdownDialect::kGitHub ? MD_DIALECT_GITHUB : MD_DIALECT_COMMONMARK;
    p.enter_block = [](MD_BLOCKTYPE t, void* detail, void* u) {
        return static_cast<MarkdownReader*>(u)->enter_block(t, detail);
    };
    p.leave_block = [](MD_BLOCKTYPE t, void*, void* u) {
        return static_cast<MarkdownReader*>(u)->leave_block(t);
    };
    p.enter_span = [](MD_SPANTYPE t, void* detail, void* u) {
        return static_cast<MarkdownReader*>(u)->enter_span(t, detail);
    };
    p.leave_span = [](MD_SPANTYPE t, void*, void* u) {
        return static_cast<MarkdownReader*>(u)->leave_span(t);
    };
    p.text = [](MD_TEXTTYPE t, const MD_CHAR* text, MD_SIZE size, void* u) {
        return static_cast<MarkdownReader*>(u)->text(t, std::string_view(text, size));
    };
    md_parse(source_.data(), static_cast<MD_SIZE>(source_.size()), &p, this);
    end_paragraph();
    if (!held_) return;
    // Only a paragraph with text on the piece's last line goes on: a
    // cut at a line end after a block's end cuts nothing.
    int last_line = first_line_ + line_ends_in(source);
    if (!source.empty() && source.back() == '\n') --last_line;
    if (held_->kind == BlockKind::kParagraph && line_ == last_line) {
        held_->continues = true;
        join_ = goes_on;
    }
    sink_.add(std::move(*held_));
    held_.reset();
}

void MarkdownReader::title_lines(const TitleTexts& lines) {
    for (size_t i = 0; i < lines.size(); ++i) {
        Block b;
        add_text(b, lines[i]);
        layout_.title_line(kTitleLines[i], std::move(b));
    }
}

// ---- positions ------------------------------------------------------

// Callbacks come in source order, so the line is counted on from the
// last one; text that is not in the source (an entity's) keeps it.
int MarkdownReader::line_of(const char* p) {
    const char* begin = source_.data();
    if (p < begin + counted_ || p > begin + source_.size()) return line_;
    counted_lines_ +=
        line_ends_in(std::string_view(begin + counted_, static_cast<size_t>(p - begin) - counted_));
    counted_ = static_cast<size_t>(p - begin);
    line_ = first_line_ + counted_lines_;
    return line_;
}

// Every block goes through here; a piece that goes on holds back its
// last one, which may be a paragraph the next piece goes on with.
void MarkdownReader::emit(Block&& b) {
    if (!hold_) {
        sink_.add(std::move(b));
        return;
    }
    if (held_) sink_.add(std::move(*held_));
    held_ = std::move(b);
}

// What a piece begins with, when it is not the rest of the paragraph
// the last one ended inside, ends that paragraph.
void MarkdownReader::end_join() {
    if (join_ == GoesOn::kNo) return;
    join_ = GoesOn::kNo;
    emit(Block{});
}

// ---- blocks -----------------------------------------------------------

// A paragraph opens at its first text: tight list items have no
// paragraph block of their own.
void MarkdownReader::open_paragraph() {
    if (open_) return;
    // Text after the piece's first line: the cut fell at the paragraph's end.
    if (line_ != first_line_) end_join();
    open_ = true;
    if (join_ != GoesOn::kNo) {
        // The rest of the paragraph the last piece ended inside; md4c
        // took the space or line end at the cut as the paragraph's end.
        layout_.go_on();
        current_ = Block{};
        current_.line = line_;
        if (join_ == GoesOn::kLineEnd)
            add_break(current_, InlineKind::kSoftBreak, attributes(), line_);
        if (join_ == GoesOn::kSpace) add_text(current_, " ", attributes(), line_);
        join_ = GoesOn::kNo;
        return;
    }
    current_ = layout_.begin_paragraph(line_);
    add_text(current_, task_, 0, line_);
    task_.clear();
}

void MarkdownReader::end_paragraph() {
    if (!open_) return;
    open_ = false;
    // The title stands above already.
    if (heading_ && layout_.repeats_title(current_)) {
        current_ = Block{};
        return;
    }
    Role role = heading_                  ? Role::kHeading
                : layout_.in_tight_item() ? Role::kPlain
                                          : Role::kParagraph;
    layout_.end_paragraph(std::move(current_), role);
    current_ = Block{};
}

int MarkdownReader::enter_block(MD_BLOCKTYPE t, void* detail) {
    end_paragraph();
    if (t != MD_BLOCK_DOC && t != MD_BLOCK_P) end_join();
    switch (t) {
        case MD_BLOCK_QUOTE:
            layout_.open_quote();
            break;
        case MD_BLOCK_UL: {
            auto* u = static_cast<MD_BLOCK_UL_DETAIL*>(detail);
            lists_.push_back({false, 1, '.'});
            layout_.open_list(u->is_tight != 0);
            break;
        }
        case MD_BLOCK_OL: {
            auto* o = static_cast<MD_BLOCK_OL_DETAIL*>(detail);
            lists_.push_back({true, o->start, o->mark_delimiter});
            layout_.open_list(o->is_tight != 0);
            break;
        }
        case MD_BLOCK_LI: {
            ListLevel& l = lists_.back();
            layout_.open_item(l.ordered ? std::to_string(l.next++) + l.delimiter : kBullet);
            auto* li = static_cast<MD_BLOCK_LI_DETAIL*>(detail);
            task_ = li->is_task ? std::string{'[', li->task_mark, ']', ' '} : "";
            break;
        }
        case MD_BLOCK_HR:
            layout_.rule(line_);
            break;
        case MD_BLOCK_H:
            heading_ = true;
            break;
        case MD_BLOCK_CODE:
            in_code_ = true;
            code_line_.clear();
            break;
        case MD_BLOCK_HTML:
            in_html_ = true;
            html_.clear();
            break;
        case MD_BLOCK_TABLE:
            table_.clear();
            break;
        case MD_BLOCK_THEAD:
            table_head_ = true;
            break;
        case MD_BLOCK_TBODY:
            table_head_ = false;
            break;
        case MD_BLOCK_TR:
            table_.push_back({{}, table_head_ ? kTableHeadShown : AttributeSet{0}});
            break;
        case MD_BLOCK_TH:
        case MD_BLOCK_TD:
            if (table_.empty()) table_.emplace_back();
            table_.back().cells.push_back({{}, table_.back().cells.size(), 1});
            in_cell_ = true;
            break;
        default:
            break;
    }
    return 0;
}

int MarkdownReader::leave_block(MD_BLOCKTYPE t) {
    switch (t) {
        case MD_BLOCK_QUOTE:
            end_paragraph();
            layout_.close_quote();
            break;
        case MD_BLOCK_UL:
        case MD_BLOCK_OL:
            end_paragraph();
            lists_.pop_back();
            layout_.close_list();
            break;
        case MD_BLOCK_LI:
            // A task item with nothing else in it still shows its box.
            if (!task_.empty()) open_paragraph();
            end_paragraph();
            layout_.close_item();
            break;
        case MD_BLOCK_P:
            end_paragraph();
            break;
        case MD_BLOCK_H:
            end_paragraph();
            heading_ = false;
            break;
        case MD_BLOCK_CODE:
            end_code();
            break;
        case MD_BLOCK_HTML:
            end_html();
            break;
        case MD_BLOCK_TH:
        case MD_BLOCK_TD:
            in_cell_ = false;
            break;
        case MD_BLOCK_TABLE:
            end_table();
            break;
        default:
            break;
    }
    return 0;
}

void MarkdownReader::end_table() {
    layout_.table(table_blocks(table_, layout_.tab_columns()));
    table_.clear();
}

void MarkdownReader::end_code() {
    if (!code_line_.empty()) code_lines_.push_back(code_line_);
    // Lines as they stand, one paragraph each; an empty one an empty line.
    layout_.begin_lines();
    for (const std::string& l : code_lines_) layout_.line(l, true, line_);
    layout_.end_lines();
    code_lines_.clear();
    code_line_.clear();
    in_code_ = false;
}

void MarkdownReader::end_html() {
    in_html_ = false;
    std::string html = trimmed(html_);
    if (html == kPageBreakComment) {
        // The page ends right after the text before it.
        layout_.page_break(line_);
        return;
    }
    // Comments show nothing; other markup is kept for the text in it.
    if (html.rfind("<!--", 0) == 0) return;
    sink_.note({"HTML block", html_line_});
    std::string text;
    bool in_tag = false;
    for (char c : html) {
        if (c == '<') in_tag = true;
        if (!in_tag) text += c;
        if (c == '>') in_tag = false;
    }
    layout_.begin_lines();
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = trimmed(std::string_view(text).substr(start, end - start));
        if (!line.empty()) layout_.line(line, false, html_line_);
        start = end + 1;
    }
    layout_.end_lines();
}

}  // namespace frontend::markdown
