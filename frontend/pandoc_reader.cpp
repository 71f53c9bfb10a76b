#include "pandoc_reader.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <nlohmann/json.hpp>
#include <utility>

#include "table_layout.h"

namespace frontend {

namespace {

using Json = nlohmann::json;

// pandoc's own readers nest far less; the bound keeps a hostile document from
// exhausting the stack of this recursive walk.
constexpr int kMaxDepth = 256;
// Quotes and lists nested deeper than this keep this indent, so that their
// text keeps a usable width.
constexpr int kMaxIndent = 8;
// Spans beyond any real table, so that a hostile one cannot ask for billions
// of tabs.
constexpr int64_t kMaxSpan = 1000;
constexpr size_t kMaxTableColumns = 1000;
constexpr int kTabEvery = 8;

struct PendingNote {
    const Json* blocks;
    size_t top_block;
};

struct Walker {
    std::vector<Block>* out = nullptr;
    std::vector<PendingNote> notes;
    std::vector<ShownAsText> shown_as_text;
    std::vector<int> default_tabs;
    std::string error;
    size_t top_block = 0;
    int depth = 0;
    int indent = 0;
    // A list marker waits for the item's first paragraph.
    std::string pending_marker;
    int marker_indent = 0;
    // Blocks are set apart by an empty line where the last one asks for it,
    // the way the Markdown reader sets them apart, so that a document reads
    // the same whichever way it came.
    bool need_blank = false;
};

bool fail(Walker& w, std::string_view what) {
    if (w.error.empty()) w.error = what;
    return false;
}

// An element is {"t": tag, "c": content}; content is null when absent.
bool element(const Json& e, std::string_view& tag, const Json*& content) {
    if (!e.is_object()) return false;
    auto t = e.find("t");
    if (t == e.end() || !t->is_string()) return false;
    tag = t->get_ref<const std::string&>();
    auto c = e.find("c");
    content = c == e.end() ? nullptr : &*c;
    return true;
}

// Content shaped as an array of at least n items.
const Json* array_of(const Json* c, size_t n) {
    if (c == nullptr || !c->is_array() || c->size() < n) return nullptr;
    return c;
}

const std::string* string_at(const Json& a, size_t i) {
    if (!a.is_array() || a.size() <= i || !a[i].is_string()) return nullptr;
    return &a[i].get_ref<const std::string&>();
}

bool int_at(const Json& a, size_t i, int64_t& v) {
    if (!a.is_array() || a.size() <= i || !a[i].is_number_integer()) return false;
    v = a[i].get<int64_t>();
    return true;
}

// A name from the document, fit for a one-line message.
std::string shown(std::string_view name) {
    constexpr size_t kLongest = 40;
    std::string s;
    for (char c : name.substr(0, kLongest)) s += static_cast<unsigned char>(c) < 0x20 ? '?' : c;
    return name.size() > kLongest ? s + "..." : s;
}

void note_text_only(Walker& w, std::string_view tag) {
    std::string where =
        w.top_block == 0 ? " in the metadata" : " in block " + std::to_string(w.top_block);
    w.shown_as_text.push_back({std::string(tag) + where, 0});
}

// Inline text: line ends and tabs inside it are only white space.
void add_inline_text(Block& b, std::string_view text, AttributeSet a) {
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' || text[i] == '\r' || text[i] == '\t') {
            add_text(b, text.substr(start, i - start), a);
            add_text(b, " ", a);
            start = i + 1;
        }
    }
    add_text(b, text.substr(start), a);
}

void separate(Walker& w) {
    if (w.need_blank && !w.out->empty()) {
        Block b;
        b.kind = BlockKind::kBlankLine;
        w.out->push_back(std::move(b));
    }
    w.need_blank = false;
}

void flush_marker(Walker& w) {
    if (w.pending_marker.empty()) return;
    Block b;
    b.indent = w.marker_indent;
    b.marker = std::move(w.pending_marker);
    w.pending_marker.clear();
    w.out->push_back(std::move(b));
}

void set_marker(Walker& w, std::string marker) {
    flush_marker(w);
    w.pending_marker = std::move(marker);
    w.marker_indent = std::min(w.indent, kMaxIndent);
}

Block begin_paragraph(Walker& w) {
    separate(w);
    Block b;
    b.indent = std::min(w.indent, kMaxIndent);
    if (!w.pending_marker.empty()) {
        b.indent = w.marker_indent;
        b.marker = std::move(w.pending_marker);
        w.pending_marker.clear();
    }
    return b;
}

void push_block(Walker& w, BlockKind kind) {
    // A page break ends the text before it; an empty line there would only
    // open the next page.
    if (kind == BlockKind::kPageBreak) w.need_blank = false;
    separate(w);
    flush_marker(w);
    Block b;
    b.kind = kind;
    w.out->push_back(std::move(b));
}

bool walk_blocks(Walker& w, const Json& list);
bool walk_inlines(Walker& w, Block& into, const Json& list, AttributeSet a);

// Nesting guard for both walks.
struct Deeper {
    Walker& w;
    explicit Deeper(Walker& walker) : w(walker) { ++w.depth; }
    ~Deeper() { --w.depth; }
    bool too_deep() const { return w.depth > kMaxDepth; }
};

// Blocks flattened to one line of text: a table cell, a metadata value.
bool flatten_blocks(Walker& w, const Json& list, Block& into, AttributeSet a) {
    std::vector<Block> inner;
    std::vector<Block>* outer = std::exchange(w.out, &inner);
    std::string marker = std::exchange(w.pending_marker, {});
    int indent = std::exchange(w.indent, 0);
    bool need_blank = std::exchange(w.need_blank, false);
    bool ok = walk_blocks(w, list);
    flush_marker(w);
    w.out = outer;
    w.pending_marker = std::move(marker);
    w.indent = indent;
    w.need_blank = need_blank;
    if (!ok) return false;
    for (const Block& b : inner) {
        if (b.kind != BlockKind::kParagraph) continue;
        if (!into.content.empty()) add_text(into, " ", a);
        if (!b.marker.empty()) add_text(into, b.marker + " ", a);
        for (const Inline& i : b.content) {
            if (i.kind == InlineKind::kText) {
                add_text(into, i.text, i.attributes | a);
            } else {
                add_text(into, " ", i.attributes | a);
            }
        }
    }
    return true;
}

// ---- inline elements ----------------------------------------------------------

using InlineHandler = bool (*)(Walker& w, Block& b, const Json* c, AttributeSet a);

bool str(Walker& w, Block& b, const Json* c, AttributeSet a) {
    if (c == nullptr || !c->is_string()) return fail(w, "Str without its text");
    add_inline_text(b, c->get_ref<const std::string&>(), a);
    return true;
}

bool space(Walker&, Block& b, const Json*, AttributeSet a) {
    add_text(b, " ", a);
    return true;
}

bool soft_break(Walker&, Block& b, const Json*, AttributeSet a) {
    add_break(b, InlineKind::kSoftBreak, a);
    return true;
}

bool line_break(Walker&, Block& b, const Json*, AttributeSet a) {
    add_break(b, InlineKind::kLineBreak, a);
    return true;
}

bool styled(Walker& w, Block& b, const Json* c, AttributeSet a) {
    if (c == nullptr) return fail(w, "a styled run without its content");
    return walk_inlines(w, b, *c, a);
}

// [attributes, inlines]
bool span(Walker& w, Block& b, const Json* c, AttributeSet a) {
    const Json* s = array_of(c, 2);
    if (s == nullptr) return fail(w, "Span without its content");
    return walk_inlines(w, b, (*s)[1], a);
}

// [attributes, text]; also [math type, text].
bool second_text(Walker& w, Block& b, const Json* c, AttributeSet a) {
    const std::string* text = c == nullptr ? nullptr : string_at(*c, 1);
    if (text == nullptr) return fail(w, "Code or Math without its text");
    add_inline_text(b, *text, a);
    return true;
}

constexpr std::string_view kSpace = " \t\r\n";

bool html_comment(std::string_view html) {
    size_t start = html.find_first_not_of(kSpace);
    return start != std::string_view::npos && html.substr(start).rfind("<!--", 0) == 0;
}

// Markup as the Markdown reader shows it: HTML by the text between its tags,
// a comment not at all; markup of another kind as it stands.
std::string raw_text(std::string_view format, std::string_view text) {
    if (format != "html") return std::string(text);
    if (html_comment(text)) return {};
    std::string between;
    bool in_tag = false;
    for (char c : text) {
        if (c == '<') in_tag = true;
        if (!in_tag) between += c;
        if (c == '>') in_tag = false;
    }
    // Only the lines that hold text, each without the indent of the markup.
    std::string shown;
    size_t start = 0;
    while (start < between.size()) {
        size_t end = std::min(between.find('\n', start), between.size());
        std::string_view line = std::string_view(between).substr(start, end - start);
        size_t first = line.find_first_not_of(kSpace);
        if (first != std::string_view::npos) {
            line = line.substr(first, line.find_last_not_of(kSpace) - first + 1);
            if (!shown.empty()) shown += '\n';
            shown += line;
        }
        start = end + 1;
    }
    return shown;
}

// [format, text]
bool raw_inline(Walker& w, Block& b, const Json* c, AttributeSet a) {
    const std::string* format = c == nullptr ? nullptr : string_at(*c, 0);
    const std::string* text = c == nullptr ? nullptr : string_at(*c, 1);
    if (format == nullptr || text == nullptr) return fail(w, "RawInline without its text");
    if (*format == "html" && html_comment(*text)) return true;
    note_text_only(w, "RawInline");
    add_inline_text(b, raw_text(*format, *text), a);
    return true;
}

// [quote type, inlines]
bool quoted(Walker& w, Block& b, const Json* c, AttributeSet a) {
    const Json* q = array_of(c, 2);
    std::string_view type;
    const Json* unused = nullptr;
    if (q == nullptr || !element((*q)[0], type, unused)) return fail(w, "Quoted without its type");
    bool single = type == "SingleQuote";
    add_text(b, single ? "\u2018" : "\u201C", a);
    if (!walk_inlines(w, b, (*q)[1], a)) return false;
    add_text(b, single ? "\u2019" : "\u201D", a);
    return true;
}

// [citations, inlines]: the inlines are the citation as written.
bool cite(Walker& w, Block& b, const Json* c, AttributeSet a) {
    const Json* s = array_of(c, 2);
    if (s == nullptr) return fail(w, "Cite without its content");
    return walk_inlines(w, b, (*s)[1], a);
}

std::string text_since(const Block& b, size_t first, size_t offset) {
    std::string s;
    for (size_t i = first; i < b.content.size(); ++i) {
        if (b.content[i].kind == InlineKind::kText) {
            s += std::string_view(b.content[i].text).substr(i == first ? offset : 0);
        } else {
            s += ' ';
        }
    }
    return s;
}

// [attributes, inlines, [url, title]]
bool link(Walker& w, Block& b, const Json* c, AttributeSet a) {
    const Json* l = array_of(c, 3);
    const std::string* url = l == nullptr ? nullptr : string_at((*l)[2], 0);
    if (url == nullptr) return fail(w, "Link without its text and target");
    // The text may join the last run, so remember where it starts inside it.
    bool joins = !b.content.empty() && b.content.back().kind == InlineKind::kText;
    size_t first = joins ? b.content.size() - 1 : b.content.size();
    size_t offset = joins ? b.content.back().text.size() : 0;
    if (!walk_inlines(w, b, (*l)[1], a)) return false;
    std::string text = text_since(b, first, offset);
    // An autolink shows its target already.
    if (url->empty() || text == *url || "mailto:" + text == *url) return true;
    add_text(b, " (", a);
    add_inline_text(b, *url, a);
    add_text(b, ")", a);
    return true;
}

// [attributes, alternative text, target]
bool image(Walker& w, Block& b, const Json* c, AttributeSet a) {
    const Json* i = array_of(c, 3);
    if (i == nullptr) return fail(w, "Image without its alternative text");
    return walk_inlines(w, b, (*i)[1], a);
}

bool note(Walker& w, Block& b, const Json* c, AttributeSet a) {
    if (c == nullptr || !c->is_array()) return fail(w, "Note without its blocks");
    w.notes.push_back({c, w.top_block});
    add_text(b, "[" + std::to_string(w.notes.size()) + "]", a);
    return true;
}

struct InlineRow {
    std::string_view tag;
    InlineHandler handler;
    AttributeSet adds;
    bool text_only;  // the model has no form for it: counted
};

constexpr InlineRow kInlineTable[] = {
    //  tag            handler      adds          text only
    {"Str", str, 0, false},
    {"Space", space, 0, false},
    {"SoftBreak", soft_break, 0, false},
    {"LineBreak", line_break, 0, false},
    {"Emph", styled, kUnderline, false},
    {"Underline", styled, kUnderline, false},
    {"Strong", styled, kBold, false},
    {"Superscript", styled, kSuperscript, false},
    {"Subscript", styled, kSubscript, false},
    {"Strikeout", styled, 0, true},
    {"SmallCaps", styled, 0, true},
    {"Quoted", quoted, 0, false},
    {"Cite", cite, 0, true},
    {"Code", second_text, 0, false},
    {"Math", second_text, 0, true},
    {"RawInline", raw_inline, 0, false},  // counts itself: a comment is not shown at all
    {"Link", link, 0, false},
    {"Image", image, 0, false},
    {"Note", note, 0, false},
    {"Span", span, 0, false},
};

bool walk_inline(Walker& w, Block& b, const Json& e, AttributeSet a) {
    std::string_view tag;
    const Json* c = nullptr;
    if (!element(e, tag, c)) return fail(w, "an inline element without its tag");
    for (const InlineRow& row : kInlineTable) {
        if (row.tag != tag) continue;
        if (row.text_only) note_text_only(w, tag);
        return row.handler(w, b, c, a | row.adds);
    }
    return fail(w, "unknown inline element " + shown(tag));
}

bool walk_inlines(Walker& w, Block& into, const Json& list, AttributeSet a) {
    Deeper guard(w);
    if (guard.too_deep()) return fail(w, "elements nested too deeply");
    if (!list.is_array()) return fail(w, "inline content that is not a list");
    for (const Json& e : list) {
        if (!walk_inline(w, into, e, a)) return false;
    }
    return true;
}

// ---- block elements -----------------------------------------------------------

using BlockHandler = bool (*)(Walker& w, const Json* c);

bool inline_paragraph(Walker& w, const Json& inlines, AttributeSet a) {
    Block b = begin_paragraph(w);
    if (!walk_inlines(w, b, inlines, a)) return false;
    w.out->push_back(std::move(b));
    return true;
}

// Plain is what a tight list item holds: nothing sets it apart.
bool plain(Walker& w, const Json* c) {
    if (c == nullptr) return fail(w, "Plain without its content");
    return inline_paragraph(w, *c, 0);
}

bool para(Walker& w, const Json* c) {
    if (c == nullptr) return fail(w, "Para without its content");
    if (!inline_paragraph(w, *c, 0)) return false;
    w.need_blank = true;
    return true;
}

// [[inline]]: the lines of a verse or an address.
bool line_block(Walker& w, const Json* c) {
    if (c == nullptr || !c->is_array()) return fail(w, "LineBlock without its lines");
    Block b = begin_paragraph(w);
    for (size_t i = 0; i < c->size(); ++i) {
        if (i > 0) add_break(b, InlineKind::kLineBreak);
        if (!walk_inlines(w, b, (*c)[i], 0)) return false;
    }
    w.out->push_back(std::move(b));
    w.need_blank = true;
    return true;
}

// Each source line its own paragraph, so that every line keeps the indent.
void text_lines(Walker& w, std::string_view text, int indent) {
    separate(w);
    flush_marker(w);
    size_t start = 0;
    while (!text.empty() && start <= text.size()) {
        size_t end = std::min(text.find('\n', start), text.size());
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty()) {
            Block blank;
            blank.kind = BlockKind::kBlankLine;
            w.out->push_back(std::move(blank));
        } else {
            Block b;
            b.indent = std::min(indent, kMaxIndent);
            add_text(b, line);
            w.out->push_back(std::move(b));
        }
        start = end + 1;
    }
    w.need_blank = true;
}

// [attributes, text]
bool code_block(Walker& w, const Json* c) {
    const std::string* text = c == nullptr ? nullptr : string_at(*c, 1);
    if (text == nullptr) return fail(w, "CodeBlock without its text");
    text_lines(w, *text, w.indent + 1);
    return true;
}

bool page_break_markup(std::string_view format, std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
    if (format == "html") return text == "<!-- pagebreak -->";
    if (format == "latex" || format == "tex") {
        return text == "\\newpage" || text == "\\pagebreak" || text == "\\clearpage";
    }
    return false;
}

// [format, text]
bool raw_block(Walker& w, const Json* c) {
    const std::string* format = c == nullptr ? nullptr : string_at(*c, 0);
    const std::string* text = c == nullptr ? nullptr : string_at(*c, 1);
    if (format == nullptr || text == nullptr) return fail(w, "RawBlock without its text");
    if (page_break_markup(*format, *text)) {
        push_block(w, BlockKind::kPageBreak);
        return true;
    }
    if (*format == "html" && html_comment(*text)) return true;
    note_text_only(w, "RawBlock");
    text_lines(w, raw_text(*format, *text), w.indent);
    return true;
}

bool indented_blocks(Walker& w, const Json& blocks) {
    ++w.indent;
    bool ok = walk_blocks(w, blocks);
    --w.indent;
    return ok;
}

bool block_quote(Walker& w, const Json* c) {
    if (c == nullptr) return fail(w, "BlockQuote without its blocks");
    separate(w);
    if (!indented_blocks(w, *c)) return false;
    w.need_blank = true;
    return true;
}

// A loose list is one whose items hold paragraphs rather than plain text.
bool tight(const Json& items) {
    for (const Json& item : items) {
        if (!item.is_array()) continue;
        for (const Json& b : item) {
            std::string_view tag;
            const Json* unused = nullptr;
            if (element(b, tag, unused) && tag == "Para") return false;
        }
    }
    return true;
}

bool list_item(Walker& w, std::string marker, const Json& blocks, bool tight_list) {
    if (tight_list) w.need_blank = false;
    separate(w);
    set_marker(w, std::move(marker));
    bool ok = indented_blocks(w, blocks);
    flush_marker(w);
    w.need_blank = !tight_list;
    return ok;
}

// Each item of a list in turn; the list as a whole is set apart.
template <typename Marker>
bool list_items(Walker& w, const Json& items, Marker marker) {
    separate(w);
    bool tight_list = tight(items);
    for (const Json& item : items) {
        if (!list_item(w, marker(), item, tight_list)) return false;
    }
    w.need_blank = true;
    return true;
}

bool bullet_list(Walker& w, const Json* c) {
    if (c == nullptr || !c->is_array()) return fail(w, "BulletList without its items");
    return list_items(w, *c, [] { return std::string("*"); });
}

std::string alphabetic(int64_t n, char a) {
    std::string s;
    for (; n > 0; n = (n - 1) / 26) s.insert(s.begin(), static_cast<char>(a + (n - 1) % 26));
    return s;
}

std::string roman(int64_t n, bool upper) {
    struct Numeral {
        int value;
        const char* upper;
        const char* lower;
    };
    static constexpr Numeral kNumerals[] = {
        {1000, "M", "m"}, {900, "CM", "cm"}, {500, "D", "d"},  {400, "CD", "cd"}, {100, "C", "c"},
        {90, "XC", "xc"}, {50, "L", "l"},    {40, "XL", "xl"}, {10, "X", "x"},    {9, "IX", "ix"},
        {5, "V", "v"},    {4, "IV", "iv"},   {1, "I", "i"},
    };
    std::string s;
    for (const Numeral& r : kNumerals) {
        for (; n >= r.value; n -= r.value) s += upper ? r.upper : r.lower;
    }
    return s;
}

std::string list_number(int64_t n, std::string_view style, std::string_view delimiter) {
    std::string number;
    // Letters and numerals only where they read well; past that, digits.
    bool small = n >= 1 && n <= 3999;
    if (small && style == "LowerAlpha") {
        number = alphabetic(n, 'a');
    } else if (small && style == "UpperAlpha") {
        number = alphabetic(n, 'A');
    } else if (small && style == "LowerRoman") {
        number = roman(n, false);
    } else if (small && style == "UpperRoman") {
        number = roman(n, true);
    } else {
        number = std::to_string(n);
    }
    if (delimiter == "OneParen") return number + ")";
    if (delimiter == "TwoParens") return "(" + number + ")";
    return number + ".";
}

// [[start, style, delimiter], [[block]]]
bool ordered_list(Walker& w, const Json* c) {
    const Json* l = array_of(c, 2);
    int64_t start = 0;
    std::string_view style, delimiter;
    const Json* unused = nullptr;
    if (l == nullptr || !int_at((*l)[0], 0, start) || (*l)[0].size() < 3 ||
        !element((*l)[0][1], style, unused) || !element((*l)[0][2], delimiter, unused) ||
        !(*l)[1].is_array()) {
        return fail(w, "OrderedList without its numbering or items");
    }
    // Clamped so that counting on can never overflow.
    int64_t n = std::clamp<int64_t>(start, -1'000'000'000, 1'000'000'000);
    return list_items(w, (*l)[1], [&] { return list_number(n++, style, delimiter); });
}

// [[term inlines, [[block]]]]
bool definition_list(Walker& w, const Json* c) {
    if (c == nullptr || !c->is_array()) return fail(w, "DefinitionList without its items");
    for (const Json& item : *c) {
        if (!item.is_array() || item.size() < 2 || !item[1].is_array()) {
            return fail(w, "a definition without its term and definitions");
        }
        if (!inline_paragraph(w, item[0], kBold)) return false;
        w.need_blank = false;
        for (const Json& definition : item[1]) {
            if (!indented_blocks(w, definition)) return false;
        }
    }
    w.need_blank = true;
    return true;
}

// [level, attributes, inlines]
bool header(Walker& w, const Json* c) {
    const Json* h = array_of(c, 3);
    int64_t level = 0;
    if (h == nullptr || !int_at(*h, 0, level)) return fail(w, "Header without its level");
    if (!inline_paragraph(w, (*h)[2], kBold)) return false;
    w.need_blank = true;
    return true;
}

bool horizontal_rule(Walker& w, const Json*) {
    push_block(w, BlockKind::kRule);
    w.need_blank = true;
    return true;
}

// ---- tables ---------------------------------------------------------------------

struct TableText {
    std::vector<TableRow> rows;
    std::vector<size_t> rows_left;  // per column: rows still covered by a cell above
};

// [attributes, alignment, row span, column span, [block]]
bool read_cell(Walker& w, const Json& cell, TableCell& out, int64_t& row_span) {
    int64_t col_span = 1;
    if (!int_at(cell, 2, row_span) || !int_at(cell, 3, col_span) || cell.size() < 5) {
        return fail(w, "a table cell without its spans or blocks");
    }
    row_span = std::clamp<int64_t>(row_span, 1, kMaxSpan);
    out.span = static_cast<size_t>(std::clamp<int64_t>(col_span, 1, kMaxSpan));
    return flatten_blocks(w, cell[4], out.text, 0);
}

// [attributes, [cell]]; the columns covered from rows above are skipped.
bool read_row(Walker& w, const Json& row, AttributeSet a, TableText& t) {
    if (!row.is_array() || row.size() < 2 || !row[1].is_array()) {
        return fail(w, "a table row without its cells");
    }
    TableRow r;
    r.attributes = a;
    size_t column = 0;
    for (const Json& cell : row[1]) {
        while (column < t.rows_left.size() && t.rows_left[column] > 0) ++column;
        TableCell c;
        int64_t row_span = 1;
        if (!read_cell(w, cell, c, row_span)) return false;
        c.column = column;
        size_t end = std::min(column + c.span, kMaxTableColumns);
        if (t.rows_left.size() < end) t.rows_left.resize(end, 0);
        for (size_t k = column; k < end; ++k) t.rows_left[k] = static_cast<size_t>(row_span);
        column = end;
        r.cells.push_back(std::move(c));
    }
    for (size_t& left : t.rows_left) left = left > 0 ? left - 1 : 0;
    t.rows.push_back(std::move(r));
    return true;
}

bool read_rows(Walker& w, const Json& rows, AttributeSet a, TableText& t) {
    if (!rows.is_array()) return fail(w, "table rows that are not a list");
    for (const Json& row : rows) {
        if (!read_row(w, row, a, t)) return false;
    }
    return true;
}

// Head and foot: [attributes, [row]]; a body: [attributes, row head columns,
// [head row], [row]].
bool read_table(Walker& w, const Json& table, TableText& t) {
    const Json& head = table[3];
    const Json& bodies = table[4];
    const Json& foot = table[5];
    if (!head.is_array() || head.size() < 2 || !bodies.is_array() || !foot.is_array() ||
        foot.size() < 2) {
        return fail(w, "Table without its head, bodies or foot");
    }
    if (!read_rows(w, head[1], kBold, t)) return false;
    for (const Json& body : bodies) {
        if (!body.is_array() || body.size() < 4) return fail(w, "a table body without its rows");
        if (!read_rows(w, body[2], kBold, t) || !read_rows(w, body[3], 0, t)) return false;
    }
    return read_rows(w, foot[1], 0, t);
}

// [attributes, caption, [column alignment and width], head, [body], foot]; the caption is
// [short caption, [block]].
bool table(Walker& w, const Json* c) {
    const Json* t = array_of(c, 6);
    if (t == nullptr || !(*t)[1].is_array() || (*t)[1].size() < 2) {
        return fail(w, "Table without its caption, columns and rows");
    }
    if (!walk_blocks(w, (*t)[1][1])) return false;
    TableText text;
    if (!read_table(w, *t, text)) return false;
    if (text.rows.empty()) return true;
    separate(w);
    flush_marker(w);
    for (Block& b : table_blocks(text.rows, w.default_tabs)) w.out->push_back(std::move(b));
    w.need_blank = true;
    return true;
}

// [attributes, caption, [block]]
bool figure(Walker& w, const Json* c) {
    const Json* f = array_of(c, 3);
    if (f == nullptr || !(*f)[1].is_array() || (*f)[1].size() < 2) {
        return fail(w, "Figure without its caption and blocks");
    }
    return walk_blocks(w, (*f)[2]) && walk_blocks(w, (*f)[1][1]);
}

// [attributes, [block]]
bool div(Walker& w, const Json* c) {
    const Json* d = array_of(c, 2);
    if (d == nullptr) return fail(w, "Div without its blocks");
    return walk_blocks(w, (*d)[1]);
}

bool null_block(Walker&, const Json*) {
    return true;
}

struct BlockRow {
    std::string_view tag;
    BlockHandler handler;
};

constexpr BlockRow kBlockTable[] = {
    {"Para", para},
    {"Plain", plain},
    {"Header", header},
    {"CodeBlock", code_block},
    {"BlockQuote", block_quote},
    {"BulletList", bullet_list},
    {"OrderedList", ordered_list},
    {"DefinitionList", definition_list},
    {"HorizontalRule", horizontal_rule},
    {"Table", table},
    {"LineBlock", line_block},
    {"RawBlock", raw_block},  // counts itself: a page break is not text alone
    {"Figure", figure},
    {"Div", div},
    {"Null", null_block},
};

bool walk_block(Walker& w, const Json& e) {
    std::string_view tag;
    const Json* c = nullptr;
    if (!element(e, tag, c)) return fail(w, "a block element without its tag");
    for (const BlockRow& row : kBlockTable) {
        if (row.tag == tag) return row.handler(w, c);
    }
    return fail(w, "unknown block element " + shown(tag));
}

bool walk_blocks(Walker& w, const Json& list) {
    Deeper guard(w);
    if (guard.too_deep()) return fail(w, "elements nested too deeply");
    if (!list.is_array()) return fail(w, "block content that is not a list");
    for (const Json& e : list) {
        if (!walk_block(w, e)) return false;
    }
    return true;
}

// ---- metadata -------------------------------------------------------------------

bool meta_text(Walker& w, const Json& value, Block& into, AttributeSet a) {
    std::string_view tag;
    const Json* c = nullptr;
    if (!element(value, tag, c)) return fail(w, "a metadata value without its tag");
    if (tag == "MetaString") {
        if (c == nullptr || !c->is_string()) return fail(w, "MetaString without its text");
        add_inline_text(into, c->get_ref<const std::string&>(), a);
        return true;
    }
    if (tag == "MetaInlines") return c != nullptr && walk_inlines(w, into, *c, a);
    if (tag == "MetaBlocks") return c != nullptr && flatten_blocks(w, *c, into, a);
    if (tag == "MetaList") {
        if (c == nullptr || !c->is_array()) return fail(w, "MetaList without its items");
        Deeper guard(w);
        if (guard.too_deep()) return fail(w, "metadata nested too deeply");
        for (size_t i = 0; i < c->size(); ++i) {
            if (i > 0) add_text(into, "; ", a);
            if (!meta_text(w, (*c)[i], into, a)) return false;
        }
    }
    return true;  // a map or a flag has no text of its own
}

std::string running_text(const Block& b) {
    std::string s;
    for (const Inline& i : b.content) {
        if (i.kind == InlineKind::kText) s += i.text;
        s += i.kind == InlineKind::kLineBreak ? "\n" : i.kind == InlineKind::kText ? "" : " ";
    }
    return s;
}

struct MetaRow {
    std::string_view key;
    AttributeSet attributes;
};

// What readers take out of the body into the metadata, given back at the top.
// A date is left out: writers fill it with the moment the file was made.
constexpr MetaRow kTitleLines[] = {
    {"title", kBold},
    {"subtitle", 0},
    {"author", 0},
};

bool read_meta(Walker& w, const Json& meta, SourceDocument& d) {
    if (!meta.is_object()) return fail(w, "the metadata is not an object");
    bool any = false;
    for (const MetaRow& row : kTitleLines) {
        auto v = meta.find(row.key);
        if (v == meta.end()) continue;
        Block b = begin_paragraph(w);
        if (!meta_text(w, *v, b, row.attributes)) return fail(w, "unreadable metadata");
        if (b.content.empty()) continue;
        w.out->push_back(std::move(b));
        any = true;
    }
    if (any) w.need_blank = true;
    std::string* running[] = {&d.header, &d.footer};
    constexpr std::string_view kRunningKeys[] = {"header", "footer"};
    for (size_t i = 0; i < 2; ++i) {
        auto v = meta.find(kRunningKeys[i]);
        if (v == meta.end()) continue;
        Block b;
        if (!meta_text(w, *v, b, 0)) return fail(w, "unreadable metadata");
        *running[i] = running_text(b);
    }
    return true;
}

bool check_version(Walker& w, const Json& root) {
    auto v = root.find("pandoc-api-version");
    int64_t major = 0, minor = 0;
    if (v == root.end() || !int_at(*v, 0, major) || !int_at(*v, 1, minor)) {
        return fail(w,
                    "not a pandoc JSON document of pandoc 2.10 or later (no pandoc-api-version)");
    }
    if (major != kPandocApiMajor || minor < kPandocApiOldestMinor ||
        minor > kPandocApiNewestMinor) {
        return fail(w, "pandoc-api-version " + std::to_string(major) + "." + std::to_string(minor) +
                           " is not read (1." + std::to_string(kPandocApiOldestMinor) + " to 1." +
                           std::to_string(kPandocApiNewestMinor) + " are)");
    }
    return true;
}

bool walk_notes(Walker& w) {
    if (w.notes.empty()) return true;
    // Notes inside notes join the end of the list as they are met.
    for (size_t n = 0; n < w.notes.size(); ++n) {
        w.top_block = w.notes[n].top_block;
        w.indent = 0;
        w.need_blank = true;
        separate(w);
        set_marker(w, "[" + std::to_string(n + 1) + "]");
        w.indent = 1;
        if (!walk_blocks(w, *w.notes[n].blocks)) return false;
        flush_marker(w);
    }
    return true;
}

bool walk_document(Walker& w, const Json& root, SourceDocument& d) {
    if (!root.is_object()) return fail(w, "not a pandoc JSON document");
    if (!check_version(w, root)) return false;
    auto meta = root.find("meta");
    auto blocks = root.find("blocks");
    if (meta == root.end() || blocks == root.end() || !blocks->is_array()) {
        return fail(w, "a pandoc JSON document without its metadata or blocks");
    }
    if (!read_meta(w, *meta, d)) return false;
    for (const Json& b : *blocks) {
        ++w.top_block;
        if (!walk_block(w, b)) return false;
    }
    return walk_notes(w);
}

PandocRead read(std::string_view json) {
    PandocRead result;
    Json root = Json::parse(json.begin(), json.end(), nullptr, false);
    if (root.is_discarded()) {
        result.error = "pandoc's output is not valid JSON";
        return result;
    }
    SourceDocument d;
    d.layout.tab_columns = regular_tab_columns(kTabEvery);
    Walker w;
    w.out = &d.blocks;
    w.default_tabs = d.layout.tab_columns;
    if (!walk_document(w, root, d)) {
        result.error = "malformed pandoc JSON";
        if (w.top_block > 0) result.error += " in block " + std::to_string(w.top_block);
        result.error += ": " + w.error;
        return result;
    }
    result.ok = true;
    result.document = std::move(d);
    result.document.shown_as_text = std::move(w.shown_as_text);
    return result;
}

}  // namespace

PandocRead read_pandoc_json(std::string_view json) {
    // Every access above is checked; only memory running out can throw.
    try {
        return read(json);
    } catch (const std::exception& e) {
        PandocRead failed;
        failed.error = std::string("cannot read pandoc's output: ") + e.what();
        return failed;
    }
}

}  // namespace frontend
