// An intermediate stream read the way the filter reads it: which bytes are
// text, which make up one token (as far as its handler reads them), which are
// stray, and where the document ends. qlxconv's hints, --consume and --split
// stand on this; tests and a fuzz target hold it against the filter itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "format/tokens.h"

enum class ItemKind : uint8_t {
    kText,   // printable bytes, as many as follow one another
    kToken,  // ESC GS, the name and all its handler reads
    kStray,  // a byte the filter drops: a control byte, or ESC and the byte after it
    kEnd,    // the end of the input, or a byte 255 outside any token
};

struct StreamItem {
    ItemKind kind = ItemKind::kEnd;
    size_t begin = 0;  // offsets into the stream, [begin, end)
    size_t end = 0;
    uint16_t code = 0;                 // kToken
    const FormatToken* row = nullptr;  // kToken: nullptr for an unlisted token
    bool leading = false;              // kToken: the leading document token at offset 0
    bool closed = false;               // kToken: its last byte is the RS that ends it
    bool end_byte = false;             // kEnd: stopped by a byte 255 at begin
    uint8_t first = 0;                 // the byte at begin (kText, kToken, kStray)
};

// Where a stream read piece by piece comes from: up to n bytes into `into`,
// how many were read; 0 at the end (or on a failure the context keeps).
struct ByteFeed {
    void* context = nullptr;
    size_t (*read)(void* context, uint8_t* into, size_t n) = nullptr;
};

class StreamScanner {
  public:
    explicit StreamScanner(std::span<const uint8_t> stream);
    // Reads the feed a window at a time: memory stays the same for any size.
    explicit StreamScanner(ByteFeed feed);

    // Every byte looked at one by one, without the passes over stretches of
    // text and token content: the same items the slow way, for holding the
    // two against each other.
    void take_bytes_alone(bool alone) {
        alone_ = alone;
        quick_ = !alone && started_ && !ended_;
    }

    // The next item; kEnd once and for every call after it.
    StreamItem next();
    // The next stray byte or the end, past text and tokens: for readers that
    // look at nothing else.
    StreamItem next_stray();

  private:
    int peek(size_t at) {
        if (at < window_end_) return window_[at - window_begin_];
        return peek_slow(at);
    }
    int peek_slow(size_t at);
    void pass_text();
    void take_text();
    bool take_quickly(StreamItem& item);
    void pass_quickly();
    void read_item(StreamItem& item);
    void pass_content(bool nested);
    size_t next_rs();
    int16_t read_param(int base);
    bool skip_nested();
    bool skip_to_rs();
    bool next_token_is(uint16_t code);
    void read_token(StreamItem& item);
    void read_tab_stop_chain(StreamItem& item);

    const uint8_t* window_ = nullptr;
    size_t window_begin_ = 0;  // the stream offset of window_[0]
    size_t window_end_ = 0;
    ByteFeed feed_;
    bool feed_done_ = true;
    std::unique_ptr<uint8_t[]> buffer_;  // the window of a feed
    size_t pos_ = 0;
    bool started_ = false;
    bool ended_ = false;
    bool alone_ = false;
    bool quick_ = false;  // past the start, not at the end, and not alone_
    // No RS lies between where it was last looked for and here: the RS found
    // then, or the end of the window as it was.
    size_t rs_at_ = 0;
};

// The next parameter of a token as its handler reads it, from `at` in bytes
// that hold the token (and, for a token cut short, end with the input);
// `at` moves past what is read. -1 for an empty or zero parameter before
// the token's RS.
int16_t read_token_param(std::span<const uint8_t> bytes, size_t& at, int base);

// The row of a code, as format_token finds it, in a probe or two.
const FormatToken* find_format_token(uint16_t code);

// Every item of a stream in memory, its kEnd last.
std::vector<StreamItem> scan_stream(std::span<const uint8_t> stream);
