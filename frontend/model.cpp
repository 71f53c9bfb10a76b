/*
 * Builds, trims and flattens the blocks of the document model, and works out the widths that rules
 * and tab stops depend on. Text enters a block through add_text, which splits it at tabs and joins
 * neighbours of the same look into one inline. A collector gathers what a reader sends, and
 * send_document plays a gathered document back in the same order, head first and then blocks. The
 * flat text at the end must treat a paragraph split over several blocks as one.
 */
#include "model.h"

#include <algorithm>
#include <cstddef>

#include "format/geometry.h"

namespace frontend {

namespace {

constexpr size_t kShortText = 15;
constexpr size_t kTextAtFirst = 64;

}  // namespace

std::vector<int> regular_tab_columns(int every, int width) {
    std::vector<int> columns;
    // A step of zero would never reach the end of the loop below.
    if (every <= 0) return columns;
    // Stops lie strictly inside the text columns: every 8 in a width of 40 gives 8, 16, 24 and 32,
    // as the limit is 37.
    for (int c = every; c < width - kRulerEnds; c += every) columns.push_back(c);
    return columns;
}

int line_width_of(const SourceLayout& layout) {
    if (layout.left_margin < 0 || layout.right_margin < 0) return kDefaultLineWidth;
    // Both margin columns count as text, so margins 10 and 74 give 65.
    int width = layout.right_margin - layout.left_margin + 1;
    if (width < kMinLineWidth) return kMinLineWidth;
    if (width > kMaxLineWidth) return kMaxLineWidth;
    return width;
}

std::string rule_text(const SourceLayout& layout) {
    // A width of 65 gives 61 dashes: three columns go to the ruler's ends and one keeps the rule
    // from wrapping. A very narrow line still gets one dash.
    int length = line_width_of(layout) - kRulerEnds - 1;
    return std::string(static_cast<size_t>(length > 1 ? length : 1), '-');
}

void add_untabbed_text(Block& b, std::string_view text, AttributeSet attributes, int line) {
    if (text.empty()) return;
    if (!b.content.empty()) {
        Inline& last = b.content.back();
        // The joined inline keeps the line number of its first text; the line passed with later
        // text is dropped.
        if (last.kind == InlineKind::kText && last.attributes == attributes) {
            last.text += text;
            return;
        }
    }
    // Room to grow: text of the same look that follows goes on in this one.
    // Text short enough to stay inside the string keeps to it, so that many
    // short pieces (a table's cells) take no more than they hold.
    Inline i{InlineKind::kText, attributes, {}, line};
    if (text.size() > kShortText) i.text.reserve(std::max(text.size(), kTextAtFirst));
    i.text = text;
    b.content.push_back(std::move(i));
}

void add_text(Block& b, std::string_view text, AttributeSet attributes, int line) {
    // "a\tb" becomes text, tab, text. A tab at either edge or next to another leaves an empty
    // stretch, which add_untabbed_text skips, so no empty inline arises.
    for (size_t tab = text.find('\t'); tab != std::string_view::npos; tab = text.find('\t')) {
        add_untabbed_text(b, text.substr(0, tab), attributes, line);
        add_break(b, InlineKind::kTab, attributes, line);
        text.remove_prefix(tab + 1);
    }
    add_untabbed_text(b, text, attributes, line);
}

void add_break(Block& b, InlineKind kind, AttributeSet attributes, int line) {
    b.content.push_back({kind, attributes, {}, line});
}

Block paragraph(std::string_view text, AttributeSet attributes) {
    Block b;
    add_text(b, text, attributes);
    return b;
}

void trim_spaces(Block& b) {
    // Breaks and tabs count as blank whatever they hold, and so does text of nothing but spaces.
    // Once both loops are done, each edge is text with some other character in it, so the searches
    // below cannot come back empty-handed.
    auto blank = [](const Inline& i) {
        return i.kind != InlineKind::kText || i.text.find_first_not_of(' ') == std::string::npos;
    };
    std::vector<Inline>& c = b.content;
    while (!c.empty() && blank(c.back())) c.pop_back();
    size_t first = 0;
    while (first < c.size() && blank(c[first])) ++first;
    c.erase(c.begin(), c.begin() + static_cast<std::ptrdiff_t>(first));
    if (c.empty()) return;
    // Front and back may be the same inline; the second search runs on the text already cut, so "
    // Title " still ends as "Title".
    c.front().text.erase(0, c.front().text.find_first_not_of(' '));
    c.back().text.erase(c.back().text.find_last_not_of(' ') + 1);
}

void DocumentCollector::begin(SourceDocument& head) {
    // Notes may arrive before the head does; replacing the document would lose them, so they are
    // set aside and put in front of the head's own.
    std::vector<ShownAsText> notes = std::move(document.shown_as_text);
    document = std::move(head);
    document.shown_as_text.insert(document.shown_as_text.begin(), notes.begin(), notes.end());
}

void send_document(const SourceDocument& d, DocumentSink& sink) {
    SourceDocument head;
    head.layout = d.layout;
    head.header = d.header;
    head.footer = d.footer;
    head.shown_as_text = d.shown_as_text;
    sink.begin(head);
    for (const Block& b : d.blocks) sink.add(Block(b));
}

std::string line_text(const Block& b) {
    std::string s;
    for (const Inline& i : b.content) s += i.kind == InlineKind::kText ? i.text : " ";
    return s;
}

std::string plain_text(const SourceDocument& d) {
    std::string out;
    bool continued = false;
    for (const Block& b : d.blocks) {
        // A paragraph that promised to go on but is followed by another kind of block still needs
        // its line end; the same holds after the last block.
        if (continued && b.kind != BlockKind::kParagraph) out += '\n';
        bool part = continued && b.kind == BlockKind::kParagraph;
        continued = b.kind == BlockKind::kParagraph && b.continues;
        switch (b.kind) {
            case BlockKind::kParagraph:
                // Indent and marker belong to the first part only; later parts run straight on
                // from the text before.
                if (!part) out.append(static_cast<size_t>(b.indent), '\t');
                if (!part && !b.marker.empty()) out += b.marker + "\t";
                for (const Inline& i : b.content) {
                    switch (i.kind) {
                        case InlineKind::kText:
                            out += i.text;
                            break;
                        case InlineKind::kSoftBreak:
                            out += ' ';
                            break;
                        case InlineKind::kLineBreak:
                            out += '\n';
                            break;
                        case InlineKind::kTab:
                            out += '\t';
                            break;
                    }
                }
                if (!b.continues) out += '\n';
                break;
            case BlockKind::kBlankLine:
                out += '\n';
                break;
            case BlockKind::kPageBreak:
                out += '\f';
                break;
            case BlockKind::kRule:
                out += rule_text(d.layout) + "\n";
                break;
            case BlockKind::kTabStops:
                break;
        }
    }
    if (continued) out += '\n';
    return out;
}

}  // namespace frontend
