#include "split/split_scan.h"

#include <algorithm>

#include "format/tokens.h"

namespace qlxconv {

namespace {

// Written after every tab-stop chain a piece repeats. A chain reads on into
// whatever follows it that looks like one of its links, needing no ESC; a
// silent token is no link, ends at its first RS and does nothing, so the
// chain ends where it ended in the whole stream.
constexpr const FormatToken& kChainEnd = token_named("EOD");

std::string spelled(const FormatToken& row) {
    return std::string{static_cast<char>(kEsc), static_cast<char>(kGs)} +
           std::string(row.name, kTokenNameLength) + static_cast<char>(kRs);
}

// The leading document token is told by a file's first bytes alone, and is
// read by other rules than the same bytes in the body.
bool starts_a_leading_token(std::span<const uint8_t> stream, size_t at) {
    size_t n = std::min(stream.size() - at, static_cast<size_t>(kTokenHeadLength));
    return StreamScanner(stream.subspan(at, n)).next().leading;
}

// How far a stretch of text runs without a place to cut before one is made
// inside a word.
constexpr size_t kInsideWordEvery = 1024;

class Walk {
  public:
    // With the stream in memory, the cut points too; from a feed, the rest.
    explicit Walk(std::span<const uint8_t> s) : s_(s), size_(s.size()), cuts_(true) {}
    explicit Walk(ByteFeed feed) : feed_(feed) {}

    SplitScan run() {
        StreamScanner scanner = cuts_ ? StreamScanner(s_) : StreamScanner(feed_);
        StreamItem item = scanner.next();
        for (; item.kind != ItemKind::kEnd; item = scanner.next()) {
            out_.last_item = item.begin;
            if (cuts_) cuts_of(item);
            if (item.kind == ItemKind::kToken && item.row != nullptr) token(item);
        }
        out_.document_end = item.begin;  // the byte 255, or the end of the input
        if (!cuts_) size_ = item.begin;
        // A running text still open at the end runs to it.
        for (RunningTextSpan& t : out_.running_texts) {
            if (!t.closed) t.bytes.end = size_;
        }
        // A piece that began at the byte 255 would be an empty document.
        while (!out_.cuts.empty() && out_.cuts.back().offset >= out_.document_end)
            out_.cuts.pop_back();
        return std::move(out_);
    }

  private:
    bool in_running_text() const { return in_text_1_ || in_text_2_; }

    void cuts_of(const StreamItem& item) {
        // A page break between two pieces of one word: the writer's only
        // place to cut a word longer than a page.
        if (inside_word_at_ == item.begin && item.kind == ItemKind::kText && item.first != ' ')
            add_cut(item.begin, CutKind::kInsideWord);
        inside_word_at_ = 0;
        if (item.kind == ItemKind::kText) words(item);
        bool page_break = item.kind == ItemKind::kToken && item.row != nullptr &&
                          item.row->effect == Effect::kPageBreak;
        if (page_break && after_word_end_ == item.begin) inside_word_at_ = item.end;
        after_word_end_ = item.kind == ItemKind::kText && s_[item.end - 1] != ' ' ? item.end : 0;
    }

    void add_cut(size_t at, CutKind kind) {
        if (at == 0 || at >= size_ || in_running_text()) return;
        if (starts_a_leading_token(s_, at)) return;
        out_.cuts.push_back({at, kind});
    }

    // A word starts after a space inside one stretch of text: a token or a
    // stray byte before it is no space. A stretch with no space in reach may
    // still be cut inside a word, so that no input is without a piece.
    void words(const StreamItem& item) {
        for (size_t i = item.begin + 1; i < item.end; ++i) {
            if (s_[i] == ' ') continue;
            if (s_[i - 1] == ' ')
                add_cut(i, CutKind::kWord);
            else if (i >= last_cut() + kInsideWordEvery)
                add_cut(i, CutKind::kInsideWord);
        }
    }

    size_t last_cut() const { return out_.cuts.empty() ? 0 : out_.cuts.back().offset; }

    void token(const StreamItem& item) {
        ByteRange bytes{item.begin, item.end};
        switch (item.row->effect) {
            case Effect::kHardLineEnd:
                add_cut(item.end, CutKind::kLineEnd);
                break;
            case Effect::kSoftLineEnd:
                add_cut(item.end, CutKind::kWord);
                break;
            case Effect::kMargins:
                layout(out_.margins, current_.margins, bytes);
                break;
            case Effect::kPitch:
                layout(out_.pitches, current_.pitch, bytes);
                break;
            case Effect::kTabStops:
                layout(out_.tab_stops, current_.tab_stops, bytes);
                break;
            case Effect::kRunningText1:
                start_running_text(in_text_1_, seen_1_, item.begin);
                break;
            case Effect::kRunningText2:
                start_running_text(in_text_2_, seen_2_, item.begin);
                break;
            case Effect::kRunningTextEnd:
                end_running_text(item);
                break;
            default:
                break;
        }
    }

    static void layout(std::vector<ByteRange>& all, ByteRange& current, ByteRange bytes) {
        current = bytes;
        all.push_back(bytes);
    }

    // Only the first start of each kind counts; later ones leave their text
    // in the body, in one document as in pieces.
    void start_running_text(bool& in_text, bool& seen, size_t begin) {
        if (seen) return;
        seen = true;
        in_text = true;
        out_.running_texts.push_back({{begin, begin}, current_, false});
    }

    void end_running_text(const StreamItem& item) {
        in_text_1_ = false;
        in_text_2_ = false;
        // An end token cut short by the end of the input swallows whatever
        // would follow it; such a running text cannot be given again.
        if (!item.closed) return;
        for (RunningTextSpan& t : out_.running_texts) {
            if (t.closed) continue;
            t.bytes.end = item.end;
            t.closed = true;
        }
    }

    std::span<const uint8_t> s_;
    ByteFeed feed_;
    size_t size_ = 0;
    bool cuts_ = false;
    size_t after_word_end_ = 0;  // where text that ended inside a word ended; 0: none
    size_t inside_word_at_ = 0;  // where a page break inside a word ended; 0: none
    SplitScan out_;
    LayoutInForce current_;
    bool in_text_1_ = false;
    bool in_text_2_ = false;
    bool seen_1_ = false;
    bool seen_2_ = false;
};

ByteRange last_before(const std::vector<ByteRange>& all, size_t offset) {
    auto it = std::upper_bound(all.begin(), all.end(), offset,
                               [](size_t o, const ByteRange& r) { return o < r.end; });
    if (it == all.begin()) return {};
    return *(it - 1);
}

void append(std::string& out, const StreamBytes& stream, ByteRange r) {
    if (r.end > r.begin) out += stream(r);
}

StreamBytes in_memory(std::span<const uint8_t> stream) {
    return [stream](ByteRange r) {
        return std::string(reinterpret_cast<const char*>(stream.data()) + r.begin, r.end - r.begin);
    };
}

// Each kind read whole from its own ESC, as in the stream. Margins and pitch
// end at their first RS and look no further, so only the chain needs an end.
void append_layout(std::string& out, const StreamBytes& stream, const LayoutInForce& l) {
    if (l.tab_stops.end > l.tab_stops.begin) {
        append(out, stream, l.tab_stops);
        out += spelled(kChainEnd);
    }
    append(out, stream, l.pitch);
    append(out, stream, l.margins);
}

// The running texts that pass the test, each after the layout in force
// where it began, in stream order.
template <typename Test>
std::string running_texts(const SplitScan& scan, const StreamBytes& stream, Test wanted) {
    std::string out;
    size_t written_to = 0;
    for (const RunningTextSpan& t : scan.running_texts) {
        if (!t.closed || !wanted(t)) continue;
        // Two running texts can share an end token; their bytes overlap.
        if (t.bytes.begin < written_to) {
            if (t.bytes.end > written_to) append(out, stream, {written_to, t.bytes.end});
        } else {
            append_layout(out, stream, t.layout);
            append(out, stream, t.bytes);
        }
        written_to = std::max(written_to, t.bytes.end);
    }
    return out;
}

}  // namespace

SplitScan scan_for_split(std::span<const uint8_t> stream) {
    return Walk(stream).run();
}

SplitScan scan_layout_for_split(ByteFeed feed) {
    return Walk(feed).run();
}

bool may_cut_at(const SplitScan& scan, const StreamBytes& stream, size_t offset) {
    if (offset == 0 || offset >= scan.document_end) return false;
    for (const RunningTextSpan& t : scan.running_texts) {
        if (t.bytes.begin < offset && offset < t.bytes.end) return false;
    }
    std::string head = stream({offset, offset + kTokenHeadLength});
    return !starts_a_leading_token(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(head.data()), head.size()), 0);
}

LayoutInForce layout_before(const SplitScan& scan, size_t offset) {
    return {last_before(scan.margins, offset), last_before(scan.pitches, offset),
            last_before(scan.tab_stops, offset)};
}

std::string piece_preamble(const SplitScan& scan, std::span<const uint8_t> stream, size_t offset) {
    return piece_preamble(scan, in_memory(stream), offset);
}

std::string piece_preamble(const SplitScan& scan, const StreamBytes& stream, size_t offset) {
    std::string out = running_texts(
        scan, stream, [offset](const RunningTextSpan& t) { return t.bytes.end <= offset; });
    append_layout(out, stream, layout_before(scan, offset));
    return out;
}

// Nothing of the body can glue onto what follows it here: a piece ends at a
// cut point, after a line end or in a stretch of text, never after a chain.
std::string piece_postscript(const SplitScan& scan, std::span<const uint8_t> stream,
                             size_t offset) {
    return piece_postscript(scan, in_memory(stream), offset);
}

std::string piece_postscript(const SplitScan& scan, const StreamBytes& stream, size_t offset) {
    return running_texts(scan, stream,
                         [offset](const RunningTextSpan& t) { return t.bytes.begin >= offset; });
}

}  // namespace qlxconv
