#include "platform/platform.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>

namespace {

FaultPlan g_faults;

bool inject(int64_t& seen, int64_t fail_at) {
    return ++seen == fail_at;
}

// ---- heap ----
// Each block carries its size in front of it so that heap_free can return it
// to the budget.
struct alignas(16) BlockHeader {
    size_t bytes;
};

struct Heap {
    int64_t budget = kDefaultHeapBudget;
    int64_t live_bytes = 0;
    int64_t live_blocks = 0;
};
Heap g_heap;

// The heap exists from the moment the library is loaded, before any
// conversion, and creating it cannot fail.
__attribute__((constructor)) void heap_load_init() {
    g_heap = Heap{};
}

}  // namespace

void* heap_alloc(size_t bytes) {
    if (inject(g_faults.allocs, g_faults.fail_alloc_at)) return nullptr;
    if (bytes > static_cast<uint64_t>(g_heap.budget - g_heap.live_bytes)) return nullptr;
    auto* header = static_cast<BlockHeader*>(std::malloc(sizeof(BlockHeader) + bytes));
    if (header == nullptr) return nullptr;
    header->bytes = bytes;
    g_heap.live_bytes += static_cast<int64_t>(bytes);
    g_heap.live_blocks += 1;
    return header + 1;
}

void heap_free(void* block) {
    if (block == nullptr) return;
    BlockHeader* header = static_cast<BlockHeader*>(block) - 1;
    g_heap.live_bytes -= static_cast<int64_t>(header->bytes);
    g_heap.live_blocks -= 1;
    std::free(header);
}

void heap_set_budget(int64_t bytes) {
    g_heap.budget = bytes;
}
int64_t heap_live_bytes() {
    return g_heap.live_bytes;
}
int64_t heap_live_blocks() {
    return g_heap.live_blocks;
}

// ---- files ----

namespace {

// A file system without lock support is used without locks; only a lock that
// another opener holds refuses the open.
bool take_lock(int fd, Share share) {
    if (share == Share::kNone) return true;
    int op = (share == Share::kShared ? LOCK_SH : LOCK_EX) | LOCK_NB;
    while (flock(fd, op) != 0) {
        if (errno == EINTR) continue;
        return errno != EWOULDBLOCK;
    }
    return true;
}

int open_flags(OpenMode mode) {
    switch (mode) {
        case OpenMode::kReadOnly:
            return O_RDONLY;
        case OpenMode::kReadWrite:
            // Only spill files are reopened this way; their names are predictable,
            // so a link planted in their place is refused.
            return O_RDWR | O_NOFOLLOW;
        case OpenMode::kAppend:
            return O_RDWR | O_APPEND;
        case OpenMode::kCreateTruncate:
            return O_RDWR | O_CREAT;  // truncated only once the lock is held
        case OpenMode::kCreateExclusive:
            return O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW;
    }
    return O_RDONLY;
}

}  // namespace

int file_open(const char* path, OpenMode mode, Share share, bool* missing) {
    if (missing != nullptr) *missing = false;
    if (inject(g_faults.opens, g_faults.fail_open_at)) return -1;
    int fd;
    // Non-blocking, so that a FIFO in the file's place cannot hang the open;
    // only regular files are documents or intermediate files.
    do {
        fd = open(path, open_flags(mode) | O_CLOEXEC | O_NONBLOCK, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        if (missing != nullptr) *missing = errno == ENOENT;
        return -1;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        close(fd);
        return -1;
    }
    if (!take_lock(fd, share)) {
        close(fd);
        return -1;
    }
    // An empty file is left alone: on some file systems a truncation, even
    // to the size the file has, makes its close start writing the whole
    // document back at once.
    if (mode == OpenMode::kCreateTruncate &&
        (fstat(fd, &st) != 0 || (st.st_size > 0 && ftruncate(fd, 0) != 0))) {
        close(fd);
        return -1;
    }
    return fd;
}

int64_t file_read(int fd, void* buf, size_t n) {
    if (inject(g_faults.reads, g_faults.fail_read_at)) return -1;
    ssize_t got;
    do {
        got = read(fd, buf, n);
    } while (got < 0 && errno == EINTR);
    return got < 0 ? -1 : got;
}

namespace {

// at < 0: at the descriptor's position, which moves; otherwise at that offset,
// and the position stays.
WriteResult write_all(int fd, const void* buf, size_t n, int64_t at) {
    const auto* p = static_cast<const unsigned char*>(buf);
    while (n > 0) {
        size_t want = n;
        if (inject(g_faults.writes, g_faults.fail_write_at)) {
            if (g_faults.write_fault == WriteFault::kError) return WriteResult::kFailed;
            if (g_faults.write_fault == WriteFault::kNothing) return WriteResult::kWroteNothing;
            want = n > 1 ? n / 2 : n;  // a short write: the rest must follow
        }
        ssize_t put = at < 0 ? write(fd, p, want) : pwrite(fd, p, want, static_cast<off_t>(at));
        if (put < 0 && errno == EINTR) continue;
        if (put < 0 && (errno == ENOSPC || errno == EDQUOT)) return WriteResult::kWroteNothing;
        if (put < 0) return WriteResult::kFailed;
        if (put == 0) return WriteResult::kWroteNothing;
        p += put;
        n -= static_cast<size_t>(put);
        if (at >= 0) at += put;
    }
    return WriteResult::kWritten;
}

}  // namespace

WriteResult file_write(int fd, const void* buf, size_t n) {
    return write_all(fd, buf, n, -1);
}

WriteResult file_write_at(int fd, const void* buf, size_t n, int64_t offset) {
    if (offset < 0) return WriteResult::kFailed;
    return write_all(fd, buf, n, offset);
}

int64_t file_seek(int fd, int64_t offset, Whence whence) {
    int w = whence == Whence::kStart ? SEEK_SET : whence == Whence::kCurrent ? SEEK_CUR : SEEK_END;
    return lseek(fd, offset, w);
}

void file_close(int fd) {
    if (fd >= 0) close(fd);
}

void file_delete(const char* path) {
    unlink(path);
}

bool file_same(const char* a, const char* b) {
    struct stat sa, sb;
    if (stat(a, &sa) != 0 || stat(b, &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

int64_t file_stat_size(const char* path) {
    struct stat st;
    if (stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return st.st_size;
}

// ---- clock ----

namespace {

LocalTime system_clock() {
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    struct tm tm;
    time_t secs = tv.tv_sec;
    localtime_r(&secs, &tm);
    return LocalTime{static_cast<int16_t>(tm.tm_year + 1900), static_cast<int16_t>(tm.tm_mon + 1),
                     static_cast<int16_t>(tm.tm_mday),        static_cast<int16_t>(tm.tm_hour),
                     static_cast<int16_t>(tm.tm_min),         static_cast<int16_t>(tm.tm_sec),
                     static_cast<int16_t>(tv.tv_usec / 10000)};
}

ClockFunction g_clock = system_clock;

}  // namespace

LocalTime clock_now() {
    return g_clock();
}
void clock_set(ClockFunction fn) {
    g_clock = fn != nullptr ? fn : system_clock;
}

FaultPlan& fault_plan() {
    return g_faults;
}
void fault_plan_reset() {
    g_faults = FaultPlan{};
}
