// The filter's only contact with the operating system: files over POSIX
// descriptors, a heap that can say no, and a clock. Everything that can fail
// passes through here, so tests can make any one call fail (see FaultPlan).
#pragma once

#include <cstddef>
#include <cstdint>

// ---- heap -------------------------------------------------------------------
// Every buffer of a conversion comes from here, and any allocation may be
// refused: the filter must wind down cleanly when it is. The default budget is
// large enough that no normal conversion is refused; tests lower it.
constexpr int64_t kDefaultHeapBudget = 1 << 20;

void* heap_alloc(size_t bytes);  // nullptr when the budget or the system says no
void heap_free(void* block);     // nullptr is ignored
void heap_set_budget(int64_t bytes);
int64_t heap_live_bytes();   // bytes handed out and not yet freed
int64_t heap_live_blocks();  // blocks handed out and not yet freed

// ---- files ------------------------------------------------------------------
enum class Share { kNone, kShared, kExclusive };
enum class OpenMode {
    kReadOnly,         // existing file
    kReadWrite,        // existing file, position at the start, never through a link
    kAppend,           // existing file, every write at the end
    kCreateTruncate,   // create, or truncate an existing file (after locking it)
    kCreateExclusive,  // a new file only: fails if the name exists, never follows a link
};

// -1 when the file cannot be opened, is missing, or another opener holds a
// conflicting lock. `missing` (optional) tells a caller that nothing by that name
// exists, so that it can create the file instead.
int file_open(const char* path, OpenMode mode, Share share, bool* missing = nullptr);
int64_t file_read(int fd, void* buf, size_t n);  // bytes read, 0 at end, -1 on error

enum class WriteResult { kWritten, kWroteNothing, kFailed };
// Writes all n bytes, continuing short writes. kWroteNothing when a write makes
// no progress (a full disk), kFailed on an error.
WriteResult file_write(int fd, const void* buf, size_t n);
// The same at a given offset, in one call where the system allows: the
// descriptor's position does not move. A negative offset fails.
WriteResult file_write_at(int fd, const void* buf, size_t n, int64_t offset);

enum class Whence { kStart, kCurrent, kEnd };
int64_t file_seek(int fd, int64_t offset, Whence whence);  // new offset, or -1
void file_close(int fd);                                   // -1 is ignored
void file_delete(const char* path);
// Whether two paths name one existing file.
bool file_same(const char* a, const char* b);
// Size of a regular file; -1 when there is no regular file of that name.
int64_t file_stat_size(const char* path);

// ---- clock ------------------------------------------------------------------
struct LocalTime {
    int16_t year, month, day, hour, minute, second, hundredths;
};
using ClockFunction = LocalTime (*)();
LocalTime clock_now();
void clock_set(ClockFunction fn);  // nullptr restores the system clock

// ---- fault injection (tests only) ------------------------------------------
// Counts every allocation, open, read and write since the plan was armed and
// makes the one numbered fail_at (1-based) fail; 0 disables that kind.
enum class WriteFault { kError, kNothing, kShort };
struct FaultPlan {
    int64_t allocs = 0, opens = 0, reads = 0, writes = 0;  // calls seen
    int64_t fail_alloc_at = 0, fail_open_at = 0, fail_read_at = 0, fail_write_at = 0;
    WriteFault write_fault = WriteFault::kError;
};
FaultPlan& fault_plan();
void fault_plan_reset();  // counts to 0, nothing fails
