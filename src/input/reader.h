// The only source of input bytes: one large file buffer with a push-back stack
// in front of it, and an overflow queue behind the stack.
#pragma once

#include <cstdint>

struct ConversionState;

constexpr int16_t kInputBufferRequest = 8192;
constexpr int16_t kPushbackCapacity = 1024;

// kOk; kReadError when the first read fails; kOutOfMemory. Both stop the
// conversion at once, with nothing of the reader left allocated.
[[nodiscard]] int16_t reader_setup(ConversionState& s, int in_fd, int16_t buffer_size);
// The next byte 0..255, or -1 at the end of the input or on a read error.
// Every call that reaches the file, at and past its end too, calls
// s.input_tick, the hook through which progress counts.
int16_t read_byte(ConversionState& s);
// Gives back the low 8 bits of c; the next read_byte returns it.
void unread_byte(ConversionState& s, int16_t c);
// Releases the buffers and any overflow queue still alive.
void reader_teardown(ConversionState& s);
