// Status codes and the one door through which they enter the conversion
// state. The numbers are the ones the host sees.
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

// What a failure does to the conversion. One code can have different grades
// at different places (a read error in the reader's set-up stops at once, in
// the main loop it winds down), so the grade is named where it is raised.
enum class Grade : uint8_t {
    // Pending: the conversion goes on and the code is its result unless a
    // later warning replaces it.
    kWarning,
    // abort_requested: the loop stops before its next byte, the document is
    // finished as far as it goes and the intermediate file is deleted.
    kWindDown,
    // Carried back by return values to the driver, which releases what it
    // holds and returns it: the document stays as written so far and the
    // intermediate file is kept. The status words are left as they are.
    kStopAtOnce,
};

// Warnings let the conversion go on; every other non-zero code is fatal.
constexpr bool is_warning(int16_t code) {
    return code == kReadPastEnd || code == kPageIndexFull || code == kStrayByte;
}
constexpr bool is_fatal(int16_t code) {
    return code != kOk && !is_warning(code);
}

// The only writer of first_status, pending_status and abort_requested.
// first_status keeps the first fatal code; a warning replaces only success or
// an earlier warning. Returns kOk for a warning, the code otherwise, so that a
// caller can pass a failure up with `return record_status(...)`.
Status record_status(ConversionState& s, Status code, Grade grade);

// The host cancelled through the progress callback.
void record_cancel(ConversionState& s);
// The main loop starts with no warning pending: one met while the leading
// token was read survives only in first_status.
void clear_pending_status(ConversionState& s);
// The result of a conversion that reached its finish. A fatal status recorded
// during the run is the result even when a warning is pending: a host must
// never keep a truncated document believing it converted.
[[nodiscard]] Status final_status(ConversionState& s);
