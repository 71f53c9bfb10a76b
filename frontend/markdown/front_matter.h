// A Markdown document's front matter: the header: and footer: lines of a
// leading block between "---" lines.
#pragma once

#include <string>
#include <string_view>

#include "model.h"

namespace frontend::markdown {

// The text without the white space around it.
std::string trimmed(std::string_view s);

// Takes a leading front-matter block off the text; returns the lines it took.
int take_front_matter(std::string_view& text, SourceDocument& d);

}  // namespace frontend::markdown
