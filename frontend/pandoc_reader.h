// pandoc's JSON document (what `pandoc -t json` writes) walked into the model.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "model.h"

namespace frontend {

// The JSON forms this reader knows: pandoc-api-version 1.21 up to 1.23. The
// older form had another table layout and is refused rather than guessed at.
inline constexpr int kPandocApiMajor = 1;
inline constexpr int kPandocApiOldestMinor = 21;
inline constexpr int kPandocApiNewestMinor = 23;

// Elements the model has no form for, kept as their text alone.
struct TextOnlyElement {
    std::string name;  // pandoc's element name: "Strikeout", "Math", ...
    size_t count = 0;
    size_t first_block = 0;  // the source's top-level block, from 1; 0 is the metadata
};

struct PandocRead {
    bool ok = false;
    std::string error;  // one line, when !ok
    Document document;
    std::vector<TextOnlyElement> text_only;  // in the order first met
};

// Never throws and never recurses without bound: a malformed or too deeply
// nested document is an error, and then `document` is empty.
PandocRead read_pandoc_json(std::string_view json);

}  // namespace frontend
