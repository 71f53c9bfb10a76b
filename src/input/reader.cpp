#include "input/reader.h"

#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "input/queue.h"
#include "platform/platform.h"
#include "state/conversion_state.h"
#include "state/status.h"

namespace {

constexpr int kBufferSlack = 16;  // bytes allocated behind each buffer, never used
constexpr int16_t kOverflowQueueSize = 2048;
constexpr int16_t kEofStep = 2;              // eof_count grows by this at each call past the end
constexpr int16_t kEofWarnAbove = 50;        // the 25th call past the end warns kReadPastEnd
constexpr int16_t kEofCountCeiling = 32000;  // stays above kEofWarnAbove, never wraps

void release(ConversionState& s) {
    heap_free(s.reader.pushback_stack);
    s.reader.pushback_stack = nullptr;
    heap_free(s.reader.buffer);
    s.reader.buffer = nullptr;
}

// Tries the requested size, then three quarters, half and a quarter of it.
uint8_t* allocate_input_buffer(int16_t request, int16_t& size) {
    int16_t step = request / 4 > 0 ? static_cast<int16_t>(request / 4) : int16_t{1};
    for (size = request; size > 0; size = static_cast<int16_t>(size - step)) {
        void* block = heap_alloc(static_cast<size_t>(size) + kBufferSlack);
        if (block != nullptr) return static_cast<uint8_t*>(block);
    }
    return nullptr;
}

// Once the overflow queue runs dry, the newest byte on the full stack is next.
int16_t take_from_overflow(ConversionState& s) {
    int16_t c = queue_pop(s, s.reader.overflow_queue);
    if (c >= 0) return c;
    free_queue(s, s.reader.overflow_queue);
    s.reader.overflow_queue = -1;
    s.reader.pushback_depth = static_cast<int16_t>(s.reader.pushback_capacity - 1);
    return s.reader.pushback_stack[s.reader.pushback_depth];
}

// The buffer is exhausted: read the next part of the file. `taken` is the byte
// this call already took (the buffer's last), or -1 when it found none.
int16_t refill(ConversionState& s, int16_t taken) {
    int64_t n = file_read(s.reader.fd, s.reader.buffer, static_cast<size_t>(s.reader.buffer_size));
    if (n < 0) {
        record_status(s, kReadError, Grade::kWindDown);
        return -1;
    }
    if (n > 0) {
        s.reader.pos = 0;
        s.reader.end = static_cast<int32_t>(n);
        // Bytes after the end was found, or after a failed read: the file goes on.
        if (taken < 0) return s.reader.buffer[s.reader.pos++];
        return taken;
    }
    // A byte taken is handed out even when the end had been found before and
    // the file grew since: only a call that finds nothing counts past the end.
    if (s.reader.eof_count == 0 || taken >= 0) {
        if (s.reader.eof_count == 0) s.reader.eof_count = 1;
        return taken;
    }
    if (s.reader.eof_count < kEofCountCeiling)
        s.reader.eof_count = static_cast<int16_t>(s.reader.eof_count + kEofStep);
    if (s.reader.eof_count > kEofWarnAbove) record_status(s, kReadPastEnd, Grade::kWarning);
    return -1;
}

// Within the quiet bytes the tick reports nothing, so one call for all of
// them, the untold ones included, counts as their calls one by one would.
void tick(ConversionState& s, int32_t n) {
    Reader& r = s.reader;
    if (r.tick == nullptr) return;
    int32_t bytes = r.untold + n;
    r.untold = 0;
    r.tick(s, bytes);
}

#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
// Eight bytes at a time: a byte is not printable when its top bit is set or
// it is below 0x20. The borrow trick flags the bytes below 0x20 exactly up
// to the first flagged byte, and only the lowest flag is used, which is the
// first byte in memory on a little-endian machine (elsewhere the bytes are
// looked at one by one).
constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kTops = 0x8080808080808080ull;

uint64_t not_printable(uint64_t w) {
    return (w | ((w - 0x20 * kOnes) & ~w)) & kTops;
}
#endif

bool printable(uint8_t b) {
    return b >= 0x20 && b <= 0x7F;
}

// How many of the first `max` bytes at p are 0x20..0x7F, copying them to
// `to` as they are looked at; bytes of `to` past that count, up to `max`,
// may be written too.
int32_t copy_printable(const uint8_t* p, uint8_t* to, int32_t max) {
    int32_t n = 0;
#ifdef __SSE2__
    // Sixteen at a time, stored before they are looked at: as signed bytes,
    // exactly 0x20..0x7F are above 0x1F.
    const __m128i below = _mm_set1_epi8(0x1F);
    for (; n + 16 <= max; n += 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + n));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + n), v);
        auto printable_mask = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpgt_epi8(v, below)));
        if (printable_mask != 0xFFFF) return n + __builtin_ctz(~printable_mask);
    }
#endif
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    for (uint64_t w; n + 8 <= max; n += 8) {
        std::memcpy(&w, p + n, sizeof w);
        std::memcpy(to + n, &w, sizeof w);
        if (uint64_t flags = not_printable(w); flags != 0)
            return n + static_cast<int32_t>(__builtin_ctzll(flags) / 8);
    }
#endif
    for (; n < max && printable(p[n]); ++n) to[n] = p[n];
    return n;
}

// Most token bodies are a few bytes: a plain look at those beats two calls.
constexpr int32_t kShortStretch = 16;

}  // namespace

int16_t reader_setup(ConversionState& s, int in_fd, int16_t buffer_size) {
    s.reader.fd = in_fd;
    s.reader.pushback_capacity = buffer_size < kPushbackCapacity ? buffer_size : kPushbackCapacity;
    if (buffer_size <= 0) return record_status(s, kOutOfMemory, Grade::kStopAtOnce);

    int16_t size = 0;
    s.reader.buffer = allocate_input_buffer(buffer_size, size);
    if (s.reader.buffer == nullptr) return record_status(s, kOutOfMemory, Grade::kStopAtOnce);
    s.reader.buffer_size = size;
    s.reader.pos = 0;
    s.reader.end = 0;
    s.reader.pushback_depth = 0;
    s.reader.eof_count = 0;
    s.reader.overflow_queue = -1;

    s.reader.pushback_stack = static_cast<uint8_t*>(
        heap_alloc(static_cast<size_t>(s.reader.pushback_capacity) + kBufferSlack));
    if (s.reader.pushback_stack == nullptr) {
        release(s);
        return record_status(s, kOutOfMemory, Grade::kStopAtOnce);
    }
    int64_t n = file_read(in_fd, s.reader.buffer, static_cast<size_t>(size));
    if (n < 0) {
        release(s);
        return record_status(s, kReadError, Grade::kStopAtOnce);
    }
    s.reader.end = static_cast<int32_t>(n);
    return 0;
}

int16_t read_byte_in_full(ConversionState& s) {
    if (s.reader.pushback_depth > s.reader.pushback_capacity) return take_from_overflow(s);
    if (s.reader.pushback_depth > 0) {
        s.reader.pushback_depth = static_cast<int16_t>(s.reader.pushback_depth - 1);
        return s.reader.pushback_stack[s.reader.pushback_depth];
    }
    // Every call that reaches the file counts for progress, also at and past
    // its end, so a byte read ahead and given back is counted once.
    tick(s, 1);
    int16_t taken = -1;
    if (s.reader.pos < s.reader.end) taken = s.reader.buffer[s.reader.pos++];
    if (s.reader.pos < s.reader.end) return taken;
    // The refill happens in the call that takes the buffer's last byte, so the
    // last byte of the file is handed out with eof_count already 1.
    return refill(s, taken);
}

int32_t take_printable_run(ConversionState& s, int32_t max, uint8_t* to) {
    int32_t n = copy_printable(s.reader.buffer + s.reader.pos, to, max);
    take_quiet_bytes(s, n);
    return n;
}

void skip_to_either(ConversionState& s, uint8_t a, uint8_t b) {
    int32_t limit = quiet_limit(s);
    const uint8_t* p = s.reader.buffer + s.reader.pos;
    int32_t n = 0;
    if (limit <= 0 || p[0] == a || p[0] == b) return;  // most often the token ends here
    while (n < limit && n < kShortStretch && p[n] != a && p[n] != b) ++n;
    if (n == kShortStretch) {
        if (const void* at = std::memchr(p + n, a, static_cast<size_t>(limit - n)))
            limit = static_cast<int32_t>(static_cast<const uint8_t*>(at) - p);
        if (const void* at = std::memchr(p + n, b, static_cast<size_t>(limit - n)))
            limit = static_cast<int32_t>(static_cast<const uint8_t*>(at) - p);
        n = limit;
    }
    take_quiet_bytes(s, n);
}

void tell_untold_ticks(ConversionState& s) {
    if (s.reader.untold > 0) tick(s, 0);
}

void unread_byte(ConversionState& s, int16_t c) {
    if (s.reader.pushback_depth < s.reader.pushback_capacity) {
        s.reader.pushback_stack[s.reader.pushback_depth] = static_cast<uint8_t>(c);
        s.reader.pushback_depth = static_cast<int16_t>(s.reader.pushback_depth + 1);
        return;
    }
    if (s.reader.overflow_queue == -1) {
        int16_t queue = create_queue(s, kOverflowQueueSize);
        if (queue < 0) {
            record_status(s, kOutOfMemory, Grade::kWindDown);
            return;
        }
        s.reader.overflow_queue = queue;
        s.reader.pushback_depth = static_cast<int16_t>(s.reader.pushback_capacity + 1);
    }
    queue_push(s, c, s.reader.overflow_queue);
}

// A queue still alive here holds bytes given back and never read again; it and
// its spill file must not outlive the conversion.
void reader_teardown(ConversionState& s) {
    tell_untold_ticks(s);
    if (s.reader.overflow_queue != -1) free_queue(s, s.reader.overflow_queue);
    s.reader.overflow_queue = -1;
    s.reader.pushback_depth = 0;
    s.reader.pos = 0;
    s.reader.end = 0;
    s.reader.buffer_size = 0;
    release(s);
}
