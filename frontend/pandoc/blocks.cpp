// The block elements of pandoc's document, but for tables.
#include <algorithm>
#include <string>
#include <utility>

#include "pandoc/walker.h"

namespace frontend::pandoc {

namespace {

using BlockHandler = bool (*)(Walker& w, const Json* c);

// pandoc gives a task item's box as a character of its own; the box is
// spelled as the Markdown that made it, which every reader shows alike.
void spell_task_box(Block& b) {
    // An empty and a crossed ballot box, each with the space after it, so that a box run into a
    // word stays as it is.
    static constexpr std::string_view kBoxes[][2] = {{"\u2610 ", "[ ] "}, {"\u2612 ", "[x] "}};
    // Only a paragraph with a list marker can open a task item; the same character elsewhere is
    // ordinary text.
    if (b.marker.empty() || b.content.empty() || b.content[0].kind != InlineKind::kText) return;
    std::string& text = b.content[0].text;
    for (const auto& box : kBoxes) {
        if (text.rfind(box[0], 0) == 0) text.replace(0, box[0].size(), box[1]);
    }
}

// The steps depend on their order: the box can be spelled only once the inlines are in the block,
// and end_paragraph takes the block away, so notes go before it. On failure the paragraph is never
// ended, and false travels up through each caller to stop the walk.
bool inline_paragraph(Walker& w, const Json& inlines, Role role) {
    Block b = w.layout->begin_paragraph();
    if (!walk_inlines(w, b, inlines, 0)) return false;
    spell_task_box(b);
    place_notes(w, b);
    w.layout->end_paragraph(std::move(b), role);
    return true;
}

// Plain is what a tight list item holds: nothing sets it apart.
bool plain(Walker& w, const Json* c) {
    // The content is null when the element came without any, so each handler that needs it checks
    // first.
    if (c == nullptr) return fail(w, "Plain without its content");
    return inline_paragraph(w, *c, Role::kPlain);
}

bool para(Walker& w, const Json* c) {
    if (c == nullptr) return fail(w, "Para without its content");
    return inline_paragraph(w, *c, Role::kParagraph);
}

// [[inline]]: the lines of a verse or an address.
bool line_block(Walker& w, const Json* c) {
    if (c == nullptr || !c->is_array()) return fail(w, "LineBlock without its lines");
    Block b = w.layout->begin_paragraph();
    for (size_t i = 0; i < c->size(); ++i) {
        // The lines share one paragraph, with breaks only between them: three lines give two
        // breaks.
        if (i > 0) add_break(b, InlineKind::kLineBreak);
        if (!walk_inlines(w, b, (*c)[i], 0)) return false;
    }
    place_notes(w, b);
    w.layout->end_paragraph(std::move(b), Role::kParagraph);
    return true;
}

// Each source line its own paragraph, so that every line keeps the indent.
void text_lines(Walker& w, std::string_view text, bool code) {
    place_notes(w, text, PlaceKind::kLines);
    w.layout->begin_lines();
    size_t start = 0;
    // "a\nb" gives two lines, and a line end after the b would give a third, empty one, since
    // start may equal the size. Empty text gives no line at all.
    while (!text.empty() && start <= text.size()) {
        size_t end = std::min(text.find('\n', start), text.size());
        w.layout->line(text.substr(start, end - start), code);
        start = end + 1;
    }
    w.layout->end_lines();
}

// [attributes, text]
bool code_block(Walker& w, const Json* c) {
    const std::string* text = c == nullptr ? nullptr : string_at(*c, 1);
    if (text == nullptr) return fail(w, "CodeBlock without its text");
    text_lines(w, *text, true);
    return true;
}

// Whitespace is dropped only at the end, and the rest must match exactly: the markup with anything
// else beside it is not a page break.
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
    // This test has to come before the one for comments, because the HTML page break is itself a
    // comment and would be dropped there.
    if (page_break_markup(*format, *text)) {
        w.layout->page_break();
        return true;
    }
    if (*format == "html" && html_comment(*text)) return true;
    // Reached only by markup that ends up as visible text; page breaks and comments have returned
    // by now without a note.
    note_text_only(w, raw_kind(*format) + " block");
    text_lines(w, raw_text(*format, *text), false);
    return true;
}

bool block_quote(Walker& w, const Json* c) {
    if (c == nullptr) return fail(w, "BlockQuote without its blocks");
    w.layout->open_quote();
    if (!walk_blocks(w, *c)) return false;
    w.layout->close_quote();
    return true;
}

// A loose list is one whose items hold paragraphs rather than plain text.
bool tight(const Json& items) {
    // One Para directly in any item makes the whole list loose. Blocks deeper down, such as those
    // of a nested list, are not looked at. An item that is no array is passed over here, and
    // walk_blocks fails on it later.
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

template <typename Marker>
bool list_items(Walker& w, const Json& items, Marker marker) {
    // The layout is told of the spacing before the first item, hence a pass over all the items
    // ahead of the walk.
    w.layout->open_list(tight(items));
    for (const Json& item : items) {
        // The marker is asked for exactly once per item and in order, since for a numbered list
        // each call counts on.
        w.layout->open_item(marker());
        if (!walk_blocks(w, item)) return false;
        w.layout->close_item();
    }
    w.layout->close_list();
    return true;
}

bool bullet_list(Walker& w, const Json* c) {
    if (c == nullptr || !c->is_array()) return fail(w, "BulletList without its items");
    return list_items(w, *c, [] { return std::string(kBullet); });
}

// Counts a to z, then aa, ab and so on. There is no zero digit, hence the n - 1: 28 gives 27 % 26
// = 1, a "b", then 27 / 26 = 1, an "a" in front, so "ab". Zero or less gives an empty string.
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
    // Falling order matters, with the subtractive pairs in their places: the loop takes the
    // largest value that fits, so 1994 goes 1000, 900, 90, 4 and gives MCMXCIV.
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

// Item 3 in UpperRoman with TwoParens is "(III)". A style not named here gives digits, and a
// delimiter not named here gives a full stop.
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
    // The size is tested before entries 1 and 2 are read, so the order of these conditions
    // matters. Style and delimiter are elements of which only the tag counts.
    if (l == nullptr || !int_at((*l)[0], 0, start) || (*l)[0].size() < 3 ||
        !element((*l)[0][1], style, unused) || !element((*l)[0][2], delimiter, unused) ||
        !(*l)[1].is_array()) {
        return fail(w, "OrderedList without its numbering or items");
    }
    // Clamped so that counting on can never overflow.
    int64_t n = std::clamp<int64_t>(start, -1'000'000'000, 1'000'000'000);
    // The lambda holds n by reference, so the count lives here and goes up with each item; a list
    // starting at 4 gives 4, 5, 6.
    return list_items(w, (*l)[1], [&] { return list_number(n++, style, delimiter); });
}

// [[term inlines, [[block]]]]
bool definition_list(Walker& w, const Json* c) {
    if (c == nullptr || !c->is_array()) return fail(w, "DefinitionList without its items");
    for (const Json& item : *c) {
        if (!item.is_array() || item.size() < 2 || !item[1].is_array()) {
            return fail(w, "a definition without its term and definitions");
        }
        // The term is a paragraph of its own, and each of its definitions is then opened and
        // closed separately, however many there are.
        if (!inline_paragraph(w, item[0], Role::kTerm)) return false;
        for (const Json& definition : item[1]) {
            w.layout->open_definition();
            if (!walk_blocks(w, definition)) return false;
            w.layout->close_definition();
        }
    }
    w.layout->set_apart();
    return true;
}

// [level, attributes, inlines]
bool header(Walker& w, const Json* c) {
    const Json* h = array_of(c, 3);
    int64_t level = 0;
    if (h == nullptr || !int_at(*h, 0, level)) return fail(w, "Header without its level");
    // Whether a heading repeats the title shows only after its inlines are walked, and walking
    // them may add notes. These sizes let both lists be cut back to where they stood.
    size_t noted = w.shown_as_text.size();
    size_t unplaced = w.unplaced.size();
    Block b = w.layout->begin_paragraph();
    if (!walk_inlines(w, b, (*h)[2], 0)) return false;
    // The block is simply dropped here: end_paragraph is not called, so the heading leaves nothing
    // behind.
    if (w.layout->repeats_title(b)) {
        // The title stands above already, and what it holds was counted there.
        w.shown_as_text.resize(noted);
        w.unplaced.resize(unplaced);
        return true;
    }
    trim_spaces(b);
    place_notes(w, b, PlaceKind::kHeading);
    w.layout->end_paragraph(std::move(b), Role::kHeading);
    return true;
}

bool horizontal_rule(Walker& w, const Json*) {
    w.layout->rule();
    return true;
}

// [attributes, caption, [block]]
bool figure(Walker& w, const Json* c) {
    const Json* f = array_of(c, 3);
    // The caption is a pair whose second entry holds its blocks; the first is not used.
    if (f == nullptr || !(*f)[1].is_array() || (*f)[1].size() < 2) {
        return fail(w, "Figure without its caption and blocks");
    }
    // The caption comes below the figure's own blocks, and is not walked if those fail.
    return walk_blocks(w, (*f)[2]) && walk_blocks(w, (*f)[1][1]);
}

// [attributes, [block]]
bool div(Walker& w, const Json* c) {
    const Json* d = array_of(c, 2);
    if (d == nullptr) return fail(w, "Div without its blocks");
    // The attributes are passed over and the blocks walked as if they stood in the Div's place.
    return walk_blocks(w, (*d)[1]);
}

bool null_block(Walker&, const Json*) {
    return true;
}

struct BlockRow {
    std::string_view tag;
    BlockHandler handler;
};

// Tags match whole and by case. A tag must have a row here to be read at all, even one that gives
// no output, as Null does.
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

}  // namespace

bool walk_block(Walker& w, const Json& e) {
    std::string_view tag;
    const Json* c = nullptr;
    if (!element(e, tag, c)) return fail(w, "a block element without its tag");
    for (const BlockRow& row : kBlockTable) {
        if (row.tag == tag) return row.handler(w, c);
    }
    // An unknown element ends the walk with an error rather than being left out, so no content
    // goes missing unnoticed.
    return fail(w, "unknown block element " + shown(tag));
}

bool walk_blocks(Walker& w, const Json& list) {
    // Quotes, lists and Divs come back here for their content, so the guard bounds the recursion;
    // without it, deep nesting could use up the stack.
    Deeper guard(w);
    if (guard.too_deep()) return fail(w, "elements nested too deeply");
    if (!list.is_array()) return fail(w, "block content that is not a list");
    for (const Json& e : list) {
        if (!walk_block(w, e)) return false;
    }
    return true;
}

}  // namespace frontend::pandoc
