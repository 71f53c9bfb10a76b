/*
 * Builds the text by plain concatenation: describe() walks the blocks in order, line() renders one
 * block and run() renders one inline of it. Only paragraphs reach run(); the other block kinds
 * return early with a fixed word or their tab columns. Header and footer follow the blocks, and
 * only when they are not empty, so a test without them need not mention them. Nothing is escaped.
 */
#include "model_text.h"

namespace frontend_test {

namespace {

using frontend::AttributeSet;
using frontend::Block;
using frontend::BlockKind;
using frontend::Inline;
using frontend::InlineKind;

struct AttributeLetter {
    AttributeSet bit;
    char letter;
};

// The order here is the order of the letters in the braces, so bold and underlined is always
// {BU|...}, whatever the nesting was.
constexpr AttributeLetter kLetters[] = {
    {frontend::kBold, 'B'},        {frontend::kUnderline, 'U'}, {frontend::kDoubleUnderline, 'D'},
    {frontend::kSuperscript, '^'}, {frontend::kSubscript, '_'},
};

std::string run(const Inline& i) {
    std::string body;
    switch (i.kind) {
        case InlineKind::kText:
            body = i.text;
            break;
        case InlineKind::kSoftBreak:
            body = "<sb>";
            break;
        case InlineKind::kLineBreak:
            body = "<lb>";
            break;
        case InlineKind::kTab:
            body = "<tab>";
            break;
    }
    if (i.attributes == 0) return body;
    std::string letters;
    for (const AttributeLetter& l : kLetters) {
        if (i.attributes & l.bit) letters += l.letter;
    }
    return "{" + letters + "|" + body + "}";
}

std::string line(const Block& b) {
    switch (b.kind) {
        case BlockKind::kBlankLine:
            return "<blank>";
        case BlockKind::kPageBreak:
            return "<page>";
        case BlockKind::kRule:
            return "<rule>";
        case BlockKind::kTabStops: {
            std::string s = "<tabs";
            for (size_t i = 0; i < b.tab_columns.size(); ++i) {
                // Columns 3 and 6 give "<tabs 3,6>"; an empty list gives "<tabs>".
                s += (i == 0 ? " " : ",") + std::to_string(b.tab_columns[i]);
            }
            return s + ">";
        }
        case BlockKind::kParagraph:
            break;
    }
    // One '>' per indent, before the marker: an item one indent in reads ">[*]a1".
    std::string s(static_cast<size_t>(b.indent), '>');
    if (!b.marker.empty()) s += "[" + b.marker + "]";
    for (const Inline& i : b.content) s += run(i);
    return s;
}

}  // namespace

std::string describe(const frontend::SourceDocument& d) {
    std::string s;
    for (const Block& b : d.blocks) s += line(b) + "\n";
    if (!d.header.empty()) s += "header: " + d.header + "\n";
    if (!d.footer.empty()) s += "footer: " + d.footer + "\n";
    return s;
}

}  // namespace frontend_test
