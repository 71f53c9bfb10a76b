// Plain text into the document model.
#pragma once

#include <string_view>

#include "model.h"
#include "source_pieces.h"

namespace frontend {

struct TextOptions {
    bool reflow = false;  // join the lines of a paragraph with soft line ends
};

// UTF-8 text (a byte-order mark dropped; bytes that are not UTF-8 read as
// Windows-1252) with LF or CRLF line ends. Every line end is a hard line
// end and a blank line an empty line, unless reflow joins the lines between
// blank lines; a form feed is a page break; tabs meet stops every 8 columns.
// Unless reflowed, a source whose widest line is wider than the default
// line gets margins that hold it, up to the widest format line; reading it
// so takes two passes, the second after restart(). A letter struck over
// itself with a backspace is bold, one struck over an underscore underlined.
// In pieces of the bounds' size (a line longer than a piece cut at a space,
// or else inside a word); reading stops early once the sink wants no more.
// False when reading failed.
bool read_text(SourceBytes& in, const TextOptions& options, DocumentSink& sink,
               PieceBounds bounds = {});
void read_text(std::string_view bytes, const TextOptions& options, DocumentSink& sink);
SourceDocument read_text(std::string_view bytes, const TextOptions& options = {});

}  // namespace frontend
