// An intermediate stream read the way the filter reads it: which bytes are
// text, which make up one token (as far as its handler reads them), which are
// stray, and where the document ends. qlxconv's hints, --consume and --split
// stand on this; tests and a fuzz target hold it against the filter itself.
#pragma once

#include <cstddef>
#include <cstdint>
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

    // The next item; kEnd once and for every call after it.
    StreamItem next();

  private:
    int peek(size_t at) {
        if (at < window_end_) return window_[at - window_begin_];
        return peek_slow(at);
    }
    int peek_slow(size_t at);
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
    std::vector<uint8_t> buffer_;
    size_t pos_ = 0;
    bool started_ = false;
    bool ended_ = false;
};

// Every item of a stream in memory, its kEnd last.
std::vector<StreamItem> scan_stream(std::span<const uint8_t> stream);
