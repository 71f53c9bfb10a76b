// Composes a document model, converts the stream through the filter and
// reads the document back as qlxconv dump --text shows it.
#pragma once

#include <string>
#include <vector>

#include "inspect/inspect.h"
#include "model.h"
#include "stream_writer.h"
#include "support/test_support.h"

namespace ft {

struct RoundTrip {
    frontend::Stream stream;
    int status = -1;
    std::vector<std::string> violations;  // what check finds wrong
    std::vector<std::string> pages;       // each body page's text
    std::string header;                   // running text 1
    std::string footer;                   // running text 2
    inspect::Document document;
};

RoundTrip round_trip(const frontend::Document& d);

// The body pages joined: what a reader sees from the first page to the last.
std::string body_text(const RoundTrip& r);

// Where a page ends inside a word: the index of the first page of such a
// pair, or -1 when every page end falls between words.
int page_end_inside_word(const RoundTrip& r);

// The text with each character as the document can hold it: spelled with
// others, '?' or nothing where the writer says it has to be.
std::string as_stored(const std::string& utf8);

// The UTF-8 of a code page 437 code.
std::string cp437_utf8(int code);

// Whitespace runs as one space, no space at the start or end of a line,
// page ends removed: what survives of a text whatever wraps it.
std::string squeeze(const std::string& text);

}  // namespace ft
