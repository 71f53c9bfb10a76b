// Status codes: the numbers are the ones the host sees.
#pragma once

#include <cstdint>

struct ConversionState;

enum Status : int16_t {
    kOk = 0,
    kCannotCreateOutput = 1,
    kReadError = 2,
    kCannotOpenInput = 3,
    kWriteFailed = 4,
    kReadPastEnd = 5,  // a warning; reported as kStrayByte
    kCannotOpenExceptionList = 6,
    kExceptionListWriteFailed = 7,
    kOutOfMemory = 8,
    kWroteNothing = 10,
    kPageIndexFull = 11,
    kStrayByte = 12,
    kCancelled = 13,
};

// Warnings let the conversion go on; every other non-zero code is fatal.
constexpr bool is_warning(int16_t code) {
    return code == kReadPastEnd || code == kPageIndexFull || code == kStrayByte;
}
constexpr bool is_fatal(int16_t code) {
    return code != kOk && !is_warning(code);
}

// The only way a failure or a warning enters the state. Keeps the first fatal
// code, lets a warning replace only success or an earlier warning, and sets
// abort_requested for a fatal code. Returns 0 for a warning, else the code.
int16_t record_status(ConversionState& s, int16_t code);
