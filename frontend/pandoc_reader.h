// pandoc's JSON document (what `pandoc -t json` writes) walked into the model.
#pragma once

#include <string>
#include <string_view>

#include "model.h"

namespace frontend {

// The JSON forms this reader knows: pandoc-api-version 1.21 up to 1.23. The
// older form had another table layout and is refused rather than guessed at.
inline constexpr int kPandocApiMajor = 1;
inline constexpr int kPandocApiOldestMinor = 21;
inline constexpr int kPandocApiNewestMinor = 23;

struct PandocRead {
    bool ok = false;
    std::string error;  // one line, when !ok
    // Elements the model has no form for are kept as their text and listed
    // in shown_as_text, each named by what it is and by the text it is in,
    // since the source has no lines to point to: "math in the heading
    // “Results”", "struck-out text in the paragraph that begins “We…”".
    SourceDocument document;
};

// Never throws and never recurses without bound: a malformed or too deeply
// nested document is an error, and then `document` is empty.
PandocRead read_pandoc_json(std::string_view json);

}  // namespace frontend
