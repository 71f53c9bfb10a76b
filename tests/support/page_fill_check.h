// Holds the format's model of how pages fill (format/page_fill.h) against
// the filter: a stream converted through QLXT, its body pages read back,
// each page's text and run list beside the model's. Shared by the format
// tests and the fuzz target fuzz_page_fill.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace qt {

// An intermediate stream built from choices, a byte or two an element:
// words, line ends, attributes, page breaks, tabs, indents, margins, pitch,
// tab stops, running texts, character codes, placeholders, unlisted tokens,
// stray bytes and long words, repeated as the first byte asks so that a few
// bytes of choices can fill the page index (up to 700,000 bytes).
std::string generated_stream(std::span<const uint8_t> choices);

// "" when the filter's document of stream (converted with the extra option
// given) has the body pages the model predicts, each with the same text and
// run-list sizes, and its status is 11 exactly when the model reaches the
// page limit; otherwise what differs. With scanned_apart_at, the model is
// given the stream's items before that offset and after it each scanned on
// their own, as --split gives it a piece's preamble and the stream it
// repeats.
std::string page_fill_difference(std::string_view stream, std::string_view extra_option = "",
                                 size_t scanned_apart_at = 0);

}  // namespace qt
