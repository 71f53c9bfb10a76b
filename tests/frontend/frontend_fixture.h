// Composes a document model, converts the stream through the filter and
// reads the document back as qlxconv dump --text shows it.
#pragma once

#include <string>
#include <vector>

#include "inspect/inspect.h"
#include "model.h"
#include "round_trip_text.h"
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

RoundTrip round_trip(const frontend::SourceDocument& d);

// The body pages joined: what a reader sees from the first page to the last.
std::string body_text(const RoundTrip& r);

// Where a page ends inside a word: the index of the first page of such a
// pair, or -1 when every page end falls between words.
int page_end_inside_word(const RoundTrip& r);

}  // namespace ft
