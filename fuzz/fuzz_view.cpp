// libFuzzer target over the document viewer: arbitrary bytes read as a
// document, laid out, and written as HTML (sheets, plain and paragraphs),
// text and Markdown. Whatever the bytes, nothing crashes or hangs, every
// byte the layout shows was in a record of the file, every output is UTF-8,
// no element or entity of the HTML or Markdown comes from the document's
// text (only the renderer's own tags, each closed in order, and every `<`
// and `&` of the text escaped, so that the text each line shows is exactly
// its segments' text), and the text export holds the words `qlxconv dump
// --text` shows for the same document. A broken rule aborts with its name.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "inspect/inspect.h"
#include "view/document_layout.h"
#include "view/document_view.h"
#include "view/render_html.h"
#include "view/render_text.h"

// The checks read every output in full; traced, they would cost most of
// each run and steer the fuzzer into the checker's branches.
#define UNTRACED __attribute__((no_sanitize("coverage")))

namespace {

[[noreturn]] void fail(const char* what) {
    fprintf(stderr, "invariant broken: %s\n", what);
    abort();
}

void check(bool holds, const char* what) {
    if (!holds) fail(what);
}

UNTRACED bool valid_utf8(std::string_view s) {
    constexpr uint32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
    for (size_t i = 0; i < s.size();) {
        auto b = static_cast<unsigned char>(s[i]);
        size_t n = 0;
        uint32_t c = b;
        if (b >= 0x80) {
            if ((b >> 5) == 6) {
                n = 1, c = b & 0x1F;
            } else if ((b >> 4) == 14) {
                n = 2, c = b & 0x0F;
            } else if ((b >> 3) == 30) {
                n = 3, c = b & 0x07;
            } else {
                return false;
            }
        }
        if (i + n >= s.size()) return false;  // cut short
        for (size_t k = 1; k <= n; ++k) {
            auto t = static_cast<unsigned char>(s[i + k]);
            if ((t & 0xC0) != 0x80) return false;
            c = c << 6 | (t & 0x3F);
        }
        if (c < kLeast[n] || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) return false;
        i += n + 1;
    }
    return true;
}

UNTRACED bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == '\v';
}

UNTRACED std::vector<std::string> words(std::string_view s) {
    std::vector<std::string> out;
    for (size_t i = 0; i < s.size();) {
        while (i < s.size() && is_space(s[i])) ++i;
        size_t start = i;
        while (i < s.size() && !is_space(s[i])) ++i;
        if (i > start) out.emplace_back(s.substr(start, i - start));
    }
    return out;
}

UNTRACED bool starts_with(std::string_view s, size_t at, std::string_view prefix) {
    return s.substr(at, prefix.size()) == prefix;
}

// ---- HTML -------------------------------------------------------------------

// Every tag render_html.cpp writes; meta, br and hr stand alone.
constexpr std::string_view kTags[] = {
    "html",   "head",  "meta", "title", "style", "body", "main", "section", "header",
    "footer", "div",   "span", "b",     "u",     "sup",  "sub",  "br",      "p",
    "hr",     "aside", "h2",   "table", "tr",    "td",   "ul",   "li"};
constexpr std::string_view kVoid[] = {"meta", "br", "hr"};
// A no-break space keeps a column of a run of spaces: a space for the words.
constexpr std::string_view kEntities[] = {"&amp;", "&lt;", "&gt;", "&quot;", "&#39;", "&nbsp;"};
constexpr char kEntityChars[] = "&<>\"' ";

template <size_t N>
bool among(std::string_view name, const std::string_view (&set)[N]) {
    for (std::string_view s : set)
        if (s == name) return true;
    return false;
}

// The character an entity at s[at] stands for, and its length; 0 for none.
UNTRACED size_t entity_at(std::string_view s, size_t at, char& c) {
    for (size_t k = 0; k < std::size(kEntities); ++k) {
        if (starts_with(s, at, kEntities[k])) {
            c = kEntityChars[k];
            return kEntities[k].size();
        }
    }
    return 0;
}

struct HtmlReading {
    std::vector<std::string> lines;  // the text of each <div class="line">
    std::string text;                // all text but the title, the style and the stop notes
};

// Reads the page the way a browser would, tag by tag; any tag the renderer
// does not write, any tag out of order, any `<`, `>` or `&` of text not
// written as an entity fails.
UNTRACED HtmlReading read_html(std::string_view h) {
    constexpr std::string_view kDoctype = "<!DOCTYPE html>";
    check(starts_with(h, 0, kDoctype), "the page starts with its doctype");
    HtmlReading out;
    struct Open {
        std::string name;
        bool line, quiet;
    };
    std::vector<Open> stack;
    auto quiet = [&] { return !stack.empty() && stack.back().quiet; };
    for (size_t i = kDoctype.size(); i < h.size();) {
        char c = h[i];
        if (c == '&') {
            size_t n = entity_at(h, i, c);
            check(n > 0, "an & of the text is escaped");
            i += n;
        } else if (c == '>') {
            fail("a > of the text is escaped");
        } else if (c != '<') {
            ++i;
        } else {
            bool closing = starts_with(h, i, "</");
            size_t j = i + (closing ? 2 : 1);
            size_t name_start = j;
            while (j < h.size() && ((h[j] >= 'a' && h[j] <= 'z') || (h[j] >= '0' && h[j] <= '9')))
                ++j;
            std::string name(h.substr(name_start, j - name_start));
            check(among(name, kTags), "only the renderer's own elements");
            std::string cls;
            while (j < h.size() && h[j] == ' ' && !closing) {
                size_t a = ++j;
                while (j < h.size() && ((h[j] >= 'a' && h[j] <= 'z') || h[j] == '-')) ++j;
                std::string_view attribute = h.substr(a, j - a);
                check(!attribute.empty() && starts_with(h, j, "=\""),
                      "attributes are name=\"value\"");
                size_t v = j + 2;
                size_t end = h.find('"', v);
                check(end != std::string_view::npos, "an attribute value is closed");
                std::string_view value = h.substr(v, end - v);
                check(value.find_first_of("<>") == std::string_view::npos,
                      "no < or > in an attribute value");
                for (size_t k = value.find('&'); k != std::string_view::npos;
                     k = value.find('&', k + 1)) {
                    char unused;
                    check(entity_at(value, k, unused) > 0, "an & in an attribute is escaped");
                }
                if (attribute == "class") cls = value;
                j = end + 1;
            }
            check(j < h.size() && h[j] == '>', "a tag ends where its attributes end");
            i = j + 1;
            if (closing) {
                check(!stack.empty() && stack.back().name == name, "elements close in order");
                stack.pop_back();
                if (name == "div" || name == "p") out.text += '\n';
                continue;
            }
            if (name == "style") {
                size_t end = h.find("</style>", i);
                check(end != std::string_view::npos &&
                          h.substr(i, end - i).find('<') == std::string_view::npos,
                      "the style holds no markup");
                i = end;
            }
            if (among(name, kVoid)) continue;
            bool line = name == "div" && cls == "line";
            if (line) out.lines.emplace_back();
            bool stop = cls == "stop" || name == "title" || name == "style";
            stack.push_back({name, line || (!stack.empty() && stack.back().line), stop || quiet()});
            continue;
        }
        if (!stack.empty() && stack.back().line) out.lines.back() += c;
        if (!quiet()) out.text += c;
    }
    check(stack.empty(), "every element is closed");
    return out;
}

std::string line_text(const qlxconv::Line& line) {
    std::string s;
    for (const qlxconv::Segment& seg : line.segments) s += seg.text;
    return s;
}

void add_lines(const std::vector<qlxconv::LayoutItem>& items, std::vector<std::string>& out) {
    for (const qlxconv::LayoutItem& item : items)
        if (item.kind == qlxconv::LayoutItem::Kind::kLine) out.push_back(line_text(item.line));
}

// Every line of the layout, each sheet's between the running texts, or the
// running texts once around all of them.
UNTRACED std::vector<std::string> layout_lines(const qlxconv::PageLayout& layout, bool per_sheet) {
    std::vector<std::string> out;
    if (!per_sheet) add_lines(layout.header, out);
    for (const qlxconv::Sheet& sheet : layout.sheets) {
        if (per_sheet) add_lines(layout.header, out);
        add_lines(sheet.items, out);
        if (per_sheet) add_lines(layout.footer, out);
    }
    if (!per_sheet) add_lines(layout.footer, out);
    return out;
}

// The lines as paragraphs join them: a word the view cut at a line's end
// goes on without a break, past the indent the next line starts with.
UNTRACED std::string paragraph_text(const qlxconv::PageLayout& layout) {
    std::string all;
    auto add = [&](const std::vector<qlxconv::LayoutItem>& items) {
        bool cut = false;
        for (const qlxconv::LayoutItem& item : items) {
            if (item.kind != qlxconv::LayoutItem::Kind::kLine) continue;
            std::string text = line_text(item.line);
            if (cut) text.erase(0, std::min(text.find_first_not_of(' '), text.size()));
            cut = item.line.cut_in_word;
            all += text + (cut ? "" : "\n");
        }
        all += "\n";
    };
    add(layout.header);
    for (const qlxconv::Sheet& sheet : layout.sheets) add(sheet.items);
    add(layout.footer);
    return all;
}

UNTRACED void check_html(const std::string& html, const qlxconv::PageLayout& layout,
                         const qlxconv::HtmlOptions& options) {
    check(valid_utf8(html), "the HTML is UTF-8");
    HtmlReading r = read_html(html);
    std::vector<std::string> lines = layout_lines(layout, options.sheets);
    if (!options.paragraphs) {
        check(r.lines == lines, "each line of the page shows exactly its segments' text");
        return;
    }
    std::string want = paragraph_text(layout);
    if (words(r.text) != words(want)) {
        fprintf(stderr, "paragraphs:\n%s\nlines:\n%s\n", r.text.c_str(), want.c_str());
        fail("the paragraphs hold the lines' words");
    }
}

// ---- Markdown -----------------------------------------------------------------

// Outside a backslash pair, `<` only opens the writer's own elements, and
// none of the characters the writer escapes stands alone (but `*`, its mark).
UNTRACED void check_markdown(const std::string& md, const qlxconv::PageLayout& layout) {
    check(valid_utf8(md), "the Markdown is UTF-8");
    size_t i = 0;
    if (starts_with(md, 0, "---\n")) {
        size_t end = md.find("\n---\n", 3);
        check(end != std::string::npos, "the front matter is closed");
        for (size_t k = 4; k < end + 1;) {
            size_t eol = md.find('\n', k);
            check(starts_with(md, k, "header: ") || starts_with(md, k, "footer: "),
                  "the front matter holds the running texts, one line each");
            k = eol + 1;
        }
        i = end + 5;
    }
    constexpr std::string_view kOwn[] = {"<u>", "</u>", "<sup>", "</sup>", "<sub>", "</sub>"};
    constexpr std::string_view kPageBreak = "<!-- pagebreak -->";
    size_t page_breaks = 0;
    while (i < md.size()) {
        if (md[i] == '\\') {
            i += 2;
            continue;
        }
        if (starts_with(md, i, kPageBreak)) {
            ++page_breaks;
            i += kPageBreak.size();
            continue;
        }
        bool own = false;
        for (std::string_view t : kOwn) {
            if (!starts_with(md, i, t)) continue;
            own = true;
            i += t.size();
            break;
        }
        if (own) continue;
        check(std::string_view("`_[]<>#&~^|").find(md[i]) == std::string_view::npos,
              "Markdown's own characters of the text are escaped");
        ++i;
    }
    check(page_breaks + 1 == layout.sheets.size(), "a page break between sheets");
}

// ---- text export against dump --text ------------------------------------------------

// What the two show differently for the same byte, made the same on both
// sides: the export writes a byte with no character of its own as <xNN>
// where the dump writes \xNN; the export centres a line at a 0x81 (the dump
// shows the byte), and shows a decimal tab (0x85) and a no-break space (0xAB)
// as space. Applied to both, so text that spells one of these forms
// itself comes out the same.
UNTRACED std::string same_forms(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        std::string_view rest = std::string_view(s).substr(i);
        if (rest.size() >= 5 && rest[0] == '<' && rest[1] == 'x' && rest[4] == '>') {
            out += "\\x";
            out += rest.substr(2, 2);
            i += 4;
        } else {
            out += s[i];
        }
    }
    std::string done;
    for (size_t i = 0; i < out.size(); ++i) {
        if (starts_with(out, i, "\\x81")) {
            i += 3;
        } else if (starts_with(out, i, "\\x85") || starts_with(out, i, "\\xAB")) {
            done += ' ';
            i += 3;
        } else {
            done += out[i];
        }
    }
    return done;
}

struct Word {
    std::string text;
    bool line_start;
};

UNTRACED std::vector<Word> export_words(std::string_view s) {
    std::vector<Word> out;
    bool line_start = true;
    for (size_t i = 0; i < s.size();) {
        if (is_space(s[i])) {
            line_start |= s[i] == '\n' || s[i] == '\f';
            ++i;
            continue;
        }
        size_t start = i;
        while (i < s.size() && !is_space(s[i])) ++i;
        out.push_back({std::string(s.substr(start, i - start)), line_start});
        line_start = false;
    }
    return out;
}

// The export's words are the dump's, but the view breaks a word that does
// not fit on its line (or meets a new format line) across two lines: a word
// that stops at a line end and is the start of the dump's word goes on with
// the first word of the next line.
UNTRACED bool same_words(const std::string& exported, const std::string& dumped) {
    std::vector<Word> e = export_words(same_forms(exported));
    std::vector<std::string> d = words(same_forms(dumped));
    size_t i = 0;
    for (const std::string& want : d) {
        if (i >= e.size()) return false;
        std::string w = e[i++].text;
        while (w != want && w.size() < want.size() && want.compare(0, w.size(), w) == 0 &&
               i < e.size() && e[i].line_start)
            w += e[i++].text;
        if (w != want) return false;
    }
    return i == e.size();
}

// The text export and dump --text (qlxconv::text_view) show the same words.
// The dump's headings name records, not text, so it is taken record by
// record: record_text is what text_view shows of each. The view joins the
// pages the filter closed because full into one sheet and goes on in the
// middle of a word there, and it repeats the running texts on every sheet
// and ignores a page-end byte inside them. Only for documents whose run
// lists are all whole: of a damaged record the dump shows nothing and the
// view what stands before the damage.
UNTRACED void check_text_export(const std::string& text, const qlxconv::PageLayout& layout,
                                const inspect::Document& doc) {
    check(valid_utf8(text), "the text export is UTF-8");
    std::vector<const inspect::Record*> pages;
    std::string header, footer;
    for (const inspect::Record& r : doc.records) {
        if (!r.run_list_complete) return;
        if (r.kind == inspect::RecordKind::kBodyPage) pages.push_back(&r);
        std::string* running = r.kind == inspect::RecordKind::kRunningText1   ? &header
                               : r.kind == inspect::RecordKind::kRunningText2 ? &footer
                                                                              : nullptr;
        if (running == nullptr) continue;
        for (char c : qlxconv::record_text(r))
            if (c != '\f') *running += c;
    }
    std::string body;
    for (size_t k = 0; k < pages.size(); ++k) {
        body += qlxconv::record_text(*pages[k]);
        if (k + 1 < pages.size() && !qlxconv::closed_because_full(*pages[k], pages[k + 1]))
            body += '\f';
    }

    // The export: sheets between form feeds, each between the running texts.
    auto running_export = [](const std::vector<qlxconv::LayoutItem>& items) {
        qlxconv::PageLayout alone;
        alone.sheets.push_back({{}, items});
        return qlxconv::render_text(alone);
    };
    bool has_header = !layout.header.empty(), has_footer = !layout.footer.empty();
    std::string h = has_header ? running_export(layout.header) : "";
    std::string f = has_footer ? running_export(layout.footer) : "";
    check(same_words(h, header), "the header shows the words dump shows");
    check(same_words(f, footer), "the footer shows the words dump shows");
    std::string exported_body;
    size_t sheets = 0;
    for (size_t start = 0; start <= text.size(); ++sheets) {
        size_t end = std::min(text.find('\f', start), text.size());
        std::string_view sheet = std::string_view(text).substr(start, end - start);
        if (has_header) {
            check(starts_with(sheet, 0, h + "\n"), "every sheet starts with the header");
            sheet.remove_prefix(h.size() + 1);
        }
        if (has_footer) {
            check(sheet.size() >= f.size() + 1 &&
                      sheet.substr(sheet.size() - f.size() - 1) == "\n" + f,
                  "every sheet ends with the footer");
            sheet.remove_suffix(f.size() + 1);
        }
        exported_body += std::string(sheets > 0 ? "\f" : "") + std::string(sheet);
        start = end + 1;
    }
    check(sheets == layout.sheets.size(), "a form feed between sheets");
    if (!same_words(exported_body, body)) {
        fprintf(stderr, "export:\n%s\ndump:\n%s\n", exported_body.c_str(), body.c_str());
        fail("the text export shows the words dump --text shows");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::span<const uint8_t> bytes(data, size);
    inspect::Document doc = inspect::parse_document(bytes);
    if (!qlxconv::unreadable_reason(bytes, doc).empty()) return 0;
    qlxconv::PageLayout layout = qlxconv::lay_out(doc);
    size_t record_bytes = 0;
    for (const inspect::Record& r : doc.records) record_bytes += r.bytes.size();
    size_t columns = 0;
    // No line is wider than the ruler it stands under: neither a paragraph's
    // indent nor the text after it reaches past the line's edge.
    auto count = [&](const std::vector<qlxconv::LayoutItem>& items) {
        size_t width = inspect::kMaxLineWidth;
        for (const qlxconv::LayoutItem& item : items) {
            if (item.kind == qlxconv::LayoutItem::Kind::kRuler) width = item.ruler.width;
            if (item.kind != qlxconv::LayoutItem::Kind::kLine) continue;
            size_t line = 0;
            for (const qlxconv::Segment& s : item.line.segments) line += s.columns;
            if (line > inspect::kMaxLineWidth) fail("a line wider than any format line");
            if (line > width) fail("a line wider than its ruler");
            columns += line;
        }
    };
    for (const qlxconv::Sheet& sheet : layout.sheets) count(sheet.items);
    count(layout.header);
    count(layout.footer);
    // Tabs, indents and centring add columns of spaces, but never more
    // than a line's width for each byte.
    if (columns > record_bytes * inspect::kMaxLineWidth) fail("more columns than bytes allow");
    for (const qlxconv::HtmlOptions& o :
         {qlxconv::HtmlOptions{"fuzz", true, true}, qlxconv::HtmlOptions{"fuzz", false, false},
          qlxconv::HtmlOptions{"fuzz", false, false, true}})
        check_html(qlxconv::render_html(layout, o), layout, o);
    check_text_export(qlxconv::render_text(layout), layout, doc);
    check_markdown(qlxconv::render_markdown(layout), layout);
    return 0;
}
