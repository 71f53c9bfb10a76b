// The only source of input bytes: one large file buffer with a push-back stack
// in front of it, and an overflow queue behind the stack.
#pragma once

#include <cstdint>

#include "state/conversion_state.h"

constexpr int16_t kInputBufferRequest = 8192;
constexpr int16_t kPushbackCapacity = 1024;

// kOk; kReadError when the first read fails; kOutOfMemory. Both stop the
// conversion at once, with nothing of the reader left allocated.
[[nodiscard]] int16_t reader_setup(ConversionState& s, int in_fd, int16_t buffer_size);
// The next byte 0..255, or -1 at the end of the input or on a read error.
// Every call that reaches the file, at and past its end too, counts one
// byte through s.reader.tick, the hook through which progress counts.
int16_t read_byte_in_full(ConversionState& s);
// Most calls need none of read_byte_in_full's cases: nothing is given back,
// the byte is not the buffer's last (whose call refills) and its tick cannot
// report, so it is told to the tick later, with the others like it.
inline int16_t read_byte(ConversionState& s) {
    Reader& r = s.reader;
    if (r.pushback_depth == 0 && r.quiet > 0 && r.end - r.pos > 1) {
        --r.quiet;
        ++r.untold;
        return r.buffer[r.pos++];
    }
    return read_byte_in_full(s);
}
// Tells the tick the bytes taken since its last call; reader_teardown does
// too, so that progress has counted every byte by the end.
void tell_untold_ticks(ConversionState& s);

// Stretches of the file buffer that read_byte would hand out one call at a
// time with nothing else happening: no byte is waiting on the push-back
// stack, the stretch stops short of the buffer's last byte (whose call
// refills) and of the next progress report, and it ticks once for all its
// bytes, as their calls would have one by one.
//
// Up to `max` bytes 0x20..0x7F from the file, `max` being at most
// quiet_limit(s), which the caller has at hand, copied to `to` as they are
// found. Returns how many were taken. `to` has room for `max` bytes, and
// those past the count returned may be written too, with the bytes that
// follow in the input: the copy goes sixteen bytes at a time.
int32_t take_printable_run(ConversionState& s, int32_t max, uint8_t* to);
// How many bytes from the current one read_byte would hand out as above: 0
// while bytes are given back, never the buffer's last nor past the next
// report.
inline int32_t quiet_limit(const ConversionState& s) {
    const Reader& r = s.reader;
    if (r.pushback_depth != 0 || r.tick == nullptr) return 0;
    int32_t limit = r.end - r.pos - 1;
    if (r.quiet < limit) limit = static_cast<int32_t>(r.quiet);
    return limit;
}
// The next n bytes when read_byte would hand out each of them as above, or
// nullptr; take_quiet_bytes(s, n) then takes them.
inline const uint8_t* quiet_bytes(const ConversionState& s, int32_t n) {
    return quiet_limit(s) >= n ? s.reader.buffer + s.reader.pos : nullptr;
}
// Like the quiet bytes read_byte takes, they are told to the tick later.
inline void take_quiet_bytes(ConversionState& s, int32_t n) {
    Reader& r = s.reader;
    r.pos += n;
    r.quiet -= n;
    r.untold += n;
}
// Passes over bytes other than `a` and `b`, leaving the first of those (or
// the byte that stopped the stretch) to read_byte.
void skip_to_either(ConversionState& s, uint8_t a, uint8_t b);
// Gives back the low 8 bits of c; the next read_byte returns it.
void unread_byte(ConversionState& s, int16_t c);
// Releases the buffers and any overflow queue still alive.
void reader_teardown(ConversionState& s);
