#include "format/stream_scan.h"

#include <algorithm>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

constexpr size_t kWindowBytes = 8192;

// The rows in open-addressed tables built at compile time, where
// format_token would compare up to all 86 rows: by code, and by the four
// bytes GS and the name as a stream spells them.
constexpr size_t kRowSlots = 256;
static_assert(kFormatTokenRows < kRowSlots / 2, "probes stay short while most slots are free");

// The top byte of the product with 2^32 over the golden ratio: the letters
// sit in separate bit fields, which the low bits keep apart badly.
constexpr size_t slot_of(uint32_t key) {
    return (key * 0x9E3779B9u) >> 24;
}

template <typename Byte>
constexpr uint32_t spelled_key(uint8_t gs, const Byte* name) {
    return gs | static_cast<uint32_t>(static_cast<uint8_t>(name[0])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(name[1])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(name[2])) << 24;
}

// Rows by index, not address: not every compiler compares addresses in a
// constant expression.
struct RowSlot {
    uint32_t key = 0;
    uint8_t row = 0;  // the row's index + 1; 0 marks a free slot
    Reading reading = Reading::kNested;

    const FormatToken* format_row() const { return &format_tokens[row - 1]; }
};

struct RowSlots {
    RowSlot slot[kRowSlots];
    int longest_probe = 0;
};

template <typename Key>
constexpr RowSlots make_row_slots(Key key_of) {
    RowSlots t;
    for (int r = 0; r < kFormatTokenRows; ++r) {
        uint32_t key = key_of(format_tokens[r]);
        int probe = 0;
        size_t i = slot_of(key);
        for (; t.slot[i].row != 0; i = (i + 1) % kRowSlots) ++probe;
        t.slot[i] = {key, static_cast<uint8_t>(r + 1), format_tokens[r].reading};
        t.longest_probe = std::max(t.longest_probe, probe);
    }
    return t;
}

constexpr RowSlots kByCode =
    make_row_slots([](const FormatToken& row) -> uint32_t { return row.code; });
constexpr RowSlots kBySpelling =
    make_row_slots([](const FormatToken& row) { return spelled_key(kGs, row.name); });
static_assert(kByCode.longest_probe <= 3 && kBySpelling.longest_probe <= 3);

const RowSlot* find_slot(const RowSlots& t, uint32_t key) {
    for (size_t i = slot_of(key);; i = (i + 1) % kRowSlots) {
        const RowSlot& s = t.slot[i];
        if (s.row == 0) return nullptr;
        if (s.key == key) return &s;
    }
}

}  // namespace

const FormatToken* find_format_token(uint16_t code) {
    const RowSlot* slot = find_slot(kByCode, code);
    return slot != nullptr ? slot->format_row() : nullptr;
}

StreamScanner::StreamScanner(std::span<const uint8_t> stream)
    : window_(stream.data()), window_end_(stream.size()) {}

StreamScanner::StreamScanner(ByteFeed feed)
    : feed_(feed), feed_done_(false), buffer_(new uint8_t[kWindowBytes]) {
    window_ = buffer_.get();
}

// Nothing before the current position is looked at again, so the window
// keeps only what lies from there on when it takes more from the feed.
int StreamScanner::peek_slow(size_t at) {
    while (!feed_done_ && at >= window_end_) {
        size_t keep_from = pos_ < window_end_ ? pos_ : window_end_;
        size_t kept = window_end_ - keep_from;
        std::memmove(buffer_.get(), buffer_.get() + (keep_from - window_begin_), kept);
        window_begin_ = keep_from;
        size_t got = feed_.read(feed_.context, buffer_.get() + kept, kWindowBytes - kept);
        window_end_ = window_begin_ + kept + got;
        if (got == 0) feed_done_ = true;
    }
    return at < window_end_ ? window_[at - window_begin_] : -1;
}

namespace {

// How many of the n bytes at p are text before the first that is not.
[[gnu::always_inline]] inline size_t text_prefix(const uint8_t* p, size_t n) {
    size_t i = 0;
#ifdef __SSE2__
    // Sixteen at a time: as signed bytes, exactly the text bytes are above
    // 0x1F. Two to a turn of the loop, which most stretches of a line end in.
    static_assert(kFirstTextByte == 0x20 && kLastTextByte == 0x7F);
    const __m128i below = _mm_set1_epi8(kFirstTextByte - 1);
    auto not_text = [&](size_t at) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
        return ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpgt_epi8(v, below))) & 0xFFFFu;
    };
    for (; i + 32 <= n; i += 32) {
        if (unsigned stop = not_text(i)) return i + static_cast<size_t>(__builtin_ctz(stop));
        if (unsigned stop = not_text(i + 16))
            return i + 16 + static_cast<size_t>(__builtin_ctz(stop));
    }
    if (i + 16 <= n) {
        if (unsigned stop = not_text(i)) return i + static_cast<size_t>(__builtin_ctz(stop));
        i += 16;
    }
#endif
    while (i < n && is_text_byte(p[i])) ++i;
    return i;
}

}  // namespace

// The passes below move pos_ only over bytes of the window that the loops
// after them would take one at a time with nothing else to do, and stop at
// the window's end: what lies beyond is the loops' to fetch.

void StreamScanner::pass_text() {
    pos_ += text_prefix(window_ + (pos_ - window_begin_), window_end_ - pos_);
}

// Each byte is searched at most once for an RS however the window is walked:
// from where the last search ended, if that is still ahead.
size_t StreamScanner::next_rs() {
    size_t from = std::max(pos_, rs_at_);
    if (from < window_end_ && window_[from - window_begin_] != kRs) {
        const uint8_t* p = window_ + (from - window_begin_);
        const void* rs = std::memchr(p, kRs, window_end_ - from);
        from = rs != nullptr ? from + static_cast<size_t>(static_cast<const uint8_t*>(rs) - p)
                             : window_end_;
    }
    rs_at_ = from;
    return from;
}

// Up to the next RS, or the next ESC where nested tokens count. An ESC is
// looked for only before the RS, so no byte is searched twice for one.
void StreamScanner::pass_content(bool nested) {
    if (pos_ >= window_end_) return;
    uint8_t b = window_[pos_ - window_begin_];
    if (b == kRs || (nested && b == kEsc)) return;  // most tokens end right here
    size_t end = next_rs();
    if (nested) {
        const uint8_t* p = window_ + (pos_ - window_begin_);
        if (const void* esc = std::memchr(p, kEsc, end - pos_))
            end = pos_ + static_cast<size_t>(static_cast<const uint8_t*>(esc) - p);
    }
    pos_ = end;
}

namespace {

// As the filter's parameter readers: US ends a parameter and is taken, RS
// ends the token and is left; other bytes than digits are passed over, ESC
// and GS among them. The value wraps at 16 bits. peek() is the next byte or
// -1 at the end, take() moves past it.
template <typename Peek, typename Take>
int16_t param_rule(Peek peek, Take take, int base) {
    uint16_t value = 0;
    for (;;) {
        int b = peek();
        auto signed_value = static_cast<int16_t>(value);
        if (b == -1 || b == kRs) return signed_value > 0 ? signed_value : -1;
        take();
        if (b == kUs) return signed_value;
        int digit = param_digit(b, base);
        if (digit >= 0) value = static_cast<uint16_t>(value * base + digit);
    }
}

}  // namespace

int16_t StreamScanner::read_param(int base) {
    return param_rule([this] { return peek(pos_); }, [this] { ++pos_; }, base);
}

int16_t read_token_param(std::span<const uint8_t> bytes, size_t& at, int base) {
    return param_rule([&] { return at < bytes.size() ? int{bytes[at]} : -1; }, [&] { ++at; }, base);
}

bool StreamScanner::skip_nested() {
    int depth = 1;
    for (;;) {
        if (!alone_) pass_content(true);
        int b = peek(pos_);
        if (b == -1) return false;
        ++pos_;
        if (b == kEsc) ++depth;
        if (b == kRs && --depth <= 0) return true;
    }
}

bool StreamScanner::skip_to_rs() {
    for (;;) {
        if (!alone_) pass_content(false);
        int b = peek(pos_);
        if (b == -1) return false;
        ++pos_;
        if (b == kRs) return true;
    }
}

// The first of the five bytes is not looked at, as the filter's look-ahead
// does not: a chained token needs no ESC of its own.
bool StreamScanner::next_token_is(uint16_t code) {
    if (peek(pos_ + kTokenHeadLength - 1) == -1 || peek(pos_ + 1) != kGs) return false;
    uint8_t name[kTokenNameLength];
    for (int i = 0; i < kTokenNameLength; ++i) name[i] = static_cast<uint8_t>(peek(pos_ + 2 + i));
    return token_code(name) == code;
}

// Each bitmap token of the chain replaces the stops before it; the follower
// only rides along.
void StreamScanner::read_tab_stop_chain(StreamItem& item) {
    item.closed = skip_to_rs();
    for (;;) {
        if (next_token_is(kTabStopsFollower) || next_token_is(kTabStopsShort) ||
            next_token_is(kTabStopsLong)) {
            item.closed = skip_to_rs();
        } else {
            return;
        }
    }
}

// At an ESC followed by GS, with pos_ after the GS. A name cut short by the
// end of the input has 0xFF in place of its missing bytes, as the filter's
// buffer does.
void StreamScanner::read_token(StreamItem& item) {
    uint8_t name[kTokenNameLength];
    for (unsigned char& b : name) {
        int got = peek(pos_);
        b = got == -1 ? kEndOfDocument : static_cast<uint8_t>(got);
        if (got != -1) ++pos_;
    }
    item.kind = ItemKind::kToken;
    item.code = token_code(name);
    item.row = find_format_token(item.code);
    Reading reading = item.row != nullptr ? item.row->reading : Reading::kNested;
    switch (reading) {
        case Reading::kNested:
            break;
        case Reading::kToFirstRs:
            item.closed = skip_to_rs();
            return;
        case Reading::kTabStops:
            read_tab_stop_chain(item);
            return;
        case Reading::kIndent:
            read_param(10);
            read_param(10);
            break;
        case Reading::kTab:
            if (read_param(10) == kTabToColumn) {
                read_param(10);
                read_param(10);
            }
            break;
        case Reading::kCharCodes:
            while (read_param(16) >= 0) {
            }
            break;
    }
    item.closed = skip_nested();
}

void StreamScanner::take_text() {
    for (;;) {
        if (!alone_) pass_text();
        int c = peek(pos_);
        if (c == -1 || !is_text_byte(static_cast<uint8_t>(c))) return;
        ++pos_;
    }
}

namespace {

// A token's bytes after its name up to here are looked at one by one: most
// carry a parameter or two, or none.
constexpr size_t kShortBody = 16;

// The first RS in the n bytes at p from `from` on, or 0 when there is none
// or, where nested tokens count, an ESC comes before it.
size_t far_rs(const uint8_t* p, size_t from, size_t n, bool nested) {
    const void* at = std::memchr(p + from, kRs, n - from);
    if (at == nullptr) return 0;
    size_t rs = static_cast<size_t>(static_cast<const uint8_t*>(at) - p);
    return nested && std::memchr(p + from, kEsc, rs - from) != nullptr ? 0 : rs;
}

// The first RS after a token's name in the n bytes at p, when it ends the
// token: every reading but a tab-stop chain's ends there when no ESC comes
// before it, a silent token's even then, since parameters are never read
// past an RS. 0 when the window does not hold it or an ESC nests a token.
size_t closing_rs(const uint8_t* p, size_t n, Reading reading) {
    size_t rs = kTokenHeadLength;
    bool nested = reading != Reading::kToFirstRs, esc = false;
    size_t short_end = std::min(n, kTokenHeadLength + kShortBody);
    for (; rs < short_end && p[rs] != kRs; ++rs) esc = esc || p[rs] == kEsc;
    if (esc && nested) return 0;
    return rs < short_end ? rs : far_rs(p, rs, n, nested);
}

// The length of the item at p, whose n bytes the window holds, when it is
// one of the two most streams are made of: a stretch of text (all n when it
// may go on past them), or a token its first RS ends. 0 for anything else.
[[gnu::always_inline]] inline size_t quick_item(const uint8_t* p, size_t n, StreamItem& item) {
    if (is_text_byte(p[0])) {
        item.kind = ItemKind::kText;
        item.first = p[0];
        return text_prefix(p, n);
    }
    if (n <= kTokenHeadLength || p[0] != kEsc) return 0;
    // Spelled as its row spells it, most often; otherwise found by its code,
    // which names that only share a row's code have too.
    const RowSlot* slot = find_slot(kBySpelling, spelled_key(p[1], p + 2));
    if (slot == nullptr) {
        if (p[1] != kGs) return 0;
        slot = find_slot(kByCode, token_code(p + 2));
    }
    Reading reading = slot != nullptr ? slot->reading : Reading::kNested;
    if (reading == Reading::kTabStops) return 0;
    size_t rs = kTokenHeadLength;
    if (p[rs] != kRs && (rs = closing_rs(p, n, reading)) == 0) return 0;  // most have no body
    item.kind = ItemKind::kToken;
    item.first = kEsc;
    item.code = token_code(p + 2);
    item.row = slot != nullptr ? slot->format_row() : nullptr;
    item.closed = true;
    return rs + 1;
}

}  // namespace

[[gnu::always_inline]] inline bool StreamScanner::take_quickly(StreamItem& item) {
    size_t n = window_end_ - pos_;
    if (n == 0) return false;
    size_t length = quick_item(window_ + (pos_ - window_begin_), n, item);
    pos_ += length;
    if (length == n && item.kind == ItemKind::kText) take_text();  // on past the window
    item.end = pos_;
    return length != 0;
}

StreamItem StreamScanner::next() {
    StreamItem item;
    item.begin = pos_;
    if (!quick_ || !take_quickly(item)) read_item(item);
    return item;
}

// Past the quick items the window holds, with nothing kept of them.
void StreamScanner::pass_quickly() {
    const uint8_t* p = window_ + (pos_ - window_begin_);
    size_t n = window_end_ - pos_, at = 0, length = 0;
    StreamItem passed;
    while (at < n && (length = quick_item(p + at, n - at, passed)) != 0) at += length;
    pos_ += at;
    if (at == n && length != 0 && passed.kind == ItemKind::kText) take_text();
}

StreamItem StreamScanner::next_stray() {
    for (;;) {
        if (quick_) pass_quickly();
        StreamItem item;
        item.begin = pos_;
        read_item(item);
        if (item.kind == ItemKind::kStray || item.kind == ItemKind::kEnd) return item;
    }
}

void StreamScanner::read_item(StreamItem& item) {
    if (ended_) {
        item.end = pos_;
        return;
    }
    if (!started_) {
        started_ = true;
        quick_ = !alone_;
        // The leading document token: its ESC and four bytes after it, the
        // second of which is not looked at, then everything nested.
        if (peek(0) == kEsc && peek(kTokenHeadLength - 1) != -1) {
            uint8_t name[kTokenNameLength];
            for (int i = 0; i < kTokenNameLength; ++i) name[i] = static_cast<uint8_t>(peek(2 + i));
            if (token_code(name) == kLeadingDocumentToken) {
                pos_ = kTokenHeadLength;
                read_param(10);
                item.kind = ItemKind::kToken;
                item.code = kLeadingDocumentToken;
                item.row = format_token(kLeadingDocumentToken);
                item.leading = true;
                item.closed = skip_nested();
                item.end = pos_;
                return;
            }
        }
    }
    int b = peek(pos_);
    if (b == -1 || b == kEndOfDocument) {
        ended_ = true;
        quick_ = false;
        item.end_byte = b == kEndOfDocument;
        item.end = item.end_byte ? pos_ + 1 : pos_;
        return;
    }
    ++pos_;
    item.first = static_cast<uint8_t>(b);
    if (is_text_byte(item.first)) {
        item.kind = ItemKind::kText;
        take_text();
    } else if (b != kEsc) {
        item.kind = ItemKind::kStray;
    } else {
        int after = peek(pos_);
        if (after != -1) ++pos_;
        if (after == kGs)
            read_token(item);
        else
            item.kind = ItemKind::kStray;  // the byte after the ESC goes with it
    }
    item.end = pos_;
}

std::vector<StreamItem> scan_stream(std::span<const uint8_t> stream) {
    std::vector<StreamItem> items;
    StreamScanner scanner(stream);
    for (;;) {
        items.push_back(scanner.next());
        if (items.back().kind == ItemKind::kEnd) return items;
    }
}
