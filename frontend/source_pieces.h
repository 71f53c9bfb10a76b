// A source handed to its reader in bounded pieces, so that no reader holds
// a large file whole: each piece ends where the reader's format lets a block
// end, and only a block longer than the bound is cut inside.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

namespace frontend {

// Where the source's bytes come from.
class SourceBytes {
  public:
    // Up to n bytes from where the last read ended; 0 at the end, -1 when
    // reading failed.
    virtual long read(char* into, size_t n) = 0;
    // Back to the first byte, for a second reading; false when that failed.
    virtual bool restart() = 0;

  protected:
    ~SourceBytes() = default;
};

class BytesInMemory final : public SourceBytes {
  public:
    explicit BytesInMemory(std::string_view bytes) : bytes_(bytes) {}
    long read(char* into, size_t n) override;
    bool restart() override {
        at_ = 0;
        return true;
    }

  private:
    std::string_view bytes_;
    size_t at_ = 0;
};

// How many line ends s holds.
int line_ends_in(std::string_view s);

struct PieceBounds {
    // A piece ends at the first place a block may end once it holds this many bytes.
    size_t piece = 256 << 10;
    // No piece is longer: a block that is, is cut at its last line end, or
    // space, or else inside a word.
    size_t most = 1 << 20;
};
inline constexpr PieceBounds kWholeSource{std::numeric_limits<size_t>::max(),
                                          std::numeric_limits<size_t>::max()};

// How the block a piece ends inside goes on in the next piece.
enum class GoesOn : uint8_t {
    kNo,          // the piece ends where a block may end
    kLineEnd,     // after a line end inside the block
    kSpace,       // before a space (the next piece begins with it)
    kInsideWord,  // no space in the bound: inside a word, at a character's end
};

struct SourcePiece {
    std::string_view text;  // UTF-8; valid until the next piece is asked for
    int first_line = 1;
    GoesOn goes_on = GoesOn::kNo;
};

// How far the lines of a buffer have been told to a BlockStarts.
struct LinesTold {
    size_t end = 0;         // where the lines not told yet begin
    int line = 1;           // the line `end` is on
    size_t last_start = 0;  // the last place a piece may begin; 0: none yet
    int start_line = 1;     // the line `last_start` is on
};

// Each whole line of text from told.end on to `begins`, in order, up to the
// first at or past `enough` that a piece may begin with; the buffer's first
// line is no place to cut.
template <class Begins>
void tell_lines(std::string_view text, size_t enough, LinesTold& told, Begins&& begins) {
    while (const void* nl = std::memchr(text.data() + told.end, '\n', text.size() - told.end)) {
        size_t at = told.end;
        told.end = static_cast<size_t>(static_cast<const char*>(nl) - text.data()) + 1;
        ++told.line;
        if (!begins(text.substr(at, told.end - at)) || at == 0) continue;
        told.last_start = at;
        told.start_line = told.line - 1;
        if (at >= enough) return;
    }
}

// Where a format lets a piece begin: told every whole line (its line end
// included) in order, each says whether a piece may begin with it.
class BlockStarts {
  public:
    virtual bool may_begin_with(std::string_view line) = 0;
    // The lines as tell_lines tells them; a format that can take some lines
    // faster than one call each does it here, with the same answers.
    virtual void tell(std::string_view text, size_t enough, LinesTold& told) {
        tell_lines(text, enough, told,
                   [this](std::string_view line) { return may_begin_with(line); });
    }

  protected:
    ~BlockStarts() = default;
};

// The source as UTF-8 in pieces: a byte-order mark dropped, and a source
// that is not UTF-8 as a whole read as Windows-1252 throughout (a first
// reading decides, as the whole file would).
class PieceReader {
  public:
    PieceReader(SourceBytes& in, PieceBounds bounds, BlockStarts& starts)
        : in_(in), bounds_(bounds), starts_(starts) {}
    // False at the end of the source, or when reading failed (failed()).
    bool next(SourcePiece& piece);
    bool failed() const { return failed_; }

  private:
    bool decide_encoding();
    bool fill();  // false at the end or on a failure
    size_t oversized_cut(GoesOn& how) const;

    SourceBytes& in_;
    PieceBounds bounds_;
    BlockStarts& starts_;
    bool decided_ = false;
    bool utf8_ = true;
    bool at_start_ = true;  // the byte-order mark is still to be looked for
    bool at_end_ = false;
    bool failed_ = false;
    std::string raw_;     // a UTF-8 sequence cut by a read, kept for the next
    std::string buffer_;  // what the last piece left, and what came after it
    size_t given_ = 0;    // the bytes of buffer_ the last piece handed out
    LinesTold told_;      // buffer_'s lines told to starts_
    int line_ = 1;        // the line buffer_ begins on
};

}  // namespace frontend
