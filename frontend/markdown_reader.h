// CommonMark into the document model, through md4c.
#pragma once

#include <string_view>

#include "model.h"
#include "source_pieces.h"

namespace frontend {

// Paragraphs joined with soft line ends; headings bold and followed by an
// empty line; emphasis underlined, strong emphasis bold; code as it stands,
// code blocks and block quotes indented; lists with hanging indents;
// thematic breaks as a ruled line; <!-- pagebreak --> and form feeds as
// page breaks; a front-matter block's header: and footer: lines as the
// running texts. Links give their text and then their target in brackets,
// images their alternative text.
// In pieces of the bounds' size, each begun where md4c would begin a block
// of its own (a paragraph longer than a piece cut at a line end or a space,
// or else inside a word); reading stops early once the sink wants no more.
// False when reading failed.
bool read_markdown(SourceBytes& in, DocumentSink& sink, PieceBounds bounds = {});
void read_markdown(std::string_view bytes, DocumentSink& sink);
SourceDocument read_markdown(std::string_view bytes);

}  // namespace frontend
