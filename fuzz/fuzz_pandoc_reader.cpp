// libFuzzer target over the walk of pandoc's JSON document into the model.
//
// The input is not JSON: its bytes are the choices of a small generator that
// writes a valid pandoc document (paragraphs, headings, lists, quotes, code,
// rules, page breaks, divs, tables, the styled inlines, links, quotes,
// metadata) and, beside it, what the reader promises to make of it. Random
// bytes are seldom JSON, so feeding them to the parser spent the time in the
// JSON library's error paths; generated documents spend it in the walk.
//
// Byte 0: bit 0 damages one node of the generated document (a wrong type, a
// missing field), for the walk's own error paths; bits 1..2 choose the
// pandoc-api-version minor. The rest are the generator's choices; once they
// run out every choice is 0, which ends every list.
//
// Every document gives either a model that holds to the rules below or one
// line of error and no model; an undamaged one must be read, and then its
// paragraphs are exactly those the generator expects (their list markers,
// indents, words and the attributes of every character), with the headings
// in bold (but for a first one that repeats the title), the rules, page
// breaks, running texts and the elements shown by their text alone, each
// named by what it is. The model then goes through the stream writer, whose
// stream must be whole tokens and text. A broken rule aborts with its name.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "characters.h"
#include "format/stream_scan.h"
#include "pandoc_reader.h"
#include "stream_writer.h"

namespace {

using Json = nlohmann::json;
using frontend::AttributeSet;

// The reader's own bounds, restated so that a change to them is a decision.
constexpr int kMaxIndent = 8;
constexpr int kTextColumns = 72;

constexpr uint8_t kDamageBit = 0x01;
// Shallow and short enough that a document stays small; the reader's depth
// bound is tested by its unit tests.
constexpr int kMaxNesting = 5;
constexpr size_t kMaxItems = 5;

// The document being read, shown with a failure so that it can be replayed.
const std::string* g_json = nullptr;

[[noreturn]] void broken(const char* rule) {
    if (g_json != nullptr) std::fprintf(stderr, "document: %s\n", g_json->c_str());
    std::fprintf(stderr, "invariant broken: %s\n", rule);
    std::abort();
}

void check(bool holds, const char* rule) {
    if (!holds) broken(rule);
}

class Choices {
  public:
    explicit Choices(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    // A number below n (n > 0); 0 once the bytes run out.
    size_t below(size_t n) {
        if (pos_ >= bytes_.size()) return 0;
        size_t v = bytes_[pos_++];
        if (n > 256 && pos_ < bytes_.size()) v = v << 8 | bytes_[pos_++];
        return v % n;
    }

  private:
    std::span<const uint8_t> bytes_;
    size_t pos_ = 0;
};

// One paragraph as the reader must give it: every break and tab as a space,
// and the attributes of each byte of text.
struct Para {
    std::string marker;
    int indent = 0;
    std::string text;
    std::vector<AttributeSet> attributes;

    void add(std::string_view s, AttributeSet a) {
        text += s;
        attributes.insert(attributes.end(), s.size(), a);
    }
    bool has_word() const { return text.find_first_not_of(' ') != std::string::npos; }
};

struct Expected {
    // Only those with a marker or a word: the reader decides where empty
    // ones and blank lines go.
    std::vector<Para> paragraphs;
    std::vector<std::string> shown_as_text;
    int rules = 0;
    int page_breaks = 0;
    std::string header, footer;
};

// Text of Str, Code and Math: line ends and tabs inside it are only white space.
void add_inline_text(Para& p, std::string_view s, AttributeSet a) {
    for (char c : s) p.add(c == '\n' || c == '\r' || c == '\t' ? " " : std::string_view(&c, 1), a);
}

// No ':' among them, so that no text is taken for a link's target by chance.
constexpr const char* kPieces[] = {"a", "b",  "k",  "x",  "Z",      "0",    "7",      " ",
                                   " ", "\n", "\t", "\r", "\u00e9", "ß",    "—",      "\u20ac",
                                   "<", "&",  "*",  "\\", "\"",     "\x01", "\u00a0", "\u4e2d"};

struct StyleRow {
    const char* tag;
    AttributeSet adds;
    const char* shown_as;  // how a warning names it, where it is shown by its text
};

constexpr StyleRow kStyles[] = {
    {"Emph", frontend::kUnderline, nullptr},      {"Underline", frontend::kUnderline, nullptr},
    {"Strong", frontend::kBold, nullptr},         {"Superscript", frontend::kSuperscript, nullptr},
    {"Subscript", frontend::kSubscript, nullptr}, {"Strikeout", 0, "struck-out text"},
    {"SmallCaps", 0, "small capitals"},
};

// A paragraph's text without the spaces at its edges.
std::string trimmed(const std::string& s) {
    size_t first = s.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// Moves its items in: an initializer list would copy every subtree again
// at each level.
template <typename... T>
Json array(T&&... items) {
    Json a = Json::array();
    (a.push_back(Json(std::forward<T>(items))), ...);
    return a;
}

Json attr() {
    return array("", Json::array(), Json::array());
}

Json tagged(const char* t) {
    Json e = Json::object();
    e["t"] = t;
    return e;
}

Json tagged(const char* t, Json c) {
    Json e = tagged(t);
    e["c"] = std::move(c);
    return e;
}

class Generator {
  public:
    explicit Generator(Choices& c) : c_(c) {}

    Json document(int minor) {
        Json meta = Json::object();
        if (c_.below(2)) {
            in_title_ = true;
            Para title = begin_paragraph();
            meta["title"] = tagged("MetaInlines", inlines(title, frontend::kBold));
            title_ = trimmed(title.text);
            end_paragraph(std::move(title));
            in_title_ = false;
        }
        if (c_.below(2)) meta["header"] = running_text(expected.header);
        if (c_.below(2)) meta["footer"] = running_text(expected.footer);
        Json list = Json::array();
        for (size_t n = c_.below(kMaxItems * 2 + 1); n > 0; --n) {
            list.push_back(block());
        }
        return Json{{"pandoc-api-version", array(1, minor, 2, 1)},
                    {"meta", std::move(meta)},
                    {"blocks", std::move(list)}};
    }

    Expected expected;

  private:
    std::string text(size_t most) {
        std::string s;
        for (size_t n = c_.below(most + 1); n > 0; --n) s += kPieces[c_.below(std::size(kPieces))];
        return s;
    }

    Json running_text(std::string& into) {
        std::string s = text(8);
        Para p;
        add_inline_text(p, s, 0);
        into = p.text;
        return tagged("MetaString", s);
    }

    // Named by what it is, then where: the title, or the text it is in,
    // before or at the end of, which the checks below only see the start of.
    void shown_as_text(const char* what) {
        expected.shown_as_text.push_back(std::string(what) + (in_title_ ? " in the title" : ""));
    }

    // ---- inlines ----

    Json inlines(Para& p, AttributeSet a) {
        ++depth_;
        Json list = Json::array();
        for (size_t n = c_.below(kMaxItems + 1); n > 0; --n) list.push_back(inline_element(p, a));
        --depth_;
        return list;
    }

    Json inline_element(Para& p, AttributeSet a) {
        bool leaf = depth_ >= kMaxNesting;
        switch (c_.below(leaf ? 6 : 13)) {
            case 0:
            case 1: {
                std::string s = text(6);
                add_inline_text(p, s, a);
                return tagged("Str", s);
            }
            case 2:
                p.add(" ", a);
                return tagged("Space");
            case 3:
                p.add(" ", a);
                return tagged("SoftBreak");
            case 4:
                p.add(" ", a);
                return tagged("LineBreak");
            case 5: {
                std::string s = text(6);
                bool math = c_.below(2);
                if (math) shown_as_text("math");
                add_inline_text(p, s, a);
                return math ? tagged("Math", array(tagged("InlineMath"), s))
                            : tagged("Code", array(attr(), s));
            }
            case 6:
            case 7: {
                const StyleRow& row = kStyles[c_.below(std::size(kStyles))];
                if (row.shown_as != nullptr) shown_as_text(row.shown_as);
                return tagged(row.tag, inlines(p, a | row.adds));
            }
            case 8: {
                bool single = c_.below(2);
                p.add(single ? "\u2018" : "\u201C", a);
                Json inner = inlines(p, a);
                p.add(single ? "\u2019" : "\u201D", a);
                return tagged("Quoted", array(tagged(single ? "SingleQuote" : "DoubleQuote"),
                                              std::move(inner)));
            }
            case 9:
                return link(p, a);
            case 10:
                return tagged("Image", array(attr(), inlines(p, a), array("i.png", "")));
            default:
                return tagged("Span", array(attr(), inlines(p, a)));
        }
    }

    // The text, then " (target)" unless the target is empty or the text
    // already shows it (an autolink).
    Json link(Para& p, AttributeSet a) {
        size_t start = p.text.size();
        std::string target;
        Json inner;
        switch (c_.below(4)) {
            case 0: {  // an autolink, plain or to a mail address
                std::string shown = "x:" + text(3);
                bool mail = c_.below(2);
                target = mail ? "mailto:" + shown : shown;
                inner = array(tagged("Str", shown));
                add_inline_text(p, shown, a);
                break;
            }
            case 1:
                inner = inlines(p, a);
                break;
            default:
                target = "x:" + text(4);
                inner = inlines(p, a);
        }
        std::string shown = p.text.substr(start);
        if (!target.empty() && shown != target && "mailto:" + shown != target) {
            p.add(" (", a);
            add_inline_text(p, target, a);
            p.add(")", a);
        }
        return tagged("Link", array(attr(), std::move(inner), array(target, "")));
    }

    // ---- blocks ----

    // A list marker waits for the item's first paragraph; anything else
    // that comes first gives it a paragraph of its own.
    void flush_marker() {
        if (!marker_pending_) return;
        Para p;
        p.marker = marker_;
        p.indent = marker_indent_;
        expected.paragraphs.push_back(std::move(p));
        marker_pending_ = false;
    }

    Para begin_paragraph() {
        Para p;
        p.indent = std::min(indent_, kMaxIndent);
        if (marker_pending_) {
            p.marker = marker_;
            p.indent = marker_indent_;
            marker_pending_ = false;
        }
        return p;
    }

    void end_paragraph(Para&& p) {
        if (!p.marker.empty() || p.has_word()) expected.paragraphs.push_back(std::move(p));
    }

    Json blocks() {
        ++depth_;
        Json list = Json::array();
        for (size_t n = c_.below(kMaxItems + 1); n > 0; --n) list.push_back(block());
        --depth_;
        return list;
    }

    Json paragraph(const char* tag, AttributeSet a) {
        Para p = begin_paragraph();
        Json inner = inlines(p, a);
        end_paragraph(std::move(p));
        return tagged(tag, std::move(inner));
    }

    Json block() {
        bool leaf = depth_ >= kMaxNesting;
        switch (c_.below(leaf ? 7 : 13)) {
            case 0:
                return paragraph("Para", 0);
            case 1:
                return paragraph("Plain", 0);
            case 2: {
                int level = static_cast<int>(c_.below(6)) + 1;
                bool marked = marker_pending_;
                size_t noted = expected.shown_as_text.size();
                Para p = begin_paragraph();
                Json inner = inlines(p, frontend::kBold);
                // The first heading is left out where it only repeats the title.
                bool first = !heading_met_;
                heading_met_ = true;
                if (first && !marked && !title_.empty() && trimmed(p.text) == title_) {
                    expected.shown_as_text.resize(noted);
                } else {
                    end_paragraph(std::move(p));
                }
                return tagged("Header", array(level, attr(), std::move(inner)));
            }
            case 3: {
                Para p = begin_paragraph();
                Json lines = Json::array();
                for (size_t n = c_.below(4); n > 0; --n) {
                    if (!lines.empty()) p.add(" ", 0);
                    lines.push_back(inlines(p, 0));
                }
                end_paragraph(std::move(p));
                return tagged("LineBlock", std::move(lines));
            }
            case 4:
                return code_block();
            case 5:
                flush_marker();
                ++expected.rules;
                return tagged("HorizontalRule");
            case 6: {
                flush_marker();
                ++expected.page_breaks;
                bool html = c_.below(2);
                return tagged("RawBlock", array(html ? "html" : "latex",
                                                html ? "<!-- pagebreak -->\n" : "\\newpage"));
            }
            case 7: {
                ++indent_;
                Json inner = blocks();
                --indent_;
                return tagged("BlockQuote", std::move(inner));
            }
            case 8:
                return bullet_list();
            case 9:
                return ordered_list();
            case 10:
                return table();
            case 11:
                return tagged("Div", array(attr(), blocks()));
            default:
                return tagged("Null");
        }
    }

    // Each line its own paragraph, one indent in.
    Json code_block() {
        std::string s = text(12);
        flush_marker();
        for (size_t start = 0; !s.empty() && start <= s.size();) {
            size_t end = std::min(s.find('\n', start), s.size());
            std::string line = s.substr(start, end - start);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            Para p;
            p.indent = std::min(indent_ + 1, kMaxIndent);
            for (char c : line) p.add(c == '\t' ? " " : std::string_view(&c, 1), 0);
            end_paragraph(std::move(p));
            start = end + 1;
        }
        return tagged("CodeBlock", array(attr(), s));
    }

    Json list_item(std::string marker) {
        flush_marker();
        marker_pending_ = true;
        marker_ = std::move(marker);
        marker_indent_ = std::min(indent_, kMaxIndent);
        ++indent_;
        Json inner = blocks();
        --indent_;
        flush_marker();
        return inner;
    }

    Json bullet_list() {
        Json items = Json::array();
        for (size_t n = c_.below(kMaxItems); n > 0; --n) items.push_back(list_item("*"));
        return tagged("BulletList", std::move(items));
    }

    // Digits or letters, each delimiter.
    Json ordered_list() {
        constexpr int64_t kStarts[] = {1, 0, -3, 3, 25, 702, 3999, 4000};
        constexpr const char* kStyleNames[] = {"Decimal", "DefaultStyle", "LowerAlpha",
                                               "UpperAlpha"};
        constexpr const char* kDelimiters[] = {"Period", "OneParen", "TwoParens", "DefaultDelim"};
        int64_t start = kStarts[c_.below(std::size(kStarts))];
        size_t style = c_.below(std::size(kStyleNames));
        size_t delimiter = c_.below(std::size(kDelimiters));
        Json items = Json::array();
        int64_t n = start;
        for (size_t k = c_.below(kMaxItems); k > 0; --k, ++n) {
            std::string number = std::to_string(n);
            if (style >= 2 && n >= 1 && n <= 3999) {
                number.clear();
                for (int64_t m = n; m > 0; m = (m - 1) / 26)
                    number.insert(number.begin(),
                                  static_cast<char>((style == 2 ? 'a' : 'A') + (m - 1) % 26));
            }
            std::string marker = delimiter == 1   ? number + ")"
                                 : delimiter == 2 ? "(" + number + ")"
                                                  : number + ".";
            items.push_back(list_item(marker));
        }
        return tagged("OrderedList", array(array(start, tagged(kStyleNames[style]),
                                                 tagged(kDelimiters[delimiter])),
                                           std::move(items)));
    }

    // A cell's blocks flattened to one line: its paragraphs joined by spaces,
    // a tab before every cell but the first.
    Json cell(Para& row, bool first, AttributeSet a) {
        if (!first) row.add(" ", 0);
        Para text;
        Json inner = Json::array();
        for (size_t n = c_.below(3); n > 0; --n) {
            if (!text.text.empty()) text.add(" ", 0);
            Json content = inlines(text, 0);
            inner.push_back(tagged(c_.below(2) ? "Plain" : "Para", std::move(content)));
        }
        for (size_t i = 0; i < text.text.size(); ++i)
            row.add(text.text.substr(i, 1), static_cast<AttributeSet>(text.attributes[i] | a));
        return array(attr(), tagged("AlignDefault"), 1, 1, std::move(inner));
    }

    // Rows of the head and of a body's head are bold.
    Json rows(size_t columns, AttributeSet a, std::vector<Para>& out) {
        Json list = Json::array();
        for (size_t n = c_.below(3); n > 0; --n) {
            Para row;
            Json cells = Json::array();
            for (size_t k = 0; k < columns; ++k) cells.push_back(cell(row, k == 0, a));
            out.push_back(std::move(row));
            list.push_back(array(attr(), std::move(cells)));
        }
        return list;
    }

    // Each row a paragraph of its own at the margin, between tab stops for
    // its columns; the caption's blocks first.
    Json table() {
        Json caption = blocks();
        size_t columns = c_.below(4) + 1;
        std::vector<Para> row_text;
        Json head = rows(columns, frontend::kBold, row_text);
        Json body_head = rows(columns, frontend::kBold, row_text);
        Json body = rows(columns, 0, row_text);
        Json foot = rows(columns, 0, row_text);
        if (!row_text.empty()) flush_marker();
        for (Para& p : row_text) end_paragraph(std::move(p));
        Json column_kinds = Json::array();
        for (size_t k = 0; k < columns; ++k)
            column_kinds.push_back(array(tagged("AlignDefault"), tagged("ColWidthDefault")));
        return tagged("Table", array(attr(), array(nullptr, std::move(caption)),
                                     std::move(column_kinds), array(attr(), std::move(head)),
                                     array(array(attr(), 0, std::move(body_head), std::move(body))),
                                     array(attr(), std::move(foot))));
    }

    Choices& c_;
    std::string title_;
    bool in_title_ = false;
    bool heading_met_ = false;
    int depth_ = 0;
    int indent_ = 0;
    bool marker_pending_ = false;
    std::string marker_;
    int marker_indent_ = 0;
};

// A wrong type or a missing field somewhere in the document.
void damage(Json& root, Choices& c) {
    std::vector<Json*> nodes;
    auto collect = [&](auto& self, Json& j) -> void {
        nodes.push_back(&j);
        if (j.is_structured())
            for (Json& child : j) self(self, child);
    };
    collect(collect, root);
    Json& node = *nodes[c.below(nodes.size())];
    switch (c.below(5)) {
        case 0:
            node = nullptr;
            break;
        case 1:
            node = 7;
            break;
        case 2:
            node = Json::object();
            break;
        case 3:
            node = "x";
            break;
        default:
            if (node.is_object()) node.erase(c.below(2) ? "c" : "t");
            if (node.is_array() && !node.empty()) node.erase(node.size() - 1);
    }
}

void check_block(const frontend::Block& b) {
    check(b.indent >= 0 && b.indent <= kMaxIndent, "indent within its bound");
    if (b.kind == frontend::BlockKind::kTabStops) {
        int last = 0;
        for (int c : b.tab_columns) {
            check(c > last && c < kTextColumns, "tab stops ascending inside the line");
            last = c;
        }
        return;
    }
    check(b.tab_columns.empty(), "tab stops only on a tab-stop block");
    if (b.kind != frontend::BlockKind::kParagraph) {
        check(b.content.empty() && b.marker.empty(), "content only in a paragraph");
        return;
    }
    check(frontend::is_valid_utf8(b.marker), "marker is UTF-8");
    for (const frontend::Inline& i : b.content) {
        if (i.kind != frontend::InlineKind::kText) {
            check(i.text.empty(), "text only in a text run");
            continue;
        }
        check(!i.text.empty(), "no empty text run");
        check(frontend::is_valid_utf8(i.text), "text is UTF-8");
        check(i.text.find_first_of("\n\t") == std::string::npos,
              "line ends and tabs only as breaks and tab runs");
    }
}

void check_stream(const std::string& s) {
    StreamScanner scanner(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(s.data()), s.size()));
    for (StreamItem item = scanner.next();; item = scanner.next()) {
        if (item.kind == ItemKind::kEnd) {
            check(!item.end_byte, "no byte 255 in the stream");
            return;
        }
        check(item.kind != ItemKind::kStray, "no stray byte in the stream");
        check(item.kind != ItemKind::kToken || item.closed, "no token the stream leaves open");
    }
}

std::vector<std::string> words(const std::string& s) {
    std::vector<std::string> out;
    for (size_t i = 0; i < s.size();) {
        size_t end = std::min(s.find(' ', i), s.size());
        if (end > i) out.push_back(s.substr(i, end - i));
        i = end + 1;
    }
    return out;
}

void show(const char* what, const Para& p) {
    std::fprintf(stderr, "%s: marker '%s' indent %d text '%s'\n", what, p.marker.c_str(), p.indent,
                 p.text.c_str());
}

void check_paragraphs(const frontend::SourceDocument& d, const std::vector<Para>& expected) {
    std::vector<Para> got;
    for (const frontend::Block& b : d.blocks) {
        if (b.kind != frontend::BlockKind::kParagraph) continue;
        Para p;
        p.marker = b.marker;
        p.indent = b.indent;
        for (const frontend::Inline& i : b.content)
            p.add(i.kind == frontend::InlineKind::kText ? std::string_view(i.text) : " ",
                  i.attributes);
        if (!p.marker.empty() || p.has_word()) got.push_back(std::move(p));
    }
    for (size_t k = 0; k < std::max(got.size(), expected.size()); ++k) {
        if (k >= got.size() || k >= expected.size()) {
            if (k < expected.size()) show("missing", expected[k]);
            if (k < got.size()) show("invented", got[k]);
            broken("every paragraph of the source, and no other");
        }
        const Para& g = got[k];
        const Para& e = expected[k];
        bool same_words = words(g.text) == words(e.text);
        if (!same_words || g.marker != e.marker || g.indent != e.indent) {
            show("expected", e);
            show("got", g);
        }
        check(same_words, "a paragraph holds its source's words");
        check(g.marker == e.marker, "a list item's marker on its first paragraph");
        check(g.indent == e.indent, "a paragraph's indent is its nesting");
        std::vector<AttributeSet> ga, ea;
        for (size_t i = 0; i < g.text.size(); ++i)
            if (g.text[i] != ' ') ga.push_back(g.attributes[i]);
        for (size_t i = 0; i < e.text.size(); ++i)
            if (e.text[i] != ' ') ea.push_back(e.attributes[i]);
        if (ga != ea) show("attributes of", e);
        check(ga == ea, "every character keeps the styles around it");
    }
}

int count(const frontend::SourceDocument& d, frontend::BlockKind kind) {
    int n = 0;
    for (const frontend::Block& b : d.blocks) n += b.kind == kind;
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    Choices choices(std::span<const uint8_t>(data + 1, size - 1));
    int minor =
        frontend::kPandocApiOldestMinor +
        (data[0] >> 1) % (frontend::kPandocApiNewestMinor - frontend::kPandocApiOldestMinor + 1);
    Generator g(choices);
    Json source = g.document(minor);
    bool damaged = (data[0] & kDamageBit) != 0;
    if (damaged) damage(source, choices);
    std::string json = source.dump();
    g_json = &json;
    frontend::PandocRead r = frontend::read_pandoc_json(json);
    if (!r.ok) {
        check(damaged, "a valid document is read");
        check(!r.error.empty(), "a failure says why");
        check(r.error.find('\n') == std::string::npos, "an error is one line");
        check(r.document.blocks.empty() && r.document.shown_as_text.empty(),
              "a failure leaves no model");
        return 0;
    }
    check(r.error.empty(), "no error on success");
    for (const frontend::Block& b : r.document.blocks) check_block(b);
    for (const frontend::ShownAsText& t : r.document.shown_as_text) {
        check(frontend::is_valid_utf8(t.element) && t.element.find('\n') == std::string::npos,
              "an element shown by its text is named on one line");
    }
    check(frontend::is_valid_utf8(r.document.header) && frontend::is_valid_utf8(r.document.footer),
          "running texts are UTF-8");
    if (!damaged) {
        const Expected& e = g.expected;
        check_paragraphs(r.document, e.paragraphs);
        check(count(r.document, frontend::BlockKind::kRule) == e.rules, "a rule for each rule");
        check(count(r.document, frontend::BlockKind::kPageBreak) == e.page_breaks,
              "a page break for each page-break markup");
        check(r.document.header == e.header && r.document.footer == e.footer,
              "header and footer as the metadata gives them");
        check(r.document.shown_as_text.size() == e.shown_as_text.size(),
              "each element without a form listed");
        for (size_t i = 0; i < e.shown_as_text.size(); ++i) {
            const std::string& got = r.document.shown_as_text[i].element;
            const std::string& what = e.shown_as_text[i];
            bool placed = got == what || got == what + " at the end" ||
                          got.rfind(what + " in the ", 0) == 0 ||
                          got.rfind(what + " before the ", 0) == 0;
            if (!placed) std::fprintf(stderr, "listed '%s' for '%s'\n", got.c_str(), what.c_str());
            check(placed, "each element listed in order by what it is and then where");
        }
    }
    static frontend::CharacterEncoder encoder;  // remembers its answers across runs
    check_stream(frontend::write_stream(r.document, encoder).bytes);
    return 0;
}
