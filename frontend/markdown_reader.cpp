/*
 * Sends Markdown to a sink as blocks, piece by piece, so that a large source need not be held
 * whole. Front matter comes out of the first piece, so that piece is read before the sink gets its
 * head. Each piece is then cut at form feeds, and its stretches go to a MarkdownReader, with a
 * page break between two.
 */
#include "markdown_reader.h"

#include <optional>

#include "layout.h"
#include "markdown/front_matter.h"
#include "markdown/starts.h"
#include "markdown/walker.h"

namespace frontend {

using markdown::MarkdownReader;
using markdown::MarkdownStarts;
using markdown::take_front_matter;

bool read_markdown(SourceBytes& in, DocumentSink& sink, PieceBounds bounds,
                   MarkdownDialect dialect) {
    MarkdownStarts starts;
    PieceReader pieces(in, bounds, starts);
    SourcePiece piece;
    bool more = pieces.next(piece);
    std::string_view text = more ? piece.text : std::string_view();
    SourceDocument head;
    markdown::FrontMatter front = take_front_matter(text, head);
    int line = 1 + front.lines;
    head.layout.tab_columns = default_tab_columns();
    sink.begin(head);
    // A form feed ends a page wherever it stands: each stretch between two
    // is a document of its own.
    std::optional<MarkdownReader> reader(std::in_place, sink, line, dialect);
    reader->title_lines(front.title_lines);
    while (more) {
        for (;;) {
            size_t ff = text.find('\f');
            std::string_view part = text.substr(0, ff);
            // Only the last stretch of a piece can go on into the next; one that a form feed ends
            // is complete.
            reader->parse(part, line, ff == std::string_view::npos ? piece.goes_on : GoesOn::kNo);
            if (ff == std::string_view::npos) break;
            line += line_ends_in(part);
            Block page;
            page.kind = BlockKind::kPageBreak;
            page.line = line;
            sink.add(std::move(page));
            reader.emplace(sink, line, dialect);
            text.remove_prefix(ff + 1);
        }
        if (!sink.wants_more()) break;
        more = pieces.next(piece);
        text = piece.text;
        line = piece.first_line;
    }
    // False when the input failed, though the blocks before that have already gone to the sink.
    return !pieces.failed();
}

void read_markdown(std::string_view bytes, DocumentSink& sink, MarkdownDialect dialect) {
    BytesInMemory in(bytes);
    read_markdown(in, sink, kWholeSource, dialect);
}

SourceDocument read_markdown(std::string_view bytes, MarkdownDialect dialect) {
    DocumentCollector c;
    read_markdown(bytes, c, dialect);
    return std::move(c.document);
}

}  // namespace frontend
