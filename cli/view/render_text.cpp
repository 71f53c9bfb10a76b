#include "view/render_text.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string_view>

namespace qlxconv {

namespace {

constexpr const char kStopText[] = "The document cannot be read beyond this point: ";

std::string trim_right(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\n')) s.pop_back();
    return s;
}

std::string line_text(const Line& line) {
    std::string s;
    for (const Segment& seg : line.segments) s += seg.code ? "<x" + seg.text + ">" : seg.text;
    return trim_right(s);
}

std::string items_text(const std::vector<LayoutItem>& items) {
    std::string s;
    for (const LayoutItem& item : items) {
        if (item.kind == LayoutItem::Kind::kLine) s += line_text(item.line) + "\n";
        if (item.kind == LayoutItem::Kind::kStop)
            s += "[" + std::string(kStopText) + item.why + "]\n";
    }
    return s;
}

// ---- Markdown ---------------------------------------------------------------

// Markdown's punctuation and pandoc's own ($ opens TeX math, @ a citation):
// a backslash before any ASCII punctuation keeps it as it is.
constexpr const char kEscaped[] = "\\`*_[]<>#&~^|$@";

std::string escape_markdown(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c != '\0' && std::strchr(kEscaped, c) != nullptr) out += '\\';
        out += c;
    }
    return out;
}

// A word that can number a list item: digits, one letter, or roman numerals.
bool list_number(std::string_view w) {
    auto all = [&](auto pred) {
        return std::all_of(w.begin(), w.end(), [&](char c) { return pred(c); });
    };
    return !w.empty() && (all([](char c) { return c >= '0' && c <= '9'; }) ||
                          (w.size() == 1 && std::isalpha(static_cast<unsigned char>(w[0]))) ||
                          all([](char c) { return std::strchr("ivxlcdmIVXLCDM", c) != nullptr; }));
}

// What opens a block when it begins a line: a list item's number ("1." "a)"
// "iv." "(b)"), a rule or heading underline, a definition, a title block.
std::string escape_line_start(std::string line) {
    size_t n = 0;
    while (n < line.size() && std::isalnum(static_cast<unsigned char>(line[n]))) ++n;
    if (n < line.size() && (line[n] == '.' || line[n] == ')') &&
        list_number(std::string_view(line).substr(0, n)))
        return line.insert(n, "\\");
    if (!line.empty() && line[0] != '\0' && std::strchr("-+=:%(", line[0]) != nullptr)
        return "\\" + line;
    return line;
}

struct Piece {
    uint8_t attribute;
    std::string text;  // already escaped; "\n" between the lines of a paragraph
};

struct Marks {
    std::string open, close;
};

Marks marks_for(uint8_t attribute) {
    AttributeParts p = attribute_parts(attribute);
    Marks m;
    if (attribute == 0 || !p.known) return m;
    if (p.underline && p.bold)
        m = {"***", "***"};
    else if (p.underline)
        m = {"*", "*"};
    else if (p.bold)
        m = {"**", "**"};
    if (p.double_underline) m = {m.open + "<u>", "</u>" + m.close};
    if (p.superscript) m = {m.open + "<sup>", "</sup>" + m.close};
    if (p.subscript) m = {m.open + "<sub>", "</sub>" + m.close};
    return m;
}

// Emphasis must hug its text: spaces and line ends at either edge of a run
// go outside the marks.
std::string pieces_markdown(const std::vector<Piece>& pieces) {
    std::string out;
    for (size_t i = 0; i < pieces.size();) {
        uint8_t a = pieces[i].attribute;
        std::string text;
        for (; i < pieces.size() && pieces[i].attribute == a; ++i) text += pieces[i].text;
        Marks m = marks_for(a);
        size_t first = text.find_first_not_of(" \n");
        if (m.open.empty() || first == std::string::npos) {
            out += text;
            continue;
        }
        size_t last = text.find_last_not_of(" \n");
        out += text.substr(0, first) + m.open + text.substr(first, last - first + 1) + m.close +
               text.substr(last + 1);
    }
    return out;
}

class MarkdownWriter {
  public:
    void line(const Line& l) {
        std::vector<Piece> pieces;
        bool leading = true;
        // The rest of a word the view cut opens no block where it begins.
        bool goes_on = !paragraph_.empty() && previous_cut_ && !previous_hard_;
        for (const Segment& seg : l.segments) {
            std::string t = seg.code ? "<x" + seg.text + ">" : seg.text;
            if (leading) {
                size_t start = t.find_first_not_of(' ');
                if (start == std::string::npos) continue;
                t = t.substr(start);
                leading = false;
                std::string escaped = escape_markdown(t);
                pieces.push_back({seg.attribute, goes_on ? escaped : escape_line_start(escaped)});
                continue;
            }
            pieces.push_back({seg.attribute, escape_markdown(t)});
        }
        while (!pieces.empty()) {
            std::string trimmed = trim_right(pieces.back().text);
            if (!trimmed.empty()) {
                pieces.back().text = trimmed;
                break;
            }
            pieces.pop_back();
        }
        if (pieces.empty()) {
            if (l.hard_end) end_paragraph();
            return;
        }
        if (!paragraph_.empty()) {
            // A line end inside a paragraph: soft where the line wrapped,
            // a hard break where the document has a return.
            // A word the view had to cut goes on without a break.
            uint8_t joiner = paragraph_.back().attribute == pieces.front().attribute
                                 ? pieces.front().attribute
                                 : 0;
            paragraph_.push_back({joiner, previous_hard_ ? "\\\n" : (previous_cut_ ? "" : "\n")});
        }
        for (Piece& p : pieces) paragraph_.push_back(std::move(p));
        previous_hard_ = l.hard_end;
        previous_cut_ = l.cut_in_word;
    }

    void text_paragraph(const std::string& text) {
        end_paragraph();
        out_ += escape_markdown(text) + "\n\n";
    }

    void page_break() {
        end_paragraph();
        out_ += "<!-- pagebreak -->\n\n";
    }

    void end_paragraph() {
        if (!paragraph_.empty()) out_ += pieces_markdown(paragraph_) + "\n\n";
        paragraph_.clear();
        previous_hard_ = false;
        previous_cut_ = false;
    }

    std::string take() {
        end_paragraph();
        while (!out_.empty() && out_.back() == '\n') out_.pop_back();
        return out_;
    }

  private:
    std::string out_;
    std::vector<Piece> paragraph_;
    bool previous_hard_ = false;
    bool previous_cut_ = false;
};

void items_markdown(const std::vector<LayoutItem>& items, MarkdownWriter& w) {
    for (const LayoutItem& item : items) {
        if (item.kind == LayoutItem::Kind::kLine) w.line(item.line);
        if (item.kind == LayoutItem::Kind::kStop)
            w.text_paragraph("[" + std::string(kStopText) + item.why + "]");
    }
}

// A running text as one front-matter value: its lines joined by spaces.
std::string front_matter_value(const std::vector<LayoutItem>& items) {
    std::string s;
    for (const LayoutItem& item : items) {
        if (item.kind != LayoutItem::Kind::kLine) continue;
        std::string t = line_text(item.line);
        size_t start = t.find_first_not_of(' ');
        if (start == std::string::npos) continue;
        s += (s.empty() ? "" : " ") + t.substr(start);
    }
    return s;
}

// A value as it stands where YAML reads it as plain text, else in YAML's
// double-quoted form, so that a colon or a quote of the text is not YAML.
std::string yaml_value(const std::string& s) {
    bool plain = std::isalnum(static_cast<unsigned char>(s[0])) &&
                 std::all_of(s.begin(), s.end(), [](char c) {
                     return std::isalnum(static_cast<unsigned char>(c)) ||
                            std::strchr(" .,;()/", c) != nullptr;
                 });
    if (plain) return s;
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

}  // namespace

std::string render_text(const PageLayout& layout) {
    std::string s;
    for (size_t i = 0; i < layout.sheets.size(); ++i) {
        if (i > 0) s += "\f";
        if (!layout.header.empty()) s += items_text(layout.header) + "\n";
        s += items_text(layout.sheets[i].items);
        if (!layout.footer.empty()) s += "\n" + items_text(layout.footer);
    }
    return s;
}

std::string render_markdown(const PageLayout& layout) {
    std::string front;
    std::string header = front_matter_value(layout.header);
    std::string footer = front_matter_value(layout.footer);
    if (!header.empty() || !footer.empty()) {
        front = "---\n";
        if (!header.empty()) front += "header: " + yaml_value(header) + "\n";
        if (!footer.empty()) front += "footer: " + yaml_value(footer) + "\n";
        front += "---\n\n";
    }
    MarkdownWriter w;
    for (size_t i = 0; i < layout.sheets.size(); ++i) {
        if (i > 0) w.page_break();
        items_markdown(layout.sheets[i].items, w);
    }
    std::string body = w.take();
    return front + body + (body.empty() ? "" : "\n");
}

}  // namespace qlxconv
