#include "markdown_reader.h"

#include <md4c.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "characters.h"
#include "source_pieces.h"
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
    MarkdownReader(DocumentSink& sink, int first_line, MarkdownDialect dialect)
        : sink_(sink), line_(first_line), dialect_(dialect) {}

    // One piece of a stretch between form feeds after the other, with what
    // the last piece left open going on: the lists and quotes md4c closed at
    // its end were closed by what begins the next one; a paragraph the piece
    // ended inside goes on in the next.
    void parse(std::string_view source, int first_line, GoesOn goes_on) {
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
        int last_line =
            first_line_ + static_cast<int>(std::count(source.begin(), source.end(), '\n'));
        if (!source.empty() && source.back() == '\n') --last_line;
        if (held_->kind == BlockKind::kParagraph && line_ == last_line) {
            held_->continues = true;
            join_ = goes_on;
        }
        sink_.add(std::move(*held_));
        held_.reset();
    }

  private:
    // ---- positions ------------------------------------------------------

    // Callbacks come in source order, so the line is counted on from the
    // last one; text that is not in the source (an entity's) keeps it.
    int line_of(const char* p) {
        const char* begin = source_.data();
        if (p < begin + counted_ || p > begin + source_.size()) return line_;
        counted_lines_ += static_cast<int>(std::count(begin + counted_, p, '\n'));
        counted_ = static_cast<size_t>(p - begin);
        line_ = first_line_ + counted_lines_;
        return line_;
    }

    // Every block goes through here; a piece that goes on holds back its
    // last one, which may be a paragraph the next piece goes on with.
    void emit(Block&& b) {
        any_block_ = true;
        if (!hold_) {
            sink_.add(std::move(b));
            return;
        }
        if (held_) sink_.add(std::move(*held_));
        held_ = std::move(b);
    }

    // What a piece begins with, when it is not the rest of the paragraph
    // the last one ended inside, ends that paragraph.
    void end_join() {
        if (join_ == GoesOn::kNo) return;
        join_ = GoesOn::kNo;
        emit(Block{});
    }

    // ---- blocks -----------------------------------------------------------

    int base_indent() const {
        return quotes_ + (lists_.empty() ? 0 : static_cast<int>(lists_.size()) - 1);
    }

    void separate() {
        if (join_ != GoesOn::kNo) {
            need_blank_ = false;
            return;
        }
        if (need_blank_ && any_block_) push(BlockKind::kBlankLine);
        need_blank_ = false;
    }

    void push(BlockKind kind) {
        Block b;
        b.kind = kind;
        b.line = line_;
        emit(std::move(b));
    }

    // A paragraph opens at its first text: tight list items have no
    // paragraph block of their own.
    void open_paragraph() {
        if (open_) return;
        // Text after the piece's first line: the cut fell at the paragraph's end.
        if (line_ != first_line_) end_join();
        separate();
        current_ = Block{};
        current_.line = line_;
        open_ = true;
        if (join_ != GoesOn::kNo) {
            // The rest of the paragraph the last piece ended inside; md4c
            // took the space or line end at the cut as the paragraph's end.
            if (join_ == GoesOn::kLineEnd)
                add_break(current_, InlineKind::kSoftBreak, attributes(), line_);
            if (join_ == GoesOn::kSpace) add_text(current_, " ", attributes(), line_);
            join_ = GoesOn::kNo;
            return;
        }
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
    }

    void end_paragraph() {
        if (!open_) return;
        emit(std::move(current_));
        current_ = Block{};
        open_ = false;
    }

    bool tight() const { return !lists_.empty() && lists_.back().tight; }

    int enter_block(MD_BLOCKTYPE t, void* detail) {
        end_paragraph();
        if (t != MD_BLOCK_DOC && t != MD_BLOCK_P) end_join();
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
    int first_line_ = 1;     // the line source_ begins on
    size_t counted_ = 0;     // source bytes whose line ends are in line_
    int counted_lines_ = 0;  // the line ends in them
    bool hold_ = false;      // the piece goes on in the next
    std::optional<Block> held_;
    GoesOn join_ = GoesOn::kNo;  // how the next paragraph goes on with the last piece's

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

// Where a piece of Markdown may begin so that md4c reads each piece as it
// would read the whole: a line at the left margin after a blank line,
// outside front matter, fenced code and the HTML blocks a blank line does
// not end, and no list item (an item after a blank line belongs to the list
// before it, which it makes loose). A cut may still change what depends on
// other blocks: a link reference definition in one piece does not serve a
// link in another.
class MarkdownStarts final : public BlockStarts {
  public:
    bool may_begin_with(std::string_view line) override {
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
        // Front matter is taken before md4c or form feeds see anything, a
        // line at each LF.
        if (open_ == Open::kFrontMatter || (first_ && line == "---")) return take_line(line);
        // A CR alone ends a line for md4c too; a form feed begins a document
        // of its own, with nothing open.
        size_t end = line.find_first_of("\r\f");
        bool begins = take_line(line.substr(0, end));
        while (end != std::string_view::npos) {
            if (line[end] == '\f') {
                open_ = Open::kNone;
                blank_ = true;
                text_ = false;
            }
            line.remove_prefix(end + 1);
            end = line.find_first_of("\r\f");
            take_line(line.substr(0, end));
        }
        return begins;
    }

  private:
    bool take_line(std::string_view line) {
        bool first = first_;
        first_ = false;
        bool after_blank = blank_;
        bool after_text = text_;
        blank_ = line.find_first_not_of(" \t") == std::string_view::npos;
        text_ = false;
        if (first && line == "---") {
            open_ = Open::kFrontMatter;
            return false;
        }
        if (open_ != Open::kNone) {
            if (closes(line)) open_ = Open::kNone;
            return false;
        }
        bool begins = after_blank && !blank_ && at_margin(line);
        open_block(line, after_text);
        text_ = !blank_ && open_ == Open::kNone;
        return begins;
    }

    static bool at_margin(std::string_view l) {
        char c = l[0];
        if (c == ' ' || c == '\t' || c == '\f') return false;
        auto gap = [&](size_t at) { return at >= l.size() || l[at] == ' ' || l[at] == '\t'; };
        if ((c == '-' || c == '+' || c == '*') && gap(1)) return false;
        size_t digits = l.find_first_not_of("0123456789");
        if (digits > 0 && digits != std::string_view::npos &&
            (l[digits] == '.' || l[digits] == ')') && gap(digits + 1))
            return false;
        return true;
    }

    static std::string lower(std::string_view l) {
        std::string s(l);
        for (char& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        return s;
    }

    bool closes(std::string_view l) const {
        switch (open_) {
            case Open::kFrontMatter:
                return l == "---" || l == "...";
            case Open::kFence: {
                size_t at = l.find_first_not_of(' ');
                if (at == std::string_view::npos || at > 3) return false;
                std::string_view rest = l.substr(at);
                size_t run = rest.find_first_not_of(closing_[0]);
                if (run == std::string_view::npos) run = rest.size();
                return run >= closing_.size() &&
                       rest.find_first_not_of(" \t", run) == std::string_view::npos;
            }
            case Open::kRawHtml: {
                std::string low = lower(l);
                for (const char* end : {"</script>", "</pre>", "</style>"})
                    if (low.find(end) != std::string::npos) return true;
                return false;
            }
            case Open::kHtml:
                return l.find(closing_) != std::string_view::npos;
            case Open::kHtmlToBlank:
                return l.find_first_not_of(" \t") == std::string_view::npos;
            case Open::kNone:
                break;
        }
        return true;
    }

    // An HTML tag name (a letter, then letters, digits and dashes) at `at`:
    // its end, or npos.
    static size_t tag_name_end(std::string_view s, size_t at) {
        if (at >= s.size() || !std::isalpha(static_cast<unsigned char>(s[at])))
            return std::string_view::npos;
        while (at < s.size() && (std::isalnum(static_cast<unsigned char>(s[at])) || s[at] == '-'))
            ++at;
        return at;
    }

    // A whole open or closing tag and nothing after it but spaces: an HTML
    // block that a blank line ends, where it does not interrupt a paragraph.
    static bool lone_tag(std::string_view s) {
        size_t at = 1;
        bool closing = s.size() > 1 && s[1] == '/';
        if (closing) ++at;
        at = tag_name_end(s, at);
        if (at == std::string_view::npos) return false;
        auto space = [&] {
            size_t from = at;
            while (at < s.size() && (s[at] == ' ' || s[at] == '\t')) ++at;
            return at > from;
        };
        while (!closing) {
            bool spaced = space();
            if (at >= s.size() || s[at] == '>' || s[at] == '/') break;
            if (!spaced) return false;
            auto name_char = [&](char c) {
                return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == ':' ||
                       c == '.' || c == '-';
            };
            if (!std::isalpha(static_cast<unsigned char>(s[at])) && s[at] != '_' && s[at] != ':')
                return false;
            while (at < s.size() && name_char(s[at])) ++at;
            size_t before = at;
            space();
            if (at >= s.size() || s[at] != '=') {
                at = before;
                continue;
            }
            ++at;
            space();
            if (at >= s.size()) return false;
            if (s[at] == '"' || s[at] == '\'') {
                size_t close = s.find(s[at], at + 1);
                if (close == std::string_view::npos) return false;
                at = close + 1;
            } else {
                size_t from = at;
                while (at < s.size() &&
                       std::string_view(" \t\"'=<>`").find(s[at]) == std::string_view::npos)
                    ++at;
                if (at == from) return false;
            }
        }
        if (closing) space();
        if (!closing && at < s.size() && s[at] == '/') ++at;
        if (at >= s.size() || s[at] != '>') return false;
        return s.find_first_not_of(" \t", at + 1) == std::string_view::npos;
    }

    // A fence, or an HTML block, opened by this line; after_text: the line
    // before was a paragraph's, which some HTML blocks cannot interrupt.
    void open_block(std::string_view l, bool after_text) {
        size_t at = l.find_first_not_of(' ');
        if (at == std::string_view::npos || at > 3) return;
        std::string_view rest = l.substr(at);
        char c = rest[0];
        if (c == '`' || c == '~') {
            size_t run = rest.find_first_not_of(c);
            if (run == std::string_view::npos) run = rest.size();
            if (run < 3 || (c == '`' && rest.find('`', run) != std::string_view::npos)) return;
            closing_.assign(run, c);
            open_ = Open::kFence;
            return;
        }
        if (c != '<') return;
        std::string low = lower(rest);
        auto tag_ends = [&](size_t end) {
            return end == low.size() || low[end] == ' ' || low[end] == '\t' || low[end] == '>' ||
                   low.compare(end, 2, "/>") == 0;
        };
        // md4c takes the name alone, whatever follows it, and knows no
        // textarea among them.
        for (const char* raw : {"<script", "<pre", "<style"}) {
            if (low.compare(0, std::strlen(raw), raw) != 0) continue;
            open_ = Open::kRawHtml;
            if (closes(l)) open_ = Open::kNone;
            return;
        }
        struct Opening {
            std::string_view start, end;
        };
        static constexpr Opening kOpenings[] = {
            {"<!--", "-->"}, {"<?", "?>"}, {"<![CDATA[", "]]>"}};
        for (const Opening& o : kOpenings) {
            if (rest.substr(0, o.start.size()) != o.start) continue;
            // Ended on its own line, it leaves nothing open.
            if (rest.find(o.end, o.start.size()) != std::string_view::npos) return;
            closing_ = o.end;
            open_ = Open::kHtml;
            return;
        }
        // md4c wants a capital after "<!".
        if (rest.size() > 2 && rest[1] == '!' && rest[2] >= 'A' && rest[2] <= 'Z') {
            if (low.find('>') == std::string::npos) {
                closing_ = ">";
                open_ = Open::kHtml;
            }
            return;
        }
        size_t name = low.size() > 1 && low[1] == '/' ? 2 : 1;
        size_t end = tag_name_end(low, name);
        if (end == std::string::npos) return;
        static constexpr std::string_view kBlockTags =
            " address article aside base basefont blockquote body caption center col colgroup dd "
            "details dialog dir div dl dt fieldset figcaption figure footer form frame frameset h1 "
            "h2 h3 h4 h5 h6 head header hr html iframe legend li link main menu menuitem nav "
            "noframes ol optgroup option p param search section source summary table tbody td "
            "tfoot th thead title tr track ul ";
        std::string tag = " " + low.substr(name, end - name) + " ";
        if ((kBlockTags.find(tag) != std::string_view::npos && tag_ends(end)) ||
            (!after_text && lone_tag(rest)))
            open_ = Open::kHtmlToBlank;
    }

    enum class Open : uint8_t { kNone, kFrontMatter, kFence, kRawHtml, kHtml, kHtmlToBlank };

    bool first_ = true;
    bool blank_ = false;
    bool text_ = false;  // the last line was a paragraph's, as far as is told
    Open open_ = Open::kNone;
    std::string closing_;  // the fence or the HTML end that ends the block open now
};

}  // namespace

bool read_markdown(SourceBytes& in, DocumentSink& sink, PieceBounds bounds,
                   MarkdownDialect dialect) {
    MarkdownStarts starts;
    PieceReader pieces(in, bounds, starts);
    SourcePiece piece;
    bool more = pieces.next(piece);
    std::string_view text = more ? piece.text : std::string_view();
    SourceDocument head;
    int line = 1 + take_front_matter(text, head);
    sink.begin(head);
    // A form feed ends a page wherever it stands: each stretch between two
    // is a document of its own.
    std::optional<MarkdownReader> reader(std::in_place, sink, line, dialect);
    while (more) {
        for (;;) {
            size_t ff = text.find('\f');
            std::string_view part = text.substr(0, ff);
            reader->parse(part, line, ff == std::string_view::npos ? piece.goes_on : GoesOn::kNo);
            if (ff == std::string_view::npos) break;
            for (char c : part) line += c == '\n' ? 1 : 0;
            Block page;
            page.kind = BlockKind::kPageBreak;
            page.line = line;
            sink.add(std::move(page));
            reader.emplace(sink, line, dialect);
            text.remove_prefix(ff + 1);
        }
        if (!sink.wants_more()) break;
        more = pieces.next(piece);
        text = piece.text;
        line = piece.first_line;
    }
    return !pieces.failed();
}

void read_markdown(std::string_view bytes, DocumentSink& sink, MarkdownDialect dialect) {
    BytesInMemory in(bytes);
    read_markdown(in, sink, kWholeSource, dialect);
}

SourceDocument read_markdown(std::string_view bytes, MarkdownDialect dialect) {
    DocumentCollector c;
    read_markdown(bytes, c, dialect);
    return std::move(c.document);
}

}  // namespace frontend
