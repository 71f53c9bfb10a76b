#include "markdown_reader.h"

#include <md4c.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "characters.h"
#include "table_layout.h"

namespace frontend {

namespace {

constexpr std::string_view kPageBreakComment = "<!-- pagebreak -->";
constexpr const char* kBullet = "*";

// The few named entities plain prose uses; any other stays as written.
struct NamedEntity {
    std::string_view name;
    char32_t c;
};
constexpr NamedEntity kNamedEntities[] = {
    {"&amp;", '&'},      {"&lt;", '<'},       {"&gt;", '>'},        {"&quot;", '"'},
    {"&apos;", '\''},    {"&nbsp;", 0xA0},    {"&copy;", 0xA9},     {"&reg;", 0xAE},
    {"&mdash;", 0x2014}, {"&ndash;", 0x2013}, {"&hellip;", 0x2026}, {"&euro;", 0x20AC},
};

std::string decode_entity(std::string_view e) {
    std::string out;
    if (e.size() > 3 && e[1] == '#') {
        bool hex = e[2] == 'x' || e[2] == 'X';
        std::string digits(e.substr(hex ? 3 : 2, e.size() - (hex ? 4 : 3)));
        char* end = nullptr;
        unsigned long v = strtoul(digits.c_str(), &end, hex ? 16 : 10);
        // CommonMark reads the invalid ones as the replacement character.
        if (v == 0 || v > 0x10FFFF || (v >= 0xD800 && v < 0xE000)) v = 0xFFFD;
        append_utf8(static_cast<char32_t>(v), out);
        return out;
    }
    for (const NamedEntity& n : kNamedEntities) {
        if (n.name == e) {
            append_utf8(n.c, out);
            return out;
        }
    }
    return std::string(e);
}

std::string trimmed(std::string_view s) {
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string_view::npos) return "";
    size_t e = s.find_last_not_of(" \t\r\n");
    return std::string(s.substr(b, e - b + 1));
}

struct ListLevel {
    bool ordered = false;
    bool tight = false;
    unsigned next = 1;
    char delimiter = '.';
};

class MarkdownReader {
  public:
    MarkdownReader(DocumentSink& sink, std::string_view source, int first_line,
                   MarkdownDialect dialect)
        : sink_(sink), source_(source), line_(first_line), dialect_(dialect) {}

    void parse() {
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
    }

  private:
    // ---- positions ------------------------------------------------------

    // Callbacks come in source order, so the line is counted on from the
    // last one; text that is not in the source (an entity's) keeps it.
    int line_of(const char* p) {
        const char* begin = source_.data();
        if (p < begin + counted_ || p > begin + source_.size()) return line_;
        line_ += static_cast<int>(std::count(begin + counted_, p, '\n'));
        counted_ = static_cast<size_t>(p - begin);
        return line_;
    }

    // ---- blocks -----------------------------------------------------------

    int base_indent() const {
        return quotes_ + (lists_.empty() ? 0 : static_cast<int>(lists_.size()) - 1);
    }

    void separate() {
        if (need_blank_ && any_block_) push(BlockKind::kBlankLine);
        need_blank_ = false;
    }

    void push(BlockKind kind) {
        Block b;
        b.kind = kind;
        b.line = line_;
        sink_.add(std::move(b));
        any_block_ = true;
    }

    // A paragraph opens at its first text: tight list items have no
    // paragraph block of their own.
    void open_paragraph() {
        if (open_) return;
        separate();
        current_ = Block{};
        current_.line = line_;
        if (in_item_ && !item_marked_) {
            ListLevel& l = lists_.back();
            current_.indent = base_indent();
            current_.marker = l.ordered ? std::to_string(l.next++) + l.delimiter : kBullet;
            item_marked_ = true;
            add_text(current_, task_, 0, line_);
            task_.clear();
        } else {
            current_.indent = base_indent() + (in_item_ ? 1 : 0) + (in_code_ ? 1 : 0);
        }
        open_ = true;
    }

    void end_paragraph() {
        if (!open_) return;
        sink_.add(std::move(current_));
        any_block_ = true;
        current_ = Block{};
        open_ = false;
    }

    bool tight() const { return !lists_.empty() && lists_.back().tight; }

    int enter_block(MD_BLOCKTYPE t, void* detail) {
        end_paragraph();
        switch (t) {
            case MD_BLOCK_QUOTE:
                separate();
                ++quotes_;
                break;
            case MD_BLOCK_UL: {
                separate();
                auto* u = static_cast<MD_BLOCK_UL_DETAIL*>(detail);
                lists_.push_back({false, u->is_tight != 0, 1, '.'});
                break;
            }
            case MD_BLOCK_OL: {
                separate();
                auto* o = static_cast<MD_BLOCK_OL_DETAIL*>(detail);
                lists_.push_back({true, o->is_tight != 0, o->start, o->mark_delimiter});
                break;
            }
            case MD_BLOCK_LI: {
                if (!tight()) separate();
                need_blank_ = false;
                in_item_ = true;
                item_marked_ = false;
                auto* li = static_cast<MD_BLOCK_LI_DETAIL*>(detail);
                task_ = li->is_task ? std::string{'[', li->task_mark, ']', ' '} : "";
                break;
            }
            case MD_BLOCK_HR:
                separate();
                push(BlockKind::kRule);
                need_blank_ = true;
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
                // An item that begins with a table has its marker on a line
                // of its own: the rows take the whole line.
                if (in_item_ && !item_marked_) {
                    open_paragraph();
                    end_paragraph();
                }
                separate();
                table_.clear();
                break;
            case MD_BLOCK_THEAD:
                table_head_ = true;
                break;
            case MD_BLOCK_TBODY:
                table_head_ = false;
                break;
            case MD_BLOCK_TR:
                table_.push_back({{}, table_head_ ? kBold : AttributeSet{0}});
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

    int leave_block(MD_BLOCKTYPE t) {
        switch (t) {
            case MD_BLOCK_QUOTE:
                end_paragraph();
                --quotes_;
                need_blank_ = true;
                break;
            case MD_BLOCK_UL:
            case MD_BLOCK_OL:
                end_paragraph();
                lists_.pop_back();
                need_blank_ = true;
                in_item_ = !lists_.empty();
                item_marked_ = true;
                break;
            case MD_BLOCK_LI:
                // An item with nothing in it still shows its marker.
                if (!item_marked_) open_paragraph();
                end_paragraph();
                need_blank_ = !tight();
                break;
            case MD_BLOCK_P:
                end_paragraph();
                need_blank_ = !(in_item_ && tight());
                break;
            case MD_BLOCK_H:
                trim_spaces(current_);  // an entity may give a space at its edge
                end_paragraph();
                heading_ = false;
                need_blank_ = true;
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

    // The document keeps the start's tab stops, none, and has them again
    // after the table.
    void end_table() {
        for (Block& b : table_blocks(table_, {})) sink_.add(std::move(b));
        any_block_ = any_block_ || !table_.empty();
        table_.clear();
        need_blank_ = true;
    }

    void end_code() {
        if (!code_line_.empty()) code_lines_.push_back(code_line_);
        // Lines as they stand, one paragraph each; an empty one an empty line.
        for (const std::string& l : code_lines_) {
            if (l.empty()) {
                separate();
                push(BlockKind::kBlankLine);
                continue;
            }
            open_paragraph();
            add_text(current_, l, 0, line_);
            end_paragraph();
        }
        code_lines_.clear();
        code_line_.clear();
        in_code_ = false;
        need_blank_ = !(in_item_ && tight());
    }

    void end_html() {
        in_html_ = false;
        std::string html = trimmed(html_);
        if (html == kPageBreakComment) {
            // The page ends right after the text before it.
            need_blank_ = false;
            push(BlockKind::kPageBreak);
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
        size_t start = 0;
        while (start <= text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            std::string line = trimmed(std::string_view(text).substr(start, end - start));
            if (!line.empty()) {
                open_paragraph();
                add_text(current_, line, 0, html_line_);
                end_paragraph();
            }
            start = end + 1;
        }
        need_blank_ = true;
    }

    // ---- spans ------------------------------------------------------------

    AttributeSet attributes() const {
        AttributeSet a = 0;
        if (emphasis_ > 0) a |= kUnderline;
        if (strong_ > 0 || heading_) a |= kBold;
        return a;
    }

    int enter_span(MD_SPANTYPE t, void* detail) {
        switch (t) {
            case MD_SPAN_EM:
                ++emphasis_;
                break;
            case MD_SPAN_STRONG:
                ++strong_;
                break;
            case MD_SPAN_DEL:
                // The format has no struck-out attribute: the text stays, said
                // once at its first text, whose line is then known.
                strike_unsaid_ = true;
                break;
            case MD_SPAN_A: {
                auto* a = static_cast<MD_SPAN_A_DETAIL*>(detail);
                links_.push_back({std::string(a->href.text, a->href.size), ""});
                break;
            }
            default:
                break;
        }
        return 0;
    }

    int leave_span(MD_SPANTYPE t) {
        switch (t) {
            case MD_SPAN_EM:
                --emphasis_;
                break;
            case MD_SPAN_STRONG:
                --strong_;
                break;
            case MD_SPAN_DEL:
                strike_unsaid_ = false;  // nothing in it was struck out
                break;
            case MD_SPAN_A: {
                Link l = links_.back();
                links_.pop_back();
                // An autolink's text is its target already, or the target
                // but the scheme md4c adds to a bare www. or e-mail address.
                if (!l.target.empty() && l.target != l.text && l.target != "mailto:" + l.text &&
                    l.target != "http://" + l.text) {
                    add_text(text_block(), " (" + l.target + ")", attributes(), line_);
                }
                break;
            }
            default:
                break;
        }
        return 0;
    }

    // ---- text -------------------------------------------------------------

    // Where inline content goes: the table cell it is in, or the paragraph.
    Block& text_block() {
        if (in_cell_) return table_.back().cells.back().text;
        open_paragraph();
        return current_;
    }

    void add(std::string_view s) {
        add_text(text_block(), s, attributes(), line_);
        for (Link& l : links_) l.text += s;  // empty outside links
    }

    // A cell's "\|" is its text's '|', in code too, where md4c keeps the
    // backslash.
    void add_cell_code(std::string_view s) {
        for (size_t at = s.find("\\|"); at != std::string_view::npos; at = s.find("\\|")) {
            add(s.substr(0, at));
            s.remove_prefix(at + 1);
        }
        add(s);
    }

    int text(MD_TEXTTYPE t, std::string_view s) {
        line_of(s.data());
        if (strike_unsaid_) sink_.note({"struck-out text", line_});
        strike_unsaid_ = false;
        if (in_code_) {
            for (size_t nl = s.find('\n'); nl != std::string_view::npos; nl = s.find('\n')) {
                code_line_.append(s.data(), nl);
                code_lines_.push_back(std::move(code_line_));
                code_line_.clear();
                s.remove_prefix(nl + 1);
            }
            code_line_ += s;
            return 0;
        }
        if (in_html_) {
            if (html_.empty()) html_line_ = line_;
            html_ += s;
            return 0;
        }
        switch (t) {
            case MD_TEXT_CODE:
                if (in_cell_) {
                    add_cell_code(s);
                    break;
                }
                add(s);
                break;
            case MD_TEXT_NORMAL:
            case MD_TEXT_LATEXMATH:
                add(s);
                break;
            case MD_TEXT_NULLCHAR:
                add("\xEF\xBF\xBD");
                break;
            case MD_TEXT_ENTITY:
                add(decode_entity(s));
                break;
            case MD_TEXT_SOFTBR:
                add_break(text_block(), InlineKind::kSoftBreak, attributes(), line_);
                break;
            case MD_TEXT_BR:
                add_break(text_block(), InlineKind::kLineBreak, attributes(), line_);
                break;
            case MD_TEXT_HTML:
                // The tag itself shows nothing; the text around it stays.
                sink_.note({"inline HTML", line_});
                break;
        }
        return 0;
    }

    struct Link {
        std::string target;
        std::string text;
    };

    DocumentSink& sink_;
    std::string_view source_;
    int line_;
    MarkdownDialect dialect_;
    size_t counted_ = 0;  // source bytes whose line ends are in line_

    Block current_;
    bool open_ = false;
    bool any_block_ = false;
    bool need_blank_ = false;
    int quotes_ = 0;
    std::vector<ListLevel> lists_;
    bool in_item_ = false;
    bool item_marked_ = false;
    std::string task_;  // "[x] " of a task item, until its first text
    bool heading_ = false;
    bool in_code_ = false;
    std::string code_line_;
    std::vector<std::string> code_lines_;
    bool in_html_ = false;
    std::string html_;
    int html_line_ = 0;
    int emphasis_ = 0;
    int strong_ = 0;
    std::vector<Link> links_;
    bool strike_unsaid_ = false;
    std::vector<TableRow> table_;
    bool table_head_ = false;
    bool in_cell_ = false;
};

// A value in front matter may be quoted; in double quotes a backslash keeps
// the quote or backslash after it.
std::string front_matter_value(std::string_view v) {
    std::string s = trimmed(v);
    if (s.size() < 2 || (s.front() != '"' && s.front() != '\'') || s.back() != s.front()) return s;
    std::string inner = s.substr(1, s.size() - 2);
    if (s.front() == '\'') return inner;
    std::string out;
    for (size_t i = 0; i < inner.size(); ++i) {
        if (inner[i] == '\\' && i + 1 < inner.size() &&
            (inner[i + 1] == '"' || inner[i + 1] == '\\'))
            ++i;
        out += inner[i];
    }
    return out;
}

// Takes a leading front-matter block off the text; returns the lines it took.
int take_front_matter(std::string_view& text, SourceDocument& d) {
    if (text.substr(0, 4) != "---\n" && text.substr(0, 5) != "---\r\n") return 0;
    size_t pos = text.find('\n') + 1;
    int lines = 1;
    std::string header, footer;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        ++lines;
        if (line == "---" || line == "...") {
            d.header = header;
            d.footer = footer;
            text.remove_prefix(std::min(end + 1, text.size()));
            return lines;
        }
        size_t colon = line.find(':');
        if (colon != std::string_view::npos) {
            std::string key = trimmed(line.substr(0, colon));
            if (key == "header") header = front_matter_value(line.substr(colon + 1));
            if (key == "footer") footer = front_matter_value(line.substr(colon + 1));
        }
        pos = end + 1;
    }
    return 0;  // never closed: not front matter
}

}  // namespace

void read_markdown(std::string_view bytes, DocumentSink& sink, MarkdownDialect dialect) {
    SourceDocument head;
    std::string storage;
    std::string_view text = as_utf8(bytes, storage);
    int line = 1 + take_front_matter(text, head);
    sink.begin(head);
    // A form feed ends a page wherever it stands: each stretch between two
    // is a document of its own.
    for (;;) {
        size_t ff = text.find('\f');
        std::string_view part = text.substr(0, ff);
        MarkdownReader(sink, part, line, dialect).parse();
        if (ff == std::string_view::npos) break;
        for (char c : part) line += c == '\n' ? 1 : 0;
        Block page;
        page.kind = BlockKind::kPageBreak;
        page.line = line;
        sink.add(std::move(page));
        text.remove_prefix(ff + 1);
    }
}

SourceDocument read_markdown(std::string_view bytes, MarkdownDialect dialect) {
    DocumentCollector c;
    read_markdown(bytes, c, dialect);
    return std::move(c.document);
}

}  // namespace frontend
