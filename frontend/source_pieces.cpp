#include "source_pieces.h"

#include <algorithm>
#include <cstring>

#include "characters.h"

namespace frontend {

namespace {

constexpr size_t kReadBytes = 64 << 10;
constexpr std::string_view kBom = "\xEF\xBB\xBF";

// How many bytes of s end in whole UTF-8 sequences: a sequence a read cut
// waits for the rest of its bytes.
size_t whole_sequences(std::string_view s) {
    size_t back = std::min<size_t>(s.size(), 3);
    for (size_t i = 1; i <= back; ++i) {
        auto b = static_cast<unsigned char>(s[s.size() - i]);
        if (b < 0x80) return s.size();
        if (b < 0xC0) continue;  // a continuation byte: look further back
        size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
        return length > i ? s.size() - i : s.size();
    }
    return s.size();
}

}  // namespace

// A line is some fifty bytes: a search for each end beats looking at
// every byte.
int line_ends_in(std::string_view s) {
    int n = 0;
    for (size_t at = s.find('\n'); at != std::string_view::npos; at = s.find('\n', at + 1)) ++n;
    return n;
}

long BytesInMemory::read(char* into, size_t n) {
    n = std::min(n, bytes_.size() - at_);
    std::memcpy(into, bytes_.data() + at_, n);
    at_ += n;
    return static_cast<long>(n);
}

// The whole file decides, as when it was read at once: one byte that is not
// UTF-8 makes all of it Windows-1252.
bool PieceReader::decide_encoding() {
    std::string chunk(kReadBytes, '\0'), carry;
    bool first = true;
    for (;;) {
        long n = in_.read(chunk.data(), chunk.size());
        if (n < 0) return false;
        carry.append(chunk.data(), static_cast<size_t>(n));
        if (first && (carry.size() >= kBom.size() || n == 0)) {
            if (std::string_view(carry).substr(0, kBom.size()) == kBom) carry.erase(0, kBom.size());
            first = false;
        }
        if (first) continue;
        size_t whole = n == 0 ? carry.size() : whole_sequences(carry);
        if (!is_valid_utf8(std::string_view(carry).substr(0, whole))) {
            utf8_ = false;
            break;
        }
        carry.erase(0, whole);
        if (n == 0) break;
    }
    return in_.restart();
}

bool PieceReader::fill() {
    if (at_end_) return false;
    char chunk[kReadBytes];
    long n = in_.read(chunk, sizeof chunk);
    if (n < 0) {
        failed_ = true;
        at_end_ = true;
        return false;
    }
    if (n == 0) at_end_ = true;
    raw_.append(chunk, static_cast<size_t>(n));
    if (at_start_) {
        if (raw_.size() < kBom.size() && !at_end_) return true;
        if (std::string_view(raw_).substr(0, kBom.size()) == kBom) raw_.erase(0, kBom.size());
        at_start_ = false;
    }
    // The buffer ends at a character's end, so that a piece cut at its end
    // holds whole characters.
    if (utf8_) {
        size_t whole = at_end_ ? raw_.size() : whole_sequences(raw_);
        buffer_.append(raw_, 0, whole);
        raw_.erase(0, whole);
    } else {
        buffer_ += from_windows_1252(raw_);
        raw_.clear();
    }
    return !at_end_;
}

// A block longer than the bound: after its last line end, else before its
// last space, else after the last whole character (a CR kept with the LF
// that may follow it).
size_t PieceReader::oversized_cut(GoesOn& how) const {
    size_t most = std::min(buffer_.size(), bounds_.most);
    size_t nl = buffer_.rfind('\n', most - 1);
    if (nl != std::string::npos) {
        how = GoesOn::kLineEnd;
        return nl + 1;
    }
    size_t space = buffer_.rfind(' ', most - 1);
    if (space != std::string::npos && space > 0) {
        how = GoesOn::kSpace;
        return space;
    }
    how = GoesOn::kInsideWord;
    // Before a character that composes with none before it, so that each
    // side composes as the whole would; a bound's worth of marks is cut at
    // a character's end.
    size_t cut = composition_boundary_before(buffer_, most);
    if (cut == 0) {
        cut = most;
        while (cut > 1 && (static_cast<unsigned char>(buffer_[cut]) & 0xC0) == 0x80) --cut;
    }
    if (cut > 1 && buffer_[cut - 1] == '\r') --cut;
    return cut;
}

bool PieceReader::next(SourcePiece& piece) {
    // A cut where a piece may begin has its line counted on the way there.
    line_ = given_ > 0 && given_ == told_.last_start
                ? told_.start_line
                : line_ + line_ends_in(std::string_view(buffer_).substr(0, given_));
    buffer_.erase(0, given_);
    // A piece cut inside a line leaves the rest of it to be told as a line.
    if (told_.end > given_) {
        told_.end -= given_;
    } else {
        told_.end = 0;
        told_.line = line_;
    }
    given_ = 0;
    told_.last_start = 0;
    if (!decided_) {
        decided_ = true;
        if (!decide_encoding()) {
            failed_ = true;
            return false;
        }
    }
    for (;;) {
        // Up to the first place a piece of the bound's size may end.
        starts_.tell(buffer_, bounds_.piece, told_);
        if (at_end_) break;
        if (told_.last_start > 0 && told_.last_start >= bounds_.piece) break;
        if (buffer_.size() >= bounds_.most) break;
        fill();
    }
    if (failed_ || buffer_.empty()) return false;
    GoesOn how = GoesOn::kNo;
    size_t cut = buffer_.size();
    if (!at_end_ || cut > bounds_.most)
        cut = told_.last_start > 0 && told_.last_start <= bounds_.most ? told_.last_start
                                                                       : oversized_cut(how);
    given_ = cut;
    piece = {std::string_view(buffer_.data(), cut), line_, how};
    return true;
}

}  // namespace frontend
