// The filter's own reading of a stream, item by item: its reader, lexer,
// dispatcher and handlers over the bytes, in the driver's loop, noting the
// offset at which each text stretch, token and stray byte ended. It is what
// the stream scanner of format/ is held against.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "format/stream_scan.h"

namespace qt {

struct FilterReading {
    std::vector<StreamItem> items;  // the scanner's form; a kEnd last unless cut
    bool page_limit = false;        // the page index filled up before the end: items stop there
};

FilterReading filter_reading(std::string_view input);

// "" when the scanner reads input as the filter does, up to where the
// filter's reading stops; otherwise both readings, for a failure message.
std::string reading_difference(std::string_view input);

// "" when every way of taking input through the scanner gives the items the
// whole stream in memory gives: with its passes over stretches or byte by
// byte, whole or fed in pieces of many sizes, and item by item or stray by
// stray; otherwise the first way that differs, for a failure message.
std::string scan_ways_difference(std::string_view input);

}  // namespace qt
