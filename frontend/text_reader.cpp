#include "text_reader.h"

#include "characters.h"
#include "source_pieces.h"

namespace frontend {

namespace {

constexpr int kTabEvery = 8;

// Everything every line begins with, for pieces cut at any line end.
class AnyLine final : public BlockStarts {
  public:
    bool may_begin_with(std::string_view) override { return true; }
};

class TextReader {
  public:
    TextReader(const TextOptions& o, DocumentSink& sink, size_t most)
        : options_(o), sink_(sink), most_(most) {}

    // A piece that goes on ends inside a line, which the next piece goes on with.
    void read(const SourcePiece& piece) {
        std::string_view text = piece.text;
        int number = piece.first_line - 1;
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string_view::npos && piece.goes_on != GoesOn::kNo) {
                take_part(text.substr(start), number + 1);
                return;
            }
            bool last = end == std::string_view::npos;
            if (last) end = text.size();
            std::string_view line = text.substr(start, end - start);
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            take_part(line, ++number);
            end_line(number);
            start = end + 1;
        }
    }

    void finish() { end_paragraph(); }

  private:
    // Text of one line up to its end or a piece's end. Text on either side
    // of a form feed stays on its own side of the page end.
    void take_part(std::string_view part, int number) {
        size_t start = 0;
        for (size_t ff = part.find('\f'); ff != std::string_view::npos;
             ff = part.find('\f', start)) {
            take_text(part.substr(start, ff - start), number);
            end_paragraph();
            Block page;
            page.kind = BlockKind::kPageBreak;
            page.line = number;
            sink_.add(std::move(page));
            had_break_ = true;
            tail_empty_ = true;
            in_segment_ = false;
            start = ff + 1;
        }
        take_text(part.substr(start), number);
    }

    void end_line(int number) {
        if (tail_empty_ && !had_break_) {
            end_paragraph();
            Block blank;
            blank.kind = BlockKind::kBlankLine;
            blank.line = number;
            sink_.add(std::move(blank));
        } else if (!tail_empty_ && !options_.reflow) {
            end_paragraph();
        }
        had_break_ = false;
        tail_empty_ = true;
        in_segment_ = false;
    }

    void take_text(std::string_view text, int number) {
        if (text.empty()) return;
        tail_empty_ = false;
        if (!open_) {
            current_ = Block{};
            current_.line = number;
            open_ = true;
        } else if (!in_segment_) {
            add_break(current_, InlineKind::kSoftBreak, 0, number);
        }
        in_segment_ = true;
        add_text(current_, text, 0, number);
        held_ += text.size();
        // A paragraph longer than a piece goes on in a block of its own,
        // which the writer continues without a line end between.
        if (held_ >= most_) {
            current_.continues = true;
            sink_.add(std::move(current_));
            current_ = Block{};
            current_.line = number;
            held_ = 0;
        }
    }

    void end_paragraph() {
        if (!open_) return;
        sink_.add(std::move(current_));
        current_ = Block{};
        open_ = false;
        held_ = 0;
    }

    const TextOptions& options_;
    DocumentSink& sink_;
    size_t most_;
    Block current_;
    bool open_ = false;
    size_t held_ = 0;          // source bytes in current_
    bool in_segment_ = false;  // text of this line since its start or a form feed is taken
    bool had_break_ = false;   // this line held a form feed
    bool tail_empty_ = true;   // no text since the line's start or its last form feed
};

}  // namespace

bool read_text(SourceBytes& in, const TextOptions& options, DocumentSink& sink,
               PieceBounds bounds) {
    SourceDocument head;
    head.layout.tab_columns = regular_tab_columns(kTabEvery);
    sink.begin(head);
    AnyLine lines;
    PieceReader pieces(in, bounds, lines);
    TextReader reader(options, sink, bounds.most);
    SourcePiece piece;
    while (sink.wants_more() && pieces.next(piece)) reader.read(piece);
    reader.finish();
    return !pieces.failed();
}

void read_text(std::string_view bytes, const TextOptions& options, DocumentSink& sink) {
    BytesInMemory in(bytes);
    read_text(in, options, sink, kWholeSource);
}

SourceDocument read_text(std::string_view bytes, const TextOptions& options) {
    DocumentCollector c;
    read_text(bytes, options, c);
    return std::move(c.document);
}

}  // namespace frontend
