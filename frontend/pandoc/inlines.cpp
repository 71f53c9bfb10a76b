// The inline elements of pandoc's document, each into the paragraph that
// holds it.
#include <string>
#include <utility>

#include "pandoc/walker.h"

namespace frontend::pandoc {

namespace {

using InlineHandler = bool (*)(Walker& w, Block& b, const Json* c, AttributeSet a);

// The content pointer is null when the element had no "c" at all, so it is tested before its type.
// The text goes through add_inline_text, which turns line ends and tabs inside it into spaces.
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
    // array_of has checked that at least two items are there, so index 1 can be read without
    // another test. The attributes at index 0 are not looked at.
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

// [format, text]
bool raw_inline(Walker& w, Block& b, const Json* c, AttributeSet a) {
    const std::string* format = c == nullptr ? nullptr : string_at(*c, 0);
    const std::string* text = c == nullptr ? nullptr : string_at(*c, 1);
    if (format == nullptr || text == nullptr) return fail(w, "RawInline without its text");
    // This test has to come before note_text_only: a comment adds nothing to the paragraph and
    // must not be listed as shown by its text either. Only the exact format "html" is handled this
    // way, as in raw_text; any other format is noted and its text added as it stands.
    if (*format == "html" && html_comment(*text)) return true;
    note_text_only(w, raw_kind(*format));
    add_inline_text(b, raw_text(*format, *text), a);
    return true;
}

// [quote type, inlines]
bool quoted(Walker& w, Block& b, const Json* c, AttributeSet a) {
    const Json* q = array_of(c, 2);
    std::string_view type;
    const Json* unused = nullptr;
    // The quote type is itself a tagged element, so element() takes it apart; its content is of no
    // use here, but the call needs somewhere to put it.
    if (q == nullptr || !element((*q)[0], type, unused)) return fail(w, "Quoted without its type");
    // Any tag other than "SingleQuote" gets double quotation marks.
    bool single = type == "SingleQuote";
    add_text(b, single ? "\u2018" : "\u201C", a);
    // The marks are added on either side of the walk, so the order of these calls is the order in
    // the paragraph. They carry the surrounding attributes a, while the inlines between may add
    // their own.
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

// Collects what was added to b after a remembered point: run number first, from byte offset on,
// then each later run whole. Anything that is not text counts as one space, so a link text broken
// over two lines compares as "one two". An offset equal to the first run's length is valid and
// gives an empty piece.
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
    // With a last run "see " and a link text "docs", first is that run's index and offset is 4. If
    // the new text joins the run, it becomes "see docs" and text_since cuts it back to "docs"; if
    // it starts a run of its own, the old run yields nothing from byte 4 and the new one is taken
    // whole. Both values must be taken before the walk, which changes b.
    size_t first = joins ? b.content.size() - 1 : b.content.size();
    size_t offset = joins ? b.content.back().text.size() : 0;
    if (!walk_inlines(w, b, (*l)[1], a)) return false;
    // Read before the parenthesis is added, so that only the link's own text is compared with the
    // target. Text "x" with target "mailto:x" counts as showing it; text "docs" with target "x"
    // becomes "docs (x)".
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
    // Three items are required although only the alternative text is walked; the target does not
    // reach the paragraph.
    const Json* i = array_of(c, 3);
    if (i == nullptr) return fail(w, "Image without its alternative text");
    return walk_inlines(w, b, (*i)[1], a);
}

bool note(Walker& w, Block& b, const Json* c, AttributeSet a) {
    if (c == nullptr || !c->is_array()) return fail(w, "Note without its blocks");
    // Only a pointer to the note's blocks is kept, so the parsed JSON must outlive the walk. The
    // current top-level block is stored with it, because the blocks are walked much later and an
    // error in them should name the block that refers to the note. The size after the push is the
    // note's number: the first gives "[1]", which walk_notes repeats as index plus one.
    w.notes.push_back({c, w.top_block});
    add_text(b, "[" + std::to_string(w.notes.size()) + "]", a);
    return true;
}

// One row ties a tag to the function that reads its content; adds is merged into the attributes
// that the handler gets, so one handler can serve several styles.
struct InlineRow {
    std::string_view tag;
    InlineHandler handler;
    AttributeSet adds;
    // What a person calls it, where the model has no form for it and it is
    // counted; null where it has one.
    const char* shown_as;
};

constexpr InlineRow kInlineTable[] = {
    //  tag            handler      adds          shown by its text as
    {"Str", str, 0, nullptr},
    {"Space", space, 0, nullptr},
    {"SoftBreak", soft_break, 0, nullptr},
    {"LineBreak", line_break, 0, nullptr},
    {"Emph", styled, kEmphasisShown, nullptr},
    {"Underline", styled, kUnderlineShown, nullptr},
    {"Strong", styled, kStrongShown, nullptr},
    {"Superscript", styled, kSuperscript, nullptr},
    {"Subscript", styled, kSubscript, nullptr},
    {"Strikeout", styled, 0, "struck-out text"},
    {"SmallCaps", styled, 0, "small capitals"},
    {"Quoted", quoted, 0, nullptr},
    {"Cite", cite, 0, "a citation"},
    {"Code", second_text, 0, nullptr},
    {"Math", second_text, 0, "math"},
    {"RawInline", raw_inline, 0, nullptr},  // counts itself: a comment is not shown at all
    {"Link", link, 0, nullptr},
    {"Image", image, 0, nullptr},
    {"Note", note, 0, nullptr},
    {"Span", span, 0, nullptr},
};

// Takes the element apart and hands it to the first row with its tag. Attributes are only ever
// added on the way down, so Strong inside Emph reaches its text with both set.
bool walk_inline(Walker& w, Block& b, const Json& e, AttributeSet a) {
    std::string_view tag;
    const Json* c = nullptr;
    if (!element(e, tag, c)) return fail(w, "an inline element without its tag");
    for (const InlineRow& row : kInlineTable) {
        if (row.tag != tag) continue;
        // Noted before the content is walked, so an outer element is listed ahead of those inside
        // it: struck-out text holding math gives "struck-out text", then "math".
        if (row.shown_as != nullptr) note_text_only(w, row.shown_as);
        return row.handler(w, b, c, a | row.adds);
    }
    // An unknown tag stops the whole read instead of being skipped, so no content is dropped
    // without a message.
    return fail(w, "unknown inline element " + shown(tag));
}

}  // namespace

// Handlers with inline content call back into this function, so the recursion passes through here
// and the depth is counted here. A depth of 256 is still read and 257 fails. The guard's
// destructor lowers the count again on every return, early ones included.
bool walk_inlines(Walker& w, Block& into, const Json& list, AttributeSet a) {
    Deeper guard(w);
    if (guard.too_deep()) return fail(w, "elements nested too deeply");
    if (!list.is_array()) return fail(w, "inline content that is not a list");
    for (const Json& e : list) {
        if (!walk_inline(w, into, e, a)) return false;
    }
    return true;
}

}  // namespace frontend::pandoc
