// The round-trip property's text side, shared by the tests and the fuzzer:
// what survives of a text in a document, and whether a page end cuts a word.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "model.h"

namespace ft {

// The first page of a pair whose end falls inside a word, or -1. A word of
// allowed_word bytes or more may be cut: it cannot fit on any page.
int page_end_inside_word(const std::vector<std::string>& pages, size_t allowed_word = SIZE_MAX);

// The document with each run of text, marker and running text composed as
// the stream writer composes them, one at a time: a mark at the start of a
// run does not compose with the run before it.
frontend::SourceDocument composed(const frontend::SourceDocument& d);

// The text with each character as the document can hold it: spelled with
// others, '?' or nothing where the writer says it has to be.
std::string as_stored(const std::string& utf8);

// The UTF-8 of a code page 437 code.
std::string cp437_utf8(int code);

// Whitespace runs as one space, no space at the start or end of a line,
// page ends removed: what survives of a text whatever wraps it.
std::string squeeze(const std::string& text);

// Every space, tab, line end and page end removed.
std::string without_space(const std::string& text);

}  // namespace ft
