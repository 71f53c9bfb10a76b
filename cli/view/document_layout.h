// A document laid out as the word processor shows it: sheets of lines under
// the rulers of their format lines, each line a row of fixed-pitch columns
// made of attribute runs. The HTML, text and Markdown writers all read this
// one model, so they agree on where lines wrap and pages end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "inspect/inspect.h"

namespace qlxconv {

struct Ruler {
    size_t width = 0;  // columns of text, the format line's width
    uint8_t pitch = 0;
    std::vector<size_t> tab_stops;  // 0-based columns, ascending
    bool operator==(const Ruler&) const = default;
};

// A stretch of one line under one attribute. Every character takes one
// column; a document byte that stands for no one character is kept as a code
// so that each writer can show it in its own way.
struct Segment {
    uint8_t attribute = 0;
    std::string text;  // UTF-8, or the two hex digits of a code
    bool code = false;
    size_t columns = 0;
};

struct Line {
    std::vector<Segment> segments;
    bool hard_end = false;  // ended by a return, not by wrapping
    // Wrapped inside a word that alone filled the line: joined again, the
    // line end is no space.
    bool cut_in_word = false;
};

struct LayoutItem {
    enum class Kind { kRuler, kLine, kStop };
    Kind kind = Kind::kLine;
    Ruler ruler;      // kRuler: the format line in force from here on
    Line line;        // kLine
    std::string why;  // kStop: reading stopped here, and the reason
};

struct Sheet {
    std::vector<int> pages;  // the body pages joined into this sheet
    std::vector<LayoutItem> items;
};

struct PageLayout {
    std::vector<Sheet> sheets;
    std::vector<LayoutItem> header;     // running text 1, shown on every sheet
    std::vector<LayoutItem> footer;     // running text 2
    std::vector<uint8_t> attributes;    // every nonzero attribute used, ascending
    std::vector<std::string> problems;  // what could not be read, in reading order
};

// Why a document cannot be shown at all (no header block, no page index, no
// first page), as one sentence; empty when it can be.
std::string unreadable_reason(std::span<const uint8_t> bytes, const inspect::Document& doc);

// Whether the writer closed this body page because it had no room left (so
// its text goes on in the next page), rather than at a page break.
bool closed_because_full(const inspect::Record& page, const inspect::Record* next);

PageLayout lay_out(const inspect::Document& doc);

// What an attribute value is named for, in the order the parts are shown.
struct AttributeParts {
    bool underline = false;
    bool double_underline = false;
    bool superscript = false;
    bool subscript = false;
    bool bold = false;
    bool known = false;  // false: the value is no combination of the named ones
};
AttributeParts attribute_parts(uint8_t value);
std::string attribute_description(uint8_t value);  // "underline + bold", "attribute 9"

}  // namespace qlxconv
