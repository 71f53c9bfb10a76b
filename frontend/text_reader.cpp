#include "text_reader.h"

#include <algorithm>

#include "characters.h"
#include "format/geometry.h"
#include "format/start_layout.h"
#include "layout.h"
#include "source_pieces.h"

namespace frontend {

namespace {

// One character as the line shows it: a character overstruck with itself
// (X BS X) is bold, one overstruck with an underscore (_ BS X or X BS _)
// underlined, as a terminal pager shows text kept with backspaces.
struct Struck {
    size_t end = 0;          // where the next character begins
    std::string_view glyph;  // the character shown
    AttributeSet attributes = 0;
};

bool overstrikes(std::string_view c) {
    return !c.empty() && static_cast<unsigned char>(c[0]) >= 0x20 && c[0] != 0x7F;
}

std::string_view char_at(std::string_view text, size_t at) {
    size_t end = at;
    decode_utf8(text, end);
    return text.substr(at, end - at);
}

// A lone backspace, or one between two characters that are neither the
// same nor one of them an underscore, is left to the writer, which drops it.
Struck struck_at(std::string_view text, size_t at) {
    Struck s;
    s.glyph = char_at(text, at);
    s.end = at + s.glyph.size();
    if (!overstrikes(s.glyph)) return s;
    while (s.end + 1 < text.size() && text[s.end] == '\b') {
        std::string_view over = char_at(text, s.end + 1);
        if (!overstrikes(over)) break;
        if (over == s.glyph) {
            s.attributes |= kBold;
        } else if (over == "_") {
            s.attributes |= kUnderline;
        } else if (s.glyph == "_") {
            s.attributes |= kUnderline;
            s.glyph = over;
        } else {
            break;
        }
        s.end += 1 + over.size();
    }
    return s;
}

// Where the end of a piece that goes on inside a line may still be struck
// over by the next piece's first bytes: its last character, with the
// strikes it has and a backspace after them. The reader holds that much
// back, so that pieces of any size read as the whole source does.
// A mark held back takes the letter it composes with along.
size_t open_strike_at(std::string_view text) {
    size_t line = text.find_last_of("\n\f");
    size_t at = line == std::string_view::npos ? 0 : line + 1;
    size_t start = at;
    size_t last = text.size();
    while (at < text.size()) {
        Struck s = struck_at(text, at);
        bool lone_backspace = s.glyph == "\b" && s.end == text.size();
        if (!lone_backspace) last = overstrikes(s.glyph) ? at : text.size();
        at = s.end;
    }
    if (last < text.size()) {
        size_t letter = composition_boundary_before(text, last);
        if (letter > start) last = letter;
    }
    return last;
}

// The widest line's columns, tabs at the source's stops and an overstruck
// character once; control characters take none, as the writer drops them.
class LineMeasure {
  public:
    void take(std::string_view piece) {
        std::string joined;
        std::string_view text = piece;
        if (!held_.empty()) {
            joined = held_ + std::string(piece);
            text = joined;
        }
        size_t held_at = open_strike_at(text);
        held_ = text.substr(held_at);
        count(text.substr(0, held_at));
    }
    // Lines past the widest a format line holds are wrapped whatever the
    // rest of the source holds: no need to read on.
    bool decided() const { return widest_ >= kMaxLineWidth; }
    int widest() {
        count(held_);
        held_.clear();
        return widest_;
    }

  private:
    void count(std::string_view text) {
        if (text.find('\b') == std::string_view::npos) {
            count_unstruck(text);
            return;
        }
        for (size_t at = 0; at < text.size();) {
            char c = text[at];
            if (c == '\n' || c == '\f') {
                column_ = 0;
                ++at;
                continue;
            }
            if (c == '\t') column_ = (column_ / kTabEvery + 1) * kTabEvery;
            Struck s = struck_at(text, at);
            if (c != '\t' && overstrikes(s.glyph)) ++column_;
            widest_ = std::max(widest_, column_);
            at = s.end;
        }
    }

    // The same for text without a backspace, a byte at a time: the pieces
    // are UTF-8, so each byte that begins a character is one.
    void count_unstruck(std::string_view text) {
        for (char byte : text) {
            auto b = static_cast<unsigned char>(byte);
            if (b == '\n' || b == '\f') {
                column_ = 0;
            } else if (b == '\t') {
                column_ = (column_ / kTabEvery + 1) * kTabEvery;
            } else if (b >= 0x20 && b != 0x7F && (b & 0xC0) != 0x80) {
                ++column_;
            }
            widest_ = std::max(widest_, column_);
        }
    }

    std::string held_;
    int column_ = 0;
    int widest_ = 0;
};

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
        std::string joined;
        std::string_view text = piece.text;
        if (!held_back_.empty()) {
            joined = held_back_ + std::string(text);
            text = joined;
            held_back_.clear();
        }
        open_line_ = 0;
        int number = piece.first_line - 1;
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string_view::npos && piece.goes_on != GoesOn::kNo) {
                std::string_view rest = text.substr(start);
                size_t open = open_strike_at(rest);
                take_part(rest.substr(0, open), number + 1);
                held_back_ = rest.substr(open);
                open_line_ = number + 1;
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

    // A piece that was to go on may have been the last: the source ended
    // right at its cut.
    void finish() {
        if (open_line_ > 0) {
            take_part(held_back_, open_line_);
            end_line(open_line_);
        }
        end_paragraph();
    }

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
        add_struck_text(text, number);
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

    void add_struck_text(std::string_view text, int number) {
        if (text.find('\b') == std::string_view::npos) {
            add_text(current_, text, 0, number);
            return;
        }
        size_t plain = 0;  // where the text not yet added begins
        for (size_t at = 0; at < text.size();) {
            Struck s = struck_at(text, at);
            if (s.attributes != 0) {
                add_text(current_, text.substr(plain, at - plain), 0, number);
                add_text(current_, s.glyph, s.attributes, number);
                plain = s.end;
            }
            at = s.end;
        }
        add_text(current_, text.substr(plain), 0, number);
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
    std::string held_back_;  // the open strike a piece ended with (open_strike_at)
    int open_line_ = 0;      // the line a piece ended inside; 0: none
    bool open_ = false;
    size_t held_ = 0;          // source bytes in current_
    bool in_segment_ = false;  // text of this line since its start or a form feed is taken
    bool had_break_ = false;   // this line held a form feed
    bool tail_empty_ = true;   // no text since the line's start or its last form feed
};

// A first reading finds the widest line, so that a text whose lines fit
// in a format line keeps them as they stand.
bool widest_line(SourceBytes& in, PieceBounds bounds, int& widest) {
    AnyLine lines;
    PieceReader pieces(in, bounds, lines);
    LineMeasure measure;
    SourcePiece piece;
    while (!measure.decided() && pieces.next(piece)) measure.take(piece.text);
    widest = measure.widest();
    return !pieces.failed() && in.restart();
}

}  // namespace

bool read_text(SourceBytes& in, const TextOptions& options, DocumentSink& sink,
               PieceBounds bounds) {
    SourceDocument head;
    int width = kDefaultLineWidth;
    if (!options.reflow) {
        int widest = 0;
        if (!widest_line(in, bounds, widest)) return false;
        if (widest > kDefaultLineWidth) {
            width = std::min(widest, kMaxLineWidth);
            head.layout.left_margin = kStartLeftMargin;
            head.layout.right_margin = kStartLeftMargin + width - 1;
        }
    }
    head.layout.tab_columns = default_tab_columns(width);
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
