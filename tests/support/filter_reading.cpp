/*
 * Checks that the stream scanner splits an input into the same items as the filter itself.
 * filter_reading runs the filter's own reader, token dispatch and writer over files in memory and
 * notes where each item begins and ends; reading_difference holds that list against scan_stream.
 * scan_ways_difference compares the scanner with itself, fed in pieces of different sizes or asked
 * only for strays. Both return an empty string on agreement and a readable account otherwise. The
 * tick count and the two memory files are shared globals, so only one Reading may exist at a time.
 */
#include "support/filter_reading.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <span>

#include "entry/exception_list.h"
#include "format/geometry.h"
#include "input/lexer.h"
#include "input/reader.h"
#include "platform/platform.h"
#include "state/conversion_state.h"
#include "tokens/dispatch.h"
#include "tokens/text_char.h"
#include "wangpc/block_store.h"
#include "wangpc/document.h"

namespace qt {

namespace {

constexpr size_t kTokenNameBufSize = 256;

// Every byte goes through read_byte_in_full and ticks once, so the ticks
// count the bytes taken from the file (and the calls past its end).
int64_t g_ticks = 0;
void count_tick(ConversionState& s, int32_t bytes) {
    g_ticks += bytes;
    // Put back to 0 on every tick so that the next byte ticks as well; position() is wrong if any
    // byte goes uncounted.
    s.reader.quiet = 0;
}

// Files in memory, made once and filled anew for each reading: the readings
// of the exhaustive tests are many.
int memory_file(int& fd, std::string_view bytes) {
    if (fd < 0) fd = memfd_create("filter-reading", MFD_CLOEXEC);
    // Cutting the file to nothing first removes the tail of a longer earlier input.
    if (fd < 0 || ftruncate(fd, 0) != 0) std::abort();
    if (!bytes.empty() &&
        pwrite(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size()))
        std::abort();
    // pwrite does not move the file offset, but the previous reading did, so it has to go back to
    // the start.
    if (lseek(fd, 0, SEEK_SET) != 0) std::abort();
    return fd;
}
// -1 means not made yet. Once made, both descriptors are kept for later readings, so the Reading
// destructor does not close them.
int g_input_fd = -1;
int g_document_fd = -1;

class Reading {
  public:
    explicit Reading(std::string_view input) : size_(input.size()) {
        g_ticks = 0;
        s.options.flags = 1;
        s.in_fd = memory_file(g_input_fd, input);
        s.out_fd = memory_file(g_document_fd, "");
        if (reader_setup(s, s.in_fd, kInputBufferRequest) != 0) std::abort();
        // Installed before the leading token is read, because the bytes taken for that token have
        // to be counted too.
        s.reader.tick = count_tick;
        s.token_name_buf = static_cast<uint8_t*>(heap_alloc(kTokenNameBufSize));
        if (s.token_name_buf == nullptr) std::abort();
        // The leading token's look-ahead gives back a -1 past the end as a
        // 255 at the bottom of the stack: no byte of the file.
        read_leading_token(s);
        if (size_ == 0) virtual_left_ = 1;
        // A short input that starts with ESC has one made-up byte for each one missing from a
        // token head: with 2 bytes there are kTokenHeadLength - 2.
        if (size_ < kTokenHeadLength && !input.empty() && static_cast<uint8_t>(input[0]) == kEsc)
            virtual_left_ = static_cast<int>(kTokenHeadLength - size_);
        if (start_document(s) != 0) std::abort();
        s.text.started = false;
    }
    ~Reading() {
        reader_teardown(s);
        heap_free(s.token_name_buf);
        release_writer_buffers(s);
    }

    // The offset of the next byte the filter will read.
    size_t position() {
        int depth = s.reader.pushback_depth;
        // The made-up bytes lie at the bottom of the stack and are read last, so their number
        // drops only when the depth falls below it. It never rises again, so bytes pushed back
        // later count as real ones.
        if (virtual_left_ > depth) virtual_left_ = depth;
        // Calls past the end tick as well, hence the cap at size_. Example: 6 ticks on a 10-byte
        // input with 2 real bytes pushed back give offset 4. If ESC and one more byte are given
        // back with the made-up ones on top of nothing else, 2 taken less 2 real gives 0.
        auto taken = static_cast<size_t>(g_ticks) < size_ ? static_cast<size_t>(g_ticks) : size_;
        return taken - static_cast<size_t>(depth - virtual_left_);
    }

    ConversionState s;

  private:
    size_t size_;
    int virtual_left_ = 0;
};

// Joins text that directly follows text, since the filter reads it byte by byte and the scanner
// reports stretches: [0,1) and [1,2) become [0,2). Items of other kinds stay separate even when
// they touch.
void add(FilterReading& r, StreamItem item) {
    if (item.kind == ItemKind::kText && !r.items.empty() &&
        r.items.back().kind == ItemKind::kText && r.items.back().end == item.begin) {
        r.items.back().end = item.end;
        return;
    }
    r.items.push_back(item);
}

std::string hex(std::string_view s) {
    std::string out;
    // Unsigned, so that c >> 4 stays within 0 to 15 and can index the digits.
    for (unsigned char c : s) {
        constexpr char digits[] = "0123456789abcdef";
        out += digits[c >> 4];
        out += digits[c & 15];
        out += ' ';
    }
    return out;
}

std::string describe(const std::vector<StreamItem>& items) {
    std::string out;
    for (const StreamItem& i : items) {
        // Indexed by the value of ItemKind, so the order here must follow the enum.
        constexpr const char* kinds[] = {"text", "token", "stray", "end"};
        out += std::string(kinds[static_cast<int>(i.kind)]) + "[" + std::to_string(i.begin) + "," +
               std::to_string(i.end) + ")";
        if (i.kind == ItemKind::kToken) out += " " + std::to_string(i.code);
        if (i.end_byte) out += " 255";
        out += "; ";
    }
    return out;
}

// Compares a filter reading with a scan. The fields closed and first are left out because
// filter_reading does not set them; code and leading count only for tokens, and end_byte only for
// the end.
bool same_items(const std::vector<StreamItem>& a, const std::vector<StreamItem>& b) {
    if (a.size() != b.size()) return false;
    for (size_t k = 0; k < a.size(); ++k) {
        const StreamItem& x = a[k];
        const StreamItem& y = b[k];
        if (x.kind != y.kind || x.begin != y.begin || x.end != y.end) return false;
        if (x.kind == ItemKind::kToken && (x.code != y.code || x.leading != y.leading))
            return false;
        if (x.kind == ItemKind::kEnd && x.end_byte != y.end_byte) return false;
    }
    return true;
}

// Stricter than same_items: both sides come from the scanner here, so row, closed and first must
// agree as well, whatever the kind.
bool same_item(const StreamItem& x, const StreamItem& y) {
    return x.kind == y.kind && x.begin == y.begin && x.end == y.end && x.code == y.code &&
           x.row == y.row && x.leading == y.leading && x.closed == y.closed &&
           x.end_byte == y.end_byte && x.first == y.first;
}

// Hands the stream over in pieces whose sizes take turns, each cut to what
// the scanner asks for: the window's end falls anywhere.
struct PieceFeed {
    std::string_view s;
    std::vector<size_t> sizes;
    size_t at = 0;
    size_t turn = 0;

    static size_t read(void* context, uint8_t* into, size_t n) {
        auto* f = static_cast<PieceFeed*>(context);
        // The smallest of the request, the size whose turn it is and what is left. With sizes 1,
        // 2, 3 and requests of 2, the pieces are 1, 2, 2, then 1 again. Once the stream is used up
        // the result is 0. `sizes` must not be empty, because of the remainder.
        size_t k = std::min({n, f->sizes[f->turn++ % f->sizes.size()], f->s.size() - f->at});
        std::memcpy(into, f->s.data() + f->at, k);
        f->at += k;
        return k;
    }
};

struct ScanWay {
    const char* name;
    std::vector<size_t> pieces;  // none: the whole stream in memory
    bool alone;                  // byte by byte, without the passes
    bool strays;                 // stray by stray (next_stray)
};

// SIZE_MAX sets no limit of its own, so each piece is as large as the scanner asks for or the
// stream still holds.
const ScanWay kScanWays[] = {
    {"in memory, byte by byte", {}, true, false},
    {"in memory, stray by stray", {}, false, true},
    {"fed a byte at a time", {1}, false, false},
    {"fed 1 to 7 bytes at a time", {1, 2, 3, 4, 5, 6, 7}, false, false},
    {"fed 1 to 7 bytes at a time, byte by byte", {1, 2, 3, 4, 5, 6, 7}, true, false},
    {"fed in uneven pieces", {16, 3, 61, 1, 33, 4096, 2}, false, false},
    {"fed in uneven pieces, stray by stray", {16, 3, 61, 1, 33, 4096, 2}, false, true},
    {"fed whole windows", {SIZE_MAX}, false, false},
    {"fed whole windows, byte by byte", {SIZE_MAX}, true, false},
};

// "" when the scanner taken that way gives the expected items, otherwise
// what it gave up to the first that differs.
std::string scan_way_difference(std::string_view input, const ScanWay& way,
                                const std::vector<StreamItem>& expected) {
    // The scanner is given a pointer to this feed, so the feed has to outlive it. With no pieces
    // the feed goes unused and the scanner reads the bytes in place.
    PieceFeed feed{input, way.pieces};
    std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(input.data()), input.size());
    StreamScanner scanner =
        way.pieces.empty() ? StreamScanner(bytes) : StreamScanner(ByteFeed{&feed, PieceFeed::read});
    scanner.take_bytes_alone(way.alone);
    for (size_t k = 0; k < expected.size(); ++k) {
        StreamItem item = way.strays ? scanner.next_stray() : scanner.next();
        if (same_item(item, expected[k])) continue;
        // The items before k matched, so they are copied from `expected` instead of being kept
        // while scanning.
        std::vector<StreamItem> got(expected.begin(), expected.begin() + static_cast<long>(k));
        got.push_back(item);
        return std::string(way.name) + ", differing at item " + std::to_string(k) + " (row " +
               (item.row == expected[k].row ? "same" : "not") + ", closed " +
               std::to_string(item.closed) + ", first " + std::to_string(item.first) +
               "): " + describe(got);
    }
    return "";
}

}  // namespace

std::string scan_ways_difference(std::string_view input) {
    std::vector<StreamItem> whole =
        scan_stream({reinterpret_cast<const uint8_t*>(input.data()), input.size()});
    // next_stray is expected to give just the strays and the end, with the same fields as in the
    // full scan.
    std::vector<StreamItem> strays;
    for (const StreamItem& i : whole) {
        if (i.kind == ItemKind::kStray || i.kind == ItemKind::kEnd) strays.push_back(i);
    }
    for (const ScanWay& way : kScanWays) {
        // Pieces that hold the whole stream at once are whole windows.
        bool one_piece = !way.pieces.empty() && way.pieces[0] >= input.size();
        if (one_piece && way.pieces[0] != SIZE_MAX) continue;
        std::string why = scan_way_difference(input, way, way.strays ? strays : whole);
        if (!why.empty())
            return hex(input.substr(0, 256)) + "\n  in memory: " + describe(whole) + "\n  " + why;
    }
    return "";
}

std::string reading_difference(std::string_view input) {
    FilterReading filter = filter_reading(input);
    std::vector<StreamItem> scanned =
        scan_stream({reinterpret_cast<const uint8_t*>(input.data()), input.size()});
    bool same = false;
    if (!filter.page_limit) {
        same = same_items(filter.items, scanned);
    } else if (!filter.items.empty() && scanned.size() >= filter.items.size()) {
        // The page index filled with the last item: the filter stops in the
        // middle of a stretch of text, but a token's handler reads it whole.
        size_t last = filter.items.size() - 1;
        std::vector<StreamItem> before(scanned.begin(), scanned.begin() + static_cast<long>(last));
        std::vector<StreamItem> filter_before(filter.items.begin(),
                                              filter.items.begin() + static_cast<long>(last));
        const StreamItem& f = filter.items[last];
        const StreamItem& s = scanned[last];
        // Text may end early: the filter's [10,14) agrees with the scanner's [10,40). A token must
        // end at the same offset in both.
        bool cut_short = f.kind == ItemKind::kText ? f.end <= s.end : f.end == s.end;
        same = same_items(filter_before, before) && f.kind == s.kind && f.begin == s.begin &&
               cut_short;
    }
    if (same) return "";
    return hex(input.substr(0, 256)) + "\n  filter:  " + describe(filter.items) +
           "\n  scanner: " + describe(scanned);
}

// The driver's main loop without its stretches, which the fuzz target and
// the boundary tests hold against this loop already.
FilterReading filter_reading(std::string_view input) {
    // Each round notes the offset, reads one byte, lets the filter act on it and takes the offset
    // again as the item's end. The writer's effects really run, because they fill the page index
    // that can end the reading early.
    FilterReading out;
    Reading reading(input);
    ConversionState& s = reading.s;
    // An offset of 0 means that no leading token was taken, and then no item is added for it.
    size_t after_leading = reading.position();
    if (after_leading > 0) {
        StreamItem t{ItemKind::kToken, 0, after_leading, kLeadingDocumentToken};
        t.row = format_token(kLeadingDocumentToken);
        t.leading = true;
        add(out, t);
    }
    while (!s.abort_requested) {
        StreamItem item;
        item.begin = reading.position();
        int16_t b = read_byte(s);
        if (b == -1 || b == kEndOfDocument) {
            // The end value counts as a byte of the file only when it lies inside the input; one
            // given back from past the end does not. In a 5-byte input it gives [4,5) as the last
            // byte and [5,5) when there is none. The kind is not set here, so the end relies on
            // StreamItem's default.
            item.end_byte = b == kEndOfDocument && item.begin < input.size();
            item.end = item.end_byte ? item.begin + 1 : item.begin;
            if (!item.end_byte) item.begin = item.end = input.size();
            add(out, item);
            return out;
        }
        if (is_text_byte(static_cast<uint8_t>(b))) {
            item.kind = ItemKind::kText;
            put_text_char(s, static_cast<uint8_t>(b));
        } else if (b == kEsc) {
            switch (dispatch_token(s)) {
                case TokenResult::kNotAToken:
                    item.kind = ItemKind::kStray;
                    break;
                case TokenResult::kUnlisted:
                    // Logged before the end offset is taken below, so whatever the logging reads
                    // belongs to the item. After that it is recorded like a handled token.
                    if (log_exception_token(s) != 0) std::abort();
                    [[fallthrough]];
                case TokenResult::kHandled:
                    item.kind = ItemKind::kToken;
                    item.code = token_code(s.token_name_buf);
                    item.row = format_token(item.code);
                    break;
            }
        } else {
            item.kind = ItemKind::kStray;
        }
        // position() leaves out real bytes that were pushed back, so after an ESC that starts no
        // token they are read again as items of their own.
        item.end = reading.position();
        add(out, item);
        // Tested after the item is added, so the last one is in the list, though a stretch of text
        // may be cut short. reading_difference allows for that through page_limit.
        if (s.writer.page_index_count >= kPageIndexLimit) {
            out.page_limit = true;
            return out;
        }
    }
    std::abort();  // nothing in this reading fails
}

}  // namespace qt
