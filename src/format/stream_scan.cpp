#include "format/stream_scan.h"

#include <cstring>

namespace {

constexpr size_t kWindowBytes = 8192;

}  // namespace

StreamScanner::StreamScanner(std::span<const uint8_t> stream)
    : window_(stream.data()), window_end_(stream.size()) {}

StreamScanner::StreamScanner(ByteFeed feed) : feed_(feed), feed_done_(false) {
    buffer_.resize(kWindowBytes);
    window_ = buffer_.data();
}

// Nothing before the current position is looked at again, so the window
// keeps only what lies from there on when it takes more from the feed.
int StreamScanner::peek_slow(size_t at) {
    while (!feed_done_ && at >= window_end_) {
        size_t keep_from = pos_ < window_end_ ? pos_ : window_end_;
        size_t kept = window_end_ - keep_from;
        std::memmove(buffer_.data(), buffer_.data() + (keep_from - window_begin_), kept);
        window_begin_ = keep_from;
        size_t got = feed_.read(feed_.context, buffer_.data() + kept, buffer_.size() - kept);
        window_end_ = window_begin_ + kept + got;
        if (got == 0) feed_done_ = true;
    }
    return at < window_end_ ? window_[at - window_begin_] : -1;
}

// As the filter's parameter readers: US ends a parameter and is taken, RS
// ends the token and is left; other bytes than digits are passed over, ESC
// and GS among them. The value wraps at 16 bits.
int16_t StreamScanner::read_param(int base) {
    uint16_t value = 0;
    for (;;) {
        int b = peek(pos_);
        auto signed_value = static_cast<int16_t>(value);
        if (b == -1 || b == kRs) return signed_value > 0 ? signed_value : -1;
        ++pos_;
        if (b == kUs) return signed_value;
        int digit = param_digit(b, base);
        if (digit >= 0) value = static_cast<uint16_t>(value * base + digit);
    }
}

bool StreamScanner::skip_nested() {
    int depth = 1;
    for (;;) {
        int b = peek(pos_);
        if (b == -1) return false;
        ++pos_;
        if (b == kEsc) ++depth;
        if (b == kRs && --depth <= 0) return true;
    }
}

bool StreamScanner::skip_to_rs() {
    for (;;) {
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
    item.row = format_token(item.code);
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

StreamItem StreamScanner::next() {
    StreamItem item;
    item.begin = pos_;
    if (ended_) {
        item.end = pos_;
        return item;
    }
    if (!started_) {
        started_ = true;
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
                return item;
            }
        }
    }
    int b = peek(pos_);
    if (b == -1 || b == kEndOfDocument) {
        ended_ = true;
        item.end_byte = b == kEndOfDocument;
        item.end = item.end_byte ? pos_ + 1 : pos_;
        return item;
    }
    ++pos_;
    item.first = static_cast<uint8_t>(b);
    if (is_text_byte(item.first)) {
        item.kind = ItemKind::kText;
        for (int c = peek(pos_); c != -1 && is_text_byte(static_cast<uint8_t>(c)); c = peek(pos_))
            ++pos_;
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
    return item;
}

std::vector<StreamItem> scan_stream(std::span<const uint8_t> stream) {
    std::vector<StreamItem> items;
    StreamScanner scanner(stream);
    for (;;) {
        items.push_back(scanner.next());
        if (items.back().kind == ItemKind::kEnd) return items;
    }
}
