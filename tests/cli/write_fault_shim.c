/* Loaded with LD_PRELOAD into qlxconv to stand in for a full disk: once
 * QLXT_FAULT_AFTER bytes have gone to files whose name ends in
 * QLXT_FAULT_NAME, every further write there fails: with ENOSPC
 * (QLXT_FAULT_MODE=full), with EIO (=error) or by writing nothing (=zero). */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static long long written_so_far;

static int names_target(int fd, const char* suffix) {
    char link[64], name[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t n = readlink(link, name, sizeof name - 1);
    if (n <= 0) return 0;
    name[n] = '\0';
    size_t s = strlen(suffix);
    return (size_t)n >= s && strcmp(name + n - s, suffix) == 0;
}

ssize_t write(int fd, const void* buf, size_t count) {
    static ssize_t (*real_write)(int, const void*, size_t);
    if (real_write == NULL) *(void**)(&real_write) = dlsym(RTLD_NEXT, "write");
    const char* suffix = getenv("QLXT_FAULT_NAME");
    const char* after = getenv("QLXT_FAULT_AFTER");
    if (suffix != NULL && after != NULL && fd > 2 && names_target(fd, suffix)) {
        long long room = atoll(after) - written_so_far;
        if (room <= 0) {
            const char* mode = getenv("QLXT_FAULT_MODE");
            if (mode != NULL && strcmp(mode, "zero") == 0) return 0;
            errno = mode != NULL && strcmp(mode, "error") == 0 ? EIO : ENOSPC;
            return -1;
        }
        /* A disk that fills during a write takes the part that fits. */
        if ((long long)count > room) count = (size_t)room;
        ssize_t put = real_write(fd, buf, count);
        if (put > 0) written_so_far += put;
        return put;
    }
    return real_write(fd, buf, count);
}
