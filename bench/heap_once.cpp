// The heap one conversion takes: converts one generated input and prints the
// most bytes it held at once and how many blocks it asked for.
//   heap_once KIND BYTES DIR        KIND as for convert_once
// malloc is replaced here rather than read from the filter's own heap
// counters, so that anything the library takes past its heap, from libstdc++
// or libc, is counted too.
#include <malloc.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "inputs.h"
#include "platform/platform.h"
#include "qlx26t.h"

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void __libc_free(void*);
}

namespace {

// Only blocks taken while counting are tracked, so that a block from before
// the call freed inside it does not make the figure go below zero.
constexpr size_t kMaxTracked = 4096;
struct Tracked {
    void* block;
    size_t bytes;
};
Tracked g_tracked[kMaxTracked];
size_t g_tracked_count = 0;
bool g_counting = false;
bool g_overflowed = false;
size_t g_live = 0, g_peak = 0, g_blocks = 0;

void track(void* block, size_t bytes) {
    if (!g_counting || block == nullptr) return;
    if (g_tracked_count == kMaxTracked) {
        g_overflowed = true;
        return;
    }
    g_tracked[g_tracked_count++] = {block, bytes};
    g_live += bytes;
    ++g_blocks;
    if (g_live > g_peak) g_peak = g_live;
}

void untrack(void* block) {
    if (block == nullptr) return;
    for (size_t i = 0; i < g_tracked_count; ++i) {
        if (g_tracked[i].block == block) {
            g_live -= g_tracked[i].bytes;
            g_tracked[i] = g_tracked[--g_tracked_count];
            return;
        }
    }
}

int16_t go_on(int16_t) {
    return 0;
}

}  // namespace

extern "C" {
void* malloc(size_t n) {
    void* p = __libc_malloc(n);
    track(p, n);
    return p;
}
void* calloc(size_t count, size_t n) {
    void* p = __libc_calloc(count, n);
    track(p, count * n);
    return p;
}
void* realloc(void* old, size_t n) {
    untrack(old);
    void* p = __libc_realloc(old, n);
    track(p, n);
    return p;
}
void free(void* p) {
    untrack(p);
    __libc_free(p);
}
}

int main(int argc, char** argv) {
    if (argc != 4) return 64;
    std::string input = bench::make_input(argv[1], std::strtoul(argv[2], nullptr, 10));
    std::string in = std::string(argv[3]) + "/in.tmp", out = std::string(argv[3]) + "/out.wpc";
    int fd = file_open(in.c_str(), OpenMode::kCreateTruncate, Share::kNone);
    if (fd < 0 || file_write(fd, input.data(), input.size()) != WriteResult::kWritten) return 1;
    file_close(fd);

    g_counting = true;
    int16_t status = QLXT(in.c_str(), out.c_str(), "", "", go_on);
    g_counting = false;
    if (g_overflowed) return 2;
    std::printf("status %d peak %zu blocks %zu live %zu\n", status, g_peak, g_blocks, g_live);
    return 0;
}
