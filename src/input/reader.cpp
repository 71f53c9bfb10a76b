#include "input/reader.h"

#include "input/queue.h"
#include "platform/platform.h"
#include "state/conversion_state.h"
#include "state/status.h"

namespace {

constexpr int kBufferSlack = 16;  // bytes allocated behind each buffer, never used
constexpr int16_t kOverflowQueueSize = 2048;
constexpr int16_t kEofStep = 2;              // eof_count grows by this at each call past the end
constexpr int16_t kEofWarnAbove = 50;        // the 25th call past the end records status 5
constexpr int16_t kEofCountCeiling = 32000;  // stays above kEofWarnAbove, never wraps

void release(ConversionState& s) {
    heap_free(s.pushback_stack);
    s.pushback_stack = nullptr;
    heap_free(s.input_buffer);
    s.input_buffer = nullptr;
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
    int16_t c = queue_pop(s, s.overflow_queue);
    if (c >= 0) return c;
    free_queue(s, s.overflow_queue);
    s.overflow_queue = -1;
    s.pushback_depth = static_cast<int16_t>(s.pushback_capacity - 1);
    return s.pushback_stack[s.pushback_depth];
}

// The buffer is exhausted: read the next part of the file. `taken` is the byte
// this call already took (the buffer's last), or -1 when it found none.
int16_t refill(ConversionState& s, int16_t taken) {
    int64_t n = file_read(s.reader_fd, s.input_buffer, static_cast<size_t>(s.input_buffer_size));
    if (n < 0) {
        record_status(s, kReadError, Grade::kWindDown);
        return -1;
    }
    if (n > 0) {
        s.input_pos = 0;
        s.input_end = static_cast<int32_t>(n);
        // Bytes after the end was found, or after a failed read: the file goes on.
        if (taken < 0) return s.input_buffer[s.input_pos++];
        return taken;
    }
    // A byte taken is handed out even when the end had been found before and
    // the file grew since: only a call that finds nothing counts past the end.
    if (s.eof_count == 0 || taken >= 0) {
        if (s.eof_count == 0) s.eof_count = 1;
        return taken;
    }
    if (s.eof_count < kEofCountCeiling) s.eof_count = static_cast<int16_t>(s.eof_count + kEofStep);
    if (s.eof_count > kEofWarnAbove) record_status(s, kReadPastEnd, Grade::kWarning);
    return -1;
}

}  // namespace

int16_t reader_setup(ConversionState& s, int in_fd, int16_t buffer_size) {
    s.reader_fd = in_fd;
    s.pushback_capacity = buffer_size < kPushbackCapacity ? buffer_size : kPushbackCapacity;
    if (buffer_size <= 0) return record_status(s, kOutOfMemory, Grade::kStopAtOnce);

    int16_t size = 0;
    s.input_buffer = allocate_input_buffer(buffer_size, size);
    if (s.input_buffer == nullptr) return record_status(s, kOutOfMemory, Grade::kStopAtOnce);
    s.input_buffer_size = size;
    s.input_pos = 0;
    s.input_end = 0;
    s.pushback_depth = 0;
    s.eof_count = 0;
    s.overflow_queue = -1;

    s.pushback_stack =
        static_cast<uint8_t*>(heap_alloc(static_cast<size_t>(s.pushback_capacity) + kBufferSlack));
    if (s.pushback_stack == nullptr) {
        release(s);
        return record_status(s, kOutOfMemory, Grade::kStopAtOnce);
    }
    int64_t n = file_read(in_fd, s.input_buffer, static_cast<size_t>(size));
    if (n < 0) {
        release(s);
        return record_status(s, kReadError, Grade::kStopAtOnce);
    }
    s.input_end = static_cast<int32_t>(n);
    return 0;
}

int16_t read_byte(ConversionState& s) {
    if (s.pushback_depth > s.pushback_capacity) return take_from_overflow(s);
    if (s.pushback_depth > 0) {
        s.pushback_depth = static_cast<int16_t>(s.pushback_depth - 1);
        return s.pushback_stack[s.pushback_depth];
    }
    // Every call that reaches the file counts for progress, also at and past
    // its end, so a byte read ahead and given back is counted once.
    if (s.input_tick != nullptr) s.input_tick(s);
    int16_t taken = -1;
    if (s.input_pos < s.input_end) taken = s.input_buffer[s.input_pos++];
    if (s.input_pos < s.input_end) return taken;
    // The refill happens in the call that takes the buffer's last byte, so the
    // last byte of the file is handed out with eof_count already 1.
    return refill(s, taken);
}

void unread_byte(ConversionState& s, int16_t c) {
    if (s.pushback_depth < s.pushback_capacity) {
        s.pushback_stack[s.pushback_depth] = static_cast<uint8_t>(c);
        s.pushback_depth = static_cast<int16_t>(s.pushback_depth + 1);
        return;
    }
    if (s.overflow_queue == -1) {
        int16_t queue = create_queue(s, kOverflowQueueSize);
        if (queue < 0) {
            record_status(s, kOutOfMemory, Grade::kWindDown);
            return;
        }
        s.overflow_queue = queue;
        s.pushback_depth = static_cast<int16_t>(s.pushback_capacity + 1);
    }
    queue_push(s, c, s.overflow_queue);
}

// A queue still alive here holds bytes given back and never read again; it and
// its spill file must not outlive the conversion.
void reader_teardown(ConversionState& s) {
    if (s.overflow_queue != -1) free_queue(s, s.overflow_queue);
    s.overflow_queue = -1;
    s.pushback_depth = 0;
    s.input_pos = 0;
    s.input_end = 0;
    s.input_buffer_size = 0;
    release(s);
}
