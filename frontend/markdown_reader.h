// CommonMark into the document model, through md4c.
#pragma once

#include <string_view>

#include "model.h"

namespace frontend {

// Paragraphs joined with soft line ends; headings bold and followed by an
// empty line; emphasis underlined, strong emphasis bold; code as it stands,
// code blocks and block quotes indented; lists with hanging indents;
// thematic breaks as a ruled line; <!-- pagebreak --> and form feeds as
// page breaks; a front-matter block's header: and footer: lines as the
// running texts. Links give their text and then their target in brackets,
// images their alternative text.
void read_markdown(std::string_view bytes, DocumentSink& sink);
SourceDocument read_markdown(std::string_view bytes);

}  // namespace frontend
