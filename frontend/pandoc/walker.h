// The walk of pandoc's JSON document that the reader's parts share: the
// walker's state, the shapes of an element's content, and the way blocks are
// set apart. Internal to the pandoc reader; pandoc_reader.h is its face.
#pragma once

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "layout.h"
#include "model.h"

namespace frontend::pandoc {

using Json = nlohmann::json;

// pandoc's own readers nest far less; the bound keeps a hostile document from
// exhausting the stack of this recursive walk.
inline constexpr int kMaxDepth = 256;

struct PendingNote {
    const Json* blocks;
    size_t top_block;
};

// An element shown by its text whose place is named once the paragraph
// that holds it is whole; one in a paragraph without text is named by the
// next that has some.
struct Unplaced {
    size_t index = 0;  // into shown_as_text
    bool before = false;
};

// How a place is named: by the paragraph's first words, a heading's whole
// text, or the first of the lines that raw markup or code became.
enum class PlaceKind : uint8_t { kParagraph, kHeading, kLines };

struct Walker {
    Layout* layout = nullptr;
    std::vector<PendingNote> notes;
    std::vector<ShownAsText> shown_as_text;
    std::vector<Unplaced> unplaced;
    // While the metadata is read: the field its elements are in ("the
    // title"), which names their place.
    std::string_view meta_place;
    // What a paragraph is called where it stands: a table cell, a note.
    std::string_view container;
    std::string error;
    size_t top_block = 0;
    int depth = 0;
};

bool fail(Walker& w, std::string_view what);

// An element is {"t": tag, "c": content}; content is null when absent.
bool element(const Json& e, std::string_view& tag, const Json*& content);
// Content shaped as an array of at least n items.
const Json* array_of(const Json* c, size_t n);
const std::string* string_at(const Json& a, size_t i);
bool int_at(const Json& a, size_t i, int64_t& v);

// A name from the document, fit for a one-line message.
std::string shown(std::string_view name);

// An element the model has no form for, named by what a person calls it
// ("struck-out text"); its place follows from place_notes.
void note_text_only(Walker& w, std::string what);
// The elements noted since the last paragraph with text are in b, just
// made, or (when b has none) before the next.
void place_notes(Walker& w, const Block& b, PlaceKind kind = PlaceKind::kParagraph);
void place_notes(Walker& w, std::string_view text, PlaceKind kind);
// Those still unplaced once the document is read are at its end.
void place_rest(Walker& w);

// "raw HTML", "raw LaTeX": what a person calls markup of pandoc's format.
std::string raw_kind(std::string_view format);

// Inline text: line ends and tabs inside it are only white space.
void add_inline_text(Block& b, std::string_view text, AttributeSet a);

// Markup as the Markdown reader shows it: HTML by the text between its tags,
// a comment not at all; markup of another kind as it stands.
bool html_comment(std::string_view html);
std::string raw_text(std::string_view format, std::string_view text);

// Nesting guard for both walks.
struct Deeper {
    Walker& w;
    explicit Deeper(Walker& walker) : w(walker) { ++w.depth; }
    ~Deeper() { --w.depth; }
    Deeper(const Deeper&) = delete;
    Deeper& operator=(const Deeper&) = delete;
    bool too_deep() const { return w.depth > kMaxDepth; }
};

bool walk_block(Walker& w, const Json& e);
bool walk_blocks(Walker& w, const Json& list);
bool walk_inlines(Walker& w, Block& into, const Json& list, AttributeSet a);
// Blocks flattened to one line of text: a table cell, a metadata value.
bool flatten_blocks(Walker& w, const Json& list, Block& into, AttributeSet a);

bool table(Walker& w, const Json* c);

// The title lines and running texts of the metadata.
bool read_meta(Walker& w, const Json& meta, SourceDocument& d);

}  // namespace frontend::pandoc
