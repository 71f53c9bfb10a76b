/*
 * Turns pandoc's JSON text into a source document, or into one error message. The text is parsed
 * without exceptions, the version is checked, and then metadata, top-level blocks and collected
 * notes are walked in that order. All three write through one Layout, whose callback appends the
 * finished blocks to the document. A Walker carries the notes, messages and position between the
 * steps, and its pointers lead into the parsed tree, which therefore has to live until the walk is
 * over.
 */
#include "pandoc_reader.h"

#include <cstdint>
#include <exception>
#include <utility>

#include "pandoc/walker.h"

namespace frontend::pandoc {

namespace {

bool check_version(Walker& w, const Json& root) {
    auto v = root.find("pandoc-api-version");
    int64_t major = 0, minor = 0;
    if (v == root.end() || !int_at(*v, 0, major) || !int_at(*v, 1, minor)) {
        return fail(w,
                    "not a pandoc JSON document of pandoc 2.10 or later (no pandoc-api-version)");
    }
    // The major number must match exactly; the minor may be anything from the oldest to the
    // newest, both included.
    if (major != kPandocApiMajor || minor < kPandocApiOldestMinor ||
        minor > kPandocApiNewestMinor) {
        return fail(w, "pandoc-api-version " + std::to_string(major) + "." + std::to_string(minor) +
                           " is not read (1." + std::to_string(kPandocApiOldestMinor) + " to 1." +
                           std::to_string(kPandocApiNewestMinor) + " are)");
    }
    return true;
}

bool walk_notes(Walker& w) {
    if (w.notes.empty()) return true;
    // Notes inside notes join the end of the list as they are met.
    for (size_t n = 0; n < w.notes.size(); ++n) {
        // Set back to the block that refers to the note, so that an error inside it is reported
        // there and not at the last block.
        w.top_block = w.notes[n].top_block;
        w.layout->set_apart();
        w.layout->open_item("[" + std::to_string(n + 1) + "]");
        w.container = "note";
        // The reference passed on leads into the JSON tree, not into w.notes, so it stays valid
        // when a nested note makes that vector grow.
        if (!walk_blocks(w, *w.notes[n].blocks)) return false;
        w.layout->close_item();
    }
    return true;
}

bool walk_document(Walker& w, const Json& root, SourceDocument& d) {
    if (!root.is_object()) return fail(w, "not a pandoc JSON document");
    if (!check_version(w, root)) return false;
    auto meta = root.find("meta");
    auto blocks = root.find("blocks");
    if (meta == root.end() || blocks == root.end() || !blocks->is_array()) {
        return fail(w, "a pandoc JSON document without its metadata or blocks");
    }
    // The metadata comes first so that its title lines stand above the body. top_block is still 0
    // here, so an error in it is reported without a block number.
    if (!read_meta(w, *meta, d)) return false;
    for (const Json& b : *blocks) {
        // Raised before the walk, so blocks are counted from 1 in messages.
        ++w.top_block;
        if (!walk_block(w, b)) return false;
    }
    if (!walk_notes(w)) return false;
    // Has to wait for the notes, whose text can still give a place to elements left over from the
    // body.
    place_rest(w);
    return true;
}

PandocRead read(std::string_view json) {
    PandocRead result;
    // With exceptions turned off, bad input gives a discarded value, which must be tested before
    // anything else is done with root.
    Json root = Json::parse(json.begin(), json.end(), nullptr, false);
    if (root.is_discarded()) {
        result.error = "pandoc's output is not valid JSON";
        return result;
    }
    SourceDocument d;
    d.layout.tab_columns = default_tab_columns();
    Layout layout([&d](Block&& b) { d.blocks.push_back(std::move(b)); });
    Walker w;
    w.layout = &layout;
    if (!walk_document(w, root, d)) {
        result.error = "malformed pandoc JSON";
        if (w.top_block > 0) result.error += " in block " + std::to_string(w.top_block);
        result.error += ": " + w.error;
        return result;
    }
    result.ok = true;
    result.document = std::move(d);
    // Assigned after the document has been moved in; the other way round, that move would
    // overwrite the list.
    result.document.shown_as_text = std::move(w.shown_as_text);
    return result;
}

}  // namespace

}  // namespace frontend::pandoc

namespace frontend {

PandocRead read_pandoc_json(std::string_view json) {
    // Every access above is checked; only memory running out can throw.
    try {
        return pandoc::read(json);
    } catch (const std::exception& e) {
        PandocRead failed;
        failed.error = std::string("cannot read pandoc's output: ") + e.what();
        return failed;
    }
}

}  // namespace frontend
