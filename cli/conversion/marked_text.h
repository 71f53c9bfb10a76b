// A text whose byte-order mark says it is in UTF-16 or UTF-32, decoded to
// the UTF-8 the front end reads before its format reads it.
#pragma once

#include <string>

#include "conversion/input_hints.h"

namespace qlxconv {

// Rewrites copy, the private copy of the input shown as `shown`, as UTF-8
// without the mark. What does not decode becomes U+FFFD and is said in one
// line. 0, or the exit status with its message said (a cancel is not said):
// kExitDataError when nothing of it decodes.
int decode_marked_copy(const std::string& shown, const std::string& copy, ByteOrderMark mark);

}  // namespace qlxconv
