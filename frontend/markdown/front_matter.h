// A Markdown document's front matter: the title lines and the header: and
// footer: lines of a leading block between "---" lines.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "layout.h"
#include "model.h"

namespace frontend::markdown {

// The text without the white space around it.
std::string trimmed(std::string_view s);

// The text of each of kTitleLines, in its order; empty where not given.
using TitleTexts = std::array<std::string, std::size(kTitleLines)>;

struct FrontMatter {
    int lines = 0;  // the source lines it took
    TitleTexts title_lines;
};

// Takes a leading front-matter block off the text; the running texts go
// into d.
FrontMatter take_front_matter(std::string_view& text, SourceDocument& d);

}  // namespace frontend::markdown
