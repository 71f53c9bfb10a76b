// Running text as a browser shows it: a run of spaces and tabs is one space.
// Internal to the Markdown reader; here so that the two ways of finding where
// text stops being shown as written can be held against each other.
#pragma once

#include <cstddef>
#include <string_view>

namespace frontend::markdown {

// How much of s is shown as it stands: the bytes before the first tab, or
// the first space after a space (after_space: one stands before s). Eight
// bytes at a time, since nearly all text is shown so.
size_t shown_as_written(std::string_view s, bool after_space);
// The same, a byte at a time.
size_t shown_as_written_bytewise(std::string_view s, bool after_space);

}  // namespace frontend::markdown
