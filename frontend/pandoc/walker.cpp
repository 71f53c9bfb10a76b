/*
 * Holds what the inline, table and metadata readers share: checked access to the JSON, the record
 * of elements shown only by their text, and the reduction of markup and blocks to plain text. The
 * access functions report a wrong shape by false or null, and their callers turn that into a
 * message through fail. An element noted in the body first goes into a list with no place; the
 * next text handed to place_notes names its place, and place_rest settles what is left at the end.
 * All of this state lives in the Walker, so the order of these calls decides which place an
 * element gets.
 */
#include "pandoc/walker.h"

#include <algorithm>
#include <utility>

namespace frontend::pandoc {

// Keeps only the first message, which comes from the innermost failure; callers further out may
// call it again without hiding the cause. It returns false so that a caller can write "return
// fail(...)".
bool fail(Walker& w, std::string_view what) {
    if (w.error.empty()) w.error = what;
    return false;
}

// Both results point into e and copy nothing, so they are valid only while the JSON tree is alive
// and unchanged. Content may have any shape, and each caller has to check it.
bool element(const Json& e, std::string_view& tag, const Json*& content) {
    if (!e.is_object()) return false;
    auto t = e.find("t");
    if (t == e.end() || !t->is_string()) return false;
    tag = t->get_ref<const std::string&>();
    auto c = e.find("c");
    content = c == e.end() ? nullptr : &*c;
    return true;
}

const Json* array_of(const Json* c, size_t n) {
    if (c == nullptr || !c->is_array() || c->size() < n) return nullptr;
    return c;
}

const std::string* string_at(const Json& a, size_t i) {
    if (!a.is_array() || a.size() <= i || !a[i].is_string()) return nullptr;
    return &a[i].get_ref<const std::string&>();
}

bool int_at(const Json& a, size_t i, int64_t& v) {
    if (!a.is_array() || a.size() <= i || !a[i].is_number_integer()) return false;
    v = a[i].get<int64_t>();
    return true;
}

std::string shown(std::string_view name) {
    constexpr size_t kLongest = 40;
    std::string s;
    // The cast keeps the bytes of non-ASCII characters, which may be negative as char, from being
    // taken for control characters.
    for (char c : name.substr(0, kLongest)) s += static_cast<unsigned char>(c) < 0x20 ? '?' : c;
    return name.size() > kLongest ? s + "..." : s;
}

void note_text_only(Walker& w, std::string what) {
    if (!w.meta_place.empty()) {
        w.shown_as_text.push_back({what + " in " + std::string(w.meta_place), 0});
        return;
    }
    // The index is taken before the push, so it is the position the new entry is about to get. An
    // index stays right when the vector grows, where a pointer might not.
    w.unplaced.push_back({w.shown_as_text.size()});
    w.shown_as_text.push_back({std::move(what), 0});
}

namespace {

// Enough of a paragraph's first words to find it by, and short enough for
// a warning's line.
constexpr size_t kPlaceCharacters = 30;

// The text as one line of at most kPlaceCharacters characters, white space
// run together and control characters as '?'; cut says whether it was cut.
std::string first_words(std::string_view text, bool& cut) {
    std::string s;
    size_t characters = 0;
    cut = false;
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        bool white = c == ' ' || c == '\n' || c == '\r' || c == '\t';
        // White space is dropped at the start and after a space already written, so any run of it
        // leaves one space.
        if (white && (s.empty() || s.back() == ' ')) continue;
        // UTF-8 continuation bytes have the form 10xxxxxx and do not start a character. Counting
        // only the others, and stopping only at one of them, keeps the cut from splitting a
        // character.
        bool starts_character = (c & 0xC0) != 0x80;
        if (starts_character && characters == kPlaceCharacters) {
            cut = true;
            break;
        }
        if (starts_character) ++characters;
        s += white ? ' ' : c < 0x20 || c == 0x7F ? '?' : ch;
    }
    if (!s.empty() && s.back() == ' ') s.pop_back();
    if (!cut) return s;
    // At a word's end, unless that leaves too little to find it by.
    size_t space = s.rfind(' ');
    // With 30 one-byte characters kept and the last space at 26, the text is cut back to 26. With
    // that space at 9, which is not past the middle, the broken word stays.
    if (space != std::string::npos && space > s.size() / 2) s.erase(space);
    return s + "\u2026";
}

std::string place_of(const Walker& w, std::string_view text, PlaceKind kind) {
    bool cut = false;
    std::string words = "\u201C" + first_words(text, cut) + "\u201D";
    switch (kind) {
        case PlaceKind::kHeading:
            return "the heading " + words;
        case PlaceKind::kLines: {
            // Trailing white space is left out, so a final line end does not make one line count
            // as several. The caller has already turned away blank text, so a last visible
            // character exists.
            size_t end = text.find_last_not_of(" \n\r\t");
            bool one = !cut && text.substr(0, end).find('\n') == std::string_view::npos;
            return one ? "the line " + words : "the lines that begin " + words;
        }
        case PlaceKind::kParagraph:
            break;
    }
    std::string noun = w.container.empty() ? "paragraph" : std::string(w.container);
    return "the " + noun + (cut ? " that begins " : " ") + words;
}

}  // namespace

void place_notes(Walker& w, std::string_view text, PlaceKind kind) {
    if (w.unplaced.empty()) return;
    if (text.find_first_not_of(" \n\r\t") == std::string_view::npos) {
        // A blank paragraph cannot be quoted as a place, so the elements stay queued and will be
        // described as before the next text.
        for (Unplaced& u : w.unplaced) u.before = true;
        return;
    }
    std::string place = place_of(w, text, kind);
    for (const Unplaced& u : w.unplaced) {
        // Completes the entry in place: "math" becomes "math in the paragraph" followed by the
        // quoted words.
        w.shown_as_text[u.index].element += (u.before ? " before " : " in ") + place;
    }
    w.unplaced.clear();
}

void place_notes(Walker& w, const Block& b, PlaceKind kind) {
    if (!w.unplaced.empty()) place_notes(w, line_text(b), kind);
}

void place_rest(Walker& w) {
    for (const Unplaced& u : w.unplaced) w.shown_as_text[u.index].element += " at the end";
    w.unplaced.clear();
}

std::string raw_kind(std::string_view format) {
    if (format == "html" || format == "html4" || format == "html5") return "raw HTML";
    if (format == "latex") return "raw LaTeX";
    if (format == "tex") return "raw TeX";
    return "raw " + shown(format);
}

void add_inline_text(Block& b, std::string_view text, AttributeSet a) {
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' || text[i] == '\r' || text[i] == '\t') {
            add_text(b, text.substr(start, i - start), a);
            add_text(b, " ", a);
            start = i + 1;
        }
    }
    add_text(b, text.substr(start), a);
}

namespace {
constexpr std::string_view kSpace = " \t\r\n";
}  // namespace

bool html_comment(std::string_view html) {
    size_t start = html.find_first_not_of(kSpace);
    // rfind with position 0 can match only at the very start, so this is a plain "starts with"
    // test after leading white space.
    return start != std::string_view::npos && html.substr(start).rfind("<!--", 0) == 0;
}

std::string raw_text(std::string_view format, std::string_view text) {
    if (format != "html") return std::string(text);
    if (html_comment(text)) return {};
    std::string between;
    bool in_tag = false;
    // The flag is set before the character is tested and cleared after, so both angle brackets
    // fall away with the tag: "<b>hi</b>" leaves "hi".
    for (char c : text) {
        if (c == '<') in_tag = true;
        if (!in_tag) between += c;
        if (c == '>') in_tag = false;
    }
    // Only the lines that hold text, each without the indent of the markup.
    std::string shown;
    size_t start = 0;
    while (start < between.size()) {
        // The last line may have no line end; find then gives npos, and min brings it back to the
        // size. The next start lies past the end and stops the loop.
        size_t end = std::min(between.find('\n', start), between.size());
        std::string_view line = std::string_view(between).substr(start, end - start);
        size_t first = line.find_first_not_of(kSpace);
        if (first != std::string_view::npos) {
            line = line.substr(first, line.find_last_not_of(kSpace) - first + 1);
            if (!shown.empty()) shown += '\n';
            shown += line;
        }
        start = end + 1;
    }
    return shown;
}

bool flatten_blocks(Walker& w, const Json& list, Block& into, AttributeSet a) {
    std::vector<Block> inner;
    Layout flat([&inner](Block&& b) { inner.push_back(std::move(b)); });
    // The blocks are walked into a temporary layout that collects them in inner. The outer layout
    // is put back before the result is tested, because on failure too w.layout must not be left
    // pointing at a local object.
    Layout* outer = std::exchange(w.layout, &flat);
    bool ok = walk_blocks(w, list);
    w.layout = outer;
    if (!ok) return false;
    for (const Block& b : inner) {
        // Only paragraphs contribute. Each is set off by a space from what into already holds and
        // keeps its marker: "A" followed by an item "B" marked "-" gives "A - B".
        if (b.kind != BlockKind::kParagraph) continue;
        if (!into.content.empty()) add_text(into, " ", a);
        if (!b.marker.empty()) add_text(into, b.marker + " ", a);
        for (const Inline& i : b.content) {
            if (i.kind == InlineKind::kText) {
                add_text(into, i.text, i.attributes | a);
            } else {
                add_text(into, " ", i.attributes | a);
            }
        }
    }
    return true;
}

}  // namespace frontend::pandoc
