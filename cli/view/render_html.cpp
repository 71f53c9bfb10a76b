/*
 * Builds one self-contained HTML page, stylesheet included, from a PageLayout. render_html picks
 * one of three forms: separate sheets, flowing paragraphs, or one plain column. Sheets and the
 * plain column go through items_html, which keeps every line on the character grid, while the
 * paragraph form goes through paragraphs_html, which joins wrapped lines and uses bare emphasis
 * tags. Both reach the text through segment_html and styled. Text is escaped once, at the point
 * where it enters the markup, and the pieces are then only concatenated.
 */
#include "view/render_html.h"

#include <algorithm>

namespace qlxconv {

namespace {

// Used only when neither a ruler nor any line gives a usable width.
constexpr size_t kDefaultColumns = 75;

// Sheets are set in a fixed-pitch font, one character per column; every rule
// below keeps that grid (superscripts move, they do not shrink).
constexpr const char kStyle[] =
    "body{margin:0;padding:2em;background:#d8d8d8;color:#111;"
    "font-family:\"DejaVu Sans Mono\",\"Liberation Mono\",monospace;font-size:12pt}\n"
    ".document{margin:0 auto}\n"
    ".sheet{box-sizing:content-box;background:#fff;margin:0 auto 2em;padding:3em 4ch;"
    "width:calc(var(--columns) * 1ch);min-height:calc(60 * 1.25em);display:flex;"
    "flex-direction:column;box-shadow:0 0 .4em rgba(0,0,0,.35)}\n"
    ".sheet>.body{flex:1}\n"
    ".plain{background:#fff;padding:2em 4ch;width:calc(var(--columns) * 1ch);margin:0 auto}\n"
    ".line,.ruler{white-space:pre;line-height:1.25em;min-height:1.25em}\n"
    ".ruler{color:#2a6ebb;border-bottom:1px solid #a9c6e8;margin:.2em 0;user-select:none;"
    "position:relative}\n"
    // The pitch stands in the margin left of its ruler.
    ".ruler::before{content:attr(data-pitch);position:absolute;right:100%;margin-right:1.5ch;"
    "font-size:.75em;color:#fff;background:#2a6ebb;padding:0 .4ch;border-radius:.3em}\n"
    ".ruler .tab{color:#c0392b;font-weight:bold}\n"
    "header.running-text-1{border-bottom:1px dashed #bbb;margin-bottom:1em;color:#444}\n"
    "footer.running-text-2{border-top:1px dashed #bbb;margin-top:1em;color:#444}\n"
    "u{text-decoration:underline}\n"
    "u.double{text-decoration:underline double}\n"
    "b{font-weight:bold}\n"
    "sup,sub{font-size:inherit;line-height:0;vertical-align:baseline;position:relative}\n"
    "sup{top:-.35em}\n"
    "sub{top:.35em}\n"
    ".code{font-size:.5em;vertical-align:.35em;color:#b35900;outline:1px solid #b35900}\n"
    ".stop{white-space:normal;background:#fdecea;border:1px solid #c0392b;color:#922;"
    "padding:.5em;margin:.5em 0}\n"
    "hr.page-break{border:0;border-top:2px dashed #999;margin:1.5em 0}\n"
    ".legend,.problems{background:#fff;margin:0 auto 2em;padding:1em 2em;max-width:80ch}\n"
    ".legend h2,.problems h2{font-size:1em;margin:0 0 .5em}\n"
    ".legend td{padding:.1em 1em .1em 0}\n";

// Background colours that tell apart attribute values with no named meaning.
constexpr const char* kUnknownColours[] = {"#ffe08a", "#b6e3ff", "#ffc7d9", "#c8f0c0",
                                           "#e0ccff", "#ffd2a8", "#c9f2ee", "#f0d9b5"};

// Works in a single pass, so the ampersand of an entity just written is not escaped again. Both
// quote characters are covered because results also go into attribute values such as title and
// data-pitch. Bytes of multi-byte UTF-8 characters pass through unchanged.
std::string escape(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// The elements an attribute's parts become, outermost first, so that
// other tools reading the HTML (pandoc) see emphasis where the document has it.
struct PartTag {
    // A pointer to member lets styled test each flag in a loop; adding an emphasis takes one table
    // row, and the row's position decides the nesting.
    bool AttributeParts::*part;
    const char* open;
    const char* close;
};

constexpr PartTag part_tags[] = {
    {&AttributeParts::bold, "<b>", "</b>"},
    {&AttributeParts::underline, "<u>", "</u>"},
    {&AttributeParts::double_underline, "<u class=\"double\">", "</u>"},
    {&AttributeParts::superscript, "<sup>", "</sup>"},
    {&AttributeParts::subscript, "<sub>", "</sub>"},
};

// bare: the emphasis elements alone, without the span that names the value.
std::string styled(uint8_t attribute, const std::string& inner, bool bare = false) {
    if (attribute == 0) return inner;
    AttributeParts p = attribute_parts(attribute);
    std::string v = std::to_string(attribute);
    std::string title = escape(attribute_description(attribute));
    // An unnamed value has no emphasis element to offer, so in bare mode only the text remains.
    // Otherwise it gets the class ax-N, whose background colour style_block writes for the same
    // number.
    if (!p.known && bare) return inner;
    if (!p.known)
        return "<span class=\"a ax ax-" + v + "\" data-attribute=\"" + v + "\" title=\"" + title +
               "\">" + inner + "</span>";
    std::string open, close;
    for (const PartTag& t : part_tags) {
        if (!(p.*(t.part))) continue;
        open += t.open;
        // Closing tags are put in front, so they mirror the opening ones: bold with underline
        // opens as <b><u> and closes as </u></b>.
        close = t.close + close;
    }
    if (bare) return open + inner + close;
    return "<span class=\"a\" data-attribute=\"" + v + "\" title=\"" + title + "\">" + open +
           inner + close + "</span>";
}

std::string segment_html(const Segment& s, bool bare = false) {
    // The stylesheet sets the code class at half size, so its two hex digits together take the
    // single column that the document byte occupies. The digits need no escaping.
    std::string inner = s.code ? "<span class=\"code\" title=\"document byte 0x" + s.text +
                                     ", no character of its own\">" + s.text + "</span>"
                               : escape(s.text);
    return styled(s.attribute, inner, bare);
}

// A line without segments still yields a div, and the min-height in the stylesheet keeps it one
// line tall, so blank lines hold their place on the sheet.
std::string line_html(const Line& line) {
    std::string s = "<div class=\"line\">";
    for (const Segment& seg : line.segments) s += segment_html(seg);
    return s + "</div>\n";
}

std::string pitch_text(uint8_t pitch) {
    if (pitch >= 0x21 && pitch < 0x7F) return std::string(1, static_cast<char>(pitch));
    return "0x" + std::to_string(pitch);
}

// One character per column: a tab stop, a digit at every tenth column,
// dots between.
std::string ruler_html(const Ruler& r) {
    std::string stops;
    // This list names every stop, including one at or beyond the width, which the drawing loop
    // below does not reach.
    for (size_t t : r.tab_stops) stops += (stops.empty() ? "" : " ") + std::to_string(t);
    std::string pitch = escape(pitch_text(r.pitch));
    std::string s = "<div class=\"ruler\" aria-hidden=\"true\" data-width=\"" +
                    std::to_string(r.width) + "\" data-pitch=\"" + pitch + "\" data-tab-stops=\"" +
                    stops + "\" title=\"format line: " + std::to_string(r.width) +
                    " columns, pitch " + pitch + ", tab stops " + (stops.empty() ? "none" : stops) +
                    "\">";
    for (size_t c = 0; c < r.width; ++c) {
        // binary_search relies on tab_stops being in ascending order. A stop takes precedence over
        // the digit, so a stop at column 20 shows T and not 2.
        if (std::binary_search(r.tab_stops.begin(), r.tab_stops.end(), c)) {
            s += "<span class=\"tab\" data-column=\"" + std::to_string(c) + "\">T</span>";
        } else if (c > 0 && c % 10 == 0) {
            // The digit counts tens and starts over after nine: column 30 shows 3, column 100
            // shows 0 and column 120 shows 2.
            s += static_cast<char>('0' + (c / 10) % 10);
        } else {
            s += '.';
        }
    }
    return s + "</div>\n";
}

// With rulers false, ruler items are dropped but the lines around them stay; a stop notice is
// written in either case.
std::string items_html(const std::vector<LayoutItem>& items, bool rulers) {
    std::string s;
    for (const LayoutItem& item : items) {
        switch (item.kind) {
            case LayoutItem::Kind::kRuler:
                if (rulers) s += ruler_html(item.ruler);
                break;
            case LayoutItem::Kind::kLine:
                s += line_html(item.line);
                break;
            case LayoutItem::Kind::kStop:
                s += "<div class=\"stop\" role=\"note\">The document cannot be read beyond this "
                     "point: " +
                     escape(item.why) + "</div>\n";
                break;
        }
    }
    return s;
}

// A reader of HTML takes a run of spaces for one: the columns a run keeps
// (a tab's, a table's) survive as no-break spaces.
std::string columns_kept(const std::string& html) {
    std::string out;
    for (size_t i = 0; i < html.size();) {
        size_t run = 0;
        while (i + run < html.size() && html[i + run] == ' ') ++run;
        if (run >= 2) {
            for (size_t k = 0; k < run; ++k) out += "&nbsp;";
        } else if (run == 1) {
            out += ' ';
        } else {
            out += html[i];
            // Counts the copied byte as a run of one, so that i advances; with run left at 0 the
            // loop would never end.
            run = 1;
        }
        i += run;
    }
    return out;
}

// Lines that wrapped are joined with a space (none where the view cut a
// word); a return inside a paragraph becomes <br>; an empty line ends the
// paragraph.
std::string paragraphs_html(const std::vector<LayoutItem>& items) {
    std::string s, paragraph;
    // Both flags describe the line added last, and they choose the separator when the next line
    // arrives. They are reset with the paragraph so that nothing carries over into a new one.
    bool hard_before = false, cut_before = false;
    auto end_paragraph = [&] {
        if (!paragraph.empty()) s += "<p>" + paragraph + "</p>\n";
        paragraph.clear();
        hard_before = cut_before = false;
    };
    for (const LayoutItem& item : items) {
        if (item.kind == LayoutItem::Kind::kStop) {
            // Text gathered so far is written first, so the notice stands after everything that
            // was read before it.
            end_paragraph();
            s += "<p class=\"stop\">The document cannot be read beyond this point: " +
                 escape(item.why) + "</p>\n";
        }
        if (item.kind != LayoutItem::Kind::kLine) continue;
        std::string text;
        for (const Segment& seg : item.line.segments) {
            // Leading segments made up only of spaces, such as an indent, are dropped, whatever
            // their attribute. A segment that mixes spaces and text is kept whole, and a code
            // always counts as content.
            if (text.empty() && !seg.code && seg.text.find_first_not_of(' ') == std::string::npos)
                continue;
            text += seg.code ? segment_html(seg, true) : columns_kept(segment_html(seg, true));
        }
        if (text.empty()) {
            // Only a blank line that ended in a return separates paragraphs; a blank line that
            // merely wrapped is passed over and leaves the flags as they were.
            if (item.line.hard_end) end_paragraph();
            continue;
        }
        // A return takes precedence over a cut. For a wrapped line the newline acts as a space in
        // HTML, while after a cut nothing is put between: "inter" and "national" join as
        // "international".
        if (!paragraph.empty()) paragraph += hard_before ? "<br>\n" : (cut_before ? "" : "\n");
        paragraph += text;
        hard_before = item.line.hard_end;
        cut_before = item.line.cut_in_word;
    }
    end_paragraph();
    return s;
}

// Gives the widest of at_least, the rulers and the lines. A line may be wider than its ruler: with
// a ruler of 60 and a line whose segments add up to 64 columns, the result is 64.
size_t columns_of(const std::vector<LayoutItem>& items, size_t at_least) {
    size_t n = at_least;
    for (const LayoutItem& item : items) {
        if (item.kind == LayoutItem::Kind::kRuler) n = std::max(n, item.ruler.width);
        if (item.kind != LayoutItem::Kind::kLine) continue;
        size_t used = 0;
        for (const Segment& seg : item.line.segments) used += seg.columns;
        n = std::max(n, used);
    }
    return n;
}

std::string running_text_html(const char* element, const char* cls,
                              const std::vector<LayoutItem>& items, bool paragraphs = false) {
    // Without running text no element is written, so the dashed border that the stylesheet gives
    // it does not appear either.
    if (items.empty()) return "";
    return std::string("<") + element + " class=\"" + cls + "\">\n" +
           (paragraphs ? paragraphs_html(items) : items_html(items, false)) + "</" + element +
           ">\n";
}

std::string style_block(const PageLayout& layout) {
    std::string s = kStyle;
    // k advances for unnamed values only, so colours are dealt out in ascending order of those
    // values. There are eight, so a ninth unnamed value gets the first colour again.
    size_t k = 0;
    for (uint8_t a : layout.attributes) {
        if (attribute_parts(a).known) continue;
        s += ".ax-" + std::to_string(a) +
             "{background:" + kUnknownColours[k++ % std::size(kUnknownColours)] + "}\n";
    }
    return s;
}

std::string legend_html(const PageLayout& layout) {
    if (layout.attributes.empty()) return "";
    std::string s = "<aside class=\"legend\">\n<h2>Attributes</h2>\n<table>\n";
    for (uint8_t a : layout.attributes) {
        // The sample goes through styled like the document text, so the legend shows the same
        // markup and colour as the pages do.
        s += "<tr><td>" + std::to_string(a) + "</td><td>" + styled(a, "Sample") + "</td><td>" +
             escape(attribute_description(a)) + "</td></tr>\n";
    }
    return s + "</table>\n</aside>\n";
}

std::string problems_html(const PageLayout& layout) {
    if (layout.problems.empty()) return "";
    std::string s = "<aside class=\"problems\">\n<h2>Problems found while reading</h2>\n<ul>\n";
    for (const std::string& p : layout.problems) s += "<li>" + escape(p) + "</li>\n";
    return s + "</ul>\n</aside>\n";
}

}  // namespace

std::string render_html(const PageLayout& layout, const HtmlOptions& options) {
    // Running texts repeat on every sheet, so their width is a lower bound for each sheet's own
    // width.
    size_t running_columns = std::max(columns_of(layout.header, 0), columns_of(layout.footer, 0));
    std::string s =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta name=\"generator\" content=\"qlxconv\">\n<title>" +
        escape(options.title) + "</title>\n<style>\n" + style_block(layout) +
        "</style>\n</head>\n<body>\n";
    if (options.sheets) {
        s += "<main class=\"document\">\n";
        for (size_t i = 0; i < layout.sheets.size(); ++i) {
            const Sheet& sheet = layout.sheets[i];
            size_t columns = columns_of(sheet.items, std::max<size_t>(running_columns, 1));
            // The floor passed above is 1, so a result of 1 means that nothing wider was found and
            // the default width applies.
            if (columns <= 1) columns = kDefaultColumns;
            std::string pages;
            for (int p : sheet.pages) pages += (pages.empty() ? "" : " ") + std::to_string(p);
            s += "<section class=\"sheet\" data-sheet=\"" + std::to_string(i + 1) +
                 "\" data-pages=\"" + pages + "\" style=\"--columns:" + std::to_string(columns) +
                 "\">\n";
            s += running_text_html("header", "running-text-1", layout.header);
            s += "<div class=\"body\">\n" + items_html(sheet.items, options.rulers) + "</div>\n";
            s += running_text_html("footer", "running-text-2", layout.footer);
            s += "</section>\n";
        }
        s += "</main>\n";
    } else if (options.paragraphs) {
        s += running_text_html("header", "running-text-1", layout.header, true);
        for (size_t i = 0; i < layout.sheets.size(); ++i) {
            if (i > 0) s += "<hr class=\"page-break\">\n";
            s += paragraphs_html(layout.sheets[i].items);
        }
        s += running_text_html("footer", "running-text-2", layout.footer, true);
        // Returns here, so the paragraph form ends without the legend and the problem list that
        // the other two forms add below.
        return s + "</body>\n</html>\n";
    } else {
        size_t columns = running_columns;
        // The running maximum is passed back in as the floor, so after the loop one width fits all
        // sheets, which share a single column here.
        for (const Sheet& sheet : layout.sheets) columns = columns_of(sheet.items, columns);
        if (columns == 0) columns = kDefaultColumns;
        s += "<main class=\"plain\" style=\"--columns:" + std::to_string(columns) + "\">\n";
        s += running_text_html("header", "running-text-1", layout.header);
        for (size_t i = 0; i < layout.sheets.size(); ++i) {
            if (i > 0) s += "<hr class=\"page-break\">\n";
            s += items_html(layout.sheets[i].items, options.rulers);
        }
        s += running_text_html("footer", "running-text-2", layout.footer);
        s += "</main>\n";
    }
    s += legend_html(layout) + problems_html(layout);
    return s + "</body>\n</html>\n";
}

}  // namespace qlxconv
