// pandoc's metadata: the title lines given back at the top, and the
// running texts.
#include <string>
#include <string_view>

#include "pandoc/walker.h"

namespace frontend::pandoc {

namespace {

// Appends the text of one metadata value to into, calling itself for the items of a list. A list
// of "A" and "B" becomes "A; B".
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
        // The list is the case that recurses directly, so it needs its own guard; it counts in the
        // same w.depth as the inlines and so shares their bound.
        Deeper guard(w);
        if (guard.too_deep()) return fail(w, "metadata nested too deeply");
        for (size_t i = 0; i < c->size(); ++i) {
            if (i > 0) add_text(into, "; ", a);
            if (!meta_text(w, (*c)[i], into, a)) return false;
        }
    }
    return true;  // a map or a flag has no text of its own
}

// Turns the flattened block into a plain string: text as it is, a hard line break as a line end,
// anything else as one space. "A", line break, "B" gives two lines; with a soft break it gives "A
// B".
std::string running_text(const Block& b) {
    std::string s;
    for (const Inline& i : b.content) {
        if (i.kind == InlineKind::kText) s += i.text;
        s += i.kind == InlineKind::kLineBreak ? "\n" : i.kind == InlineKind::kText ? "" : " ";
    }
    return s;
}

}  // namespace

bool read_meta(Walker& w, const Json& meta, SourceDocument& d) {
    if (!meta.is_object()) return fail(w, "the metadata is not an object");
    for (const TitleLine& row : kTitleLines) {
        auto v = meta.find(row.key);
        if (v == meta.end()) continue;
        Block b;
        // Must be set before meta_text runs: note_text_only reads it to name the place at once,
        // instead of queueing the element for a paragraph.
        w.meta_place = row.place;
        // fail keeps the first message, so this general one shows only when the value failed
        // without a message, as MetaInlines without content does.
        if (!meta_text(w, *v, b, 0)) return fail(w, "unreadable metadata");
        w.layout->title_line(row, std::move(b));
    }
    std::string* running[] = {&d.header, &d.footer};
    constexpr std::string_view kRunningKeys[] = {"header", "footer"};
    constexpr std::string_view kRunningPlaces[] = {"the header", "the footer"};
    // The three arrays run in parallel: index 0 is the header and 1 the footer in each. A key that
    // is absent leaves its string untouched.
    for (size_t i = 0; i < 2; ++i) {
        auto v = meta.find(kRunningKeys[i]);
        if (v == meta.end()) continue;
        Block b;
        w.meta_place = kRunningPlaces[i];
        if (!meta_text(w, *v, b, 0)) return fail(w, "unreadable metadata");
        *running[i] = running_text(b);
    }
    // Cleared so that elements noted in the body are queued and placed by their paragraph, not by
    // the last metadata field.
    w.meta_place = {};
    return true;
}

}  // namespace frontend::pandoc
