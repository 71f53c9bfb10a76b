#include "model.h"

namespace frontend {

namespace {

// The filter's default format line is 75 bytes: two lead bytes, 72 columns
// of text and the line end.
constexpr int kDefaultTextColumns = 72;

}  // namespace

std::vector<int> regular_tab_columns(int every) {
    std::vector<int> columns;
    if (every <= 0) return columns;
    for (int c = every; c < kDefaultTextColumns; c += every) columns.push_back(c);
    return columns;
}

void add_text(Block& b, std::string_view text, AttributeSet attributes) {
    if (text.empty()) return;
    if (!b.content.empty()) {
        Inline& last = b.content.back();
        if (last.kind == InlineKind::kText && last.attributes == attributes) {
            last.text.append(text);
            return;
        }
    }
    b.content.push_back({InlineKind::kText, attributes, std::string(text)});
}

void add_break(Block& b, InlineKind kind, AttributeSet attributes) {
    b.content.push_back({kind, attributes, {}});
}

Block paragraph(std::string_view text, AttributeSet attributes) {
    Block b;
    add_text(b, text, attributes);
    return b;
}

std::string plain_text(const Document& d) {
    std::string out;
    for (const Block& b : d.blocks) {
        switch (b.kind) {
            case BlockKind::kParagraph:
                out.append(static_cast<size_t>(b.indent), '\t');
                if (!b.marker.empty()) out += b.marker + '\t';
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
                out += '\n';
                break;
            case BlockKind::kBlankLine:
                out += '\n';
                break;
            case BlockKind::kPageBreak:
                out += '\f';
                break;
            case BlockKind::kRule:
                out += '\n';
                break;
            case BlockKind::kTabStops:
                break;
        }
    }
    if (!d.header.empty()) out += d.header + '\n';
    if (!d.footer.empty()) out += d.footer + '\n';
    return out;
}

}  // namespace frontend
