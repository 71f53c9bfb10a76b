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

enum { kUntouched, kLimited, kRefused };

/* Whether a write of *count bytes to fd goes through untouched, is cut to
 * what is left of the budget (*count lowered), or is refused: then *result
 * is what the call returns (0 for =zero, else -1 with errno set). */
static int judge(int fd, size_t* count, ssize_t* result) {
    const char* suffix = getenv("QLXT_FAULT_NAME");
    const char* after = getenv("QLXT_FAULT_AFTER");
    if (suffix == NULL || after == NULL || fd <= 2 || !names_target(fd, suffix)) return kUntouched;
    long long room = atoll(after) - written_so_far;
    if (room <= 0) {
        const char* mode = getenv("QLXT_FAULT_MODE");
        if (mode != NULL && strcmp(mode, "zero") == 0) {
            *result = 0;
        } else {
            errno = mode != NULL && strcmp(mode, "error") == 0 ? EIO : ENOSPC;
            *result = -1;
        }
        return kRefused;
    }
    /* A disk that fills during a write takes the part that fits. */
    if ((long long)*count > room) *count = (size_t)room;
    return kLimited;
}

ssize_t write(int fd, const void* buf, size_t count) {
    static ssize_t (*real_write)(int, const void*, size_t);
    if (real_write == NULL) *(void**)(&real_write) = dlsym(RTLD_NEXT, "write");
    ssize_t result = 0;
    int verdict = judge(fd, &count, &result);
    if (verdict == kRefused) return result;
    ssize_t put = real_write(fd, buf, count);
    if (verdict == kLimited && put > 0) written_so_far += put;
    return put;
}

/* The filter writes its blocks in place. */
ssize_t pwrite(int fd, const void* buf, size_t count, off_t offset) {
    static ssize_t (*real_pwrite)(int, const void*, size_t, off_t);
    if (real_pwrite == NULL) *(void**)(&real_pwrite) = dlsym(RTLD_NEXT, "pwrite");
    ssize_t result = 0;
    int verdict = judge(fd, &count, &result);
    if (verdict == kRefused) return result;
    ssize_t put = real_pwrite(fd, buf, count, offset);
    if (verdict == kLimited && put > 0) written_so_far += put;
    return put;
}

ssize_t pwrite64(int fd, const void* buf, size_t count, off_t offset) {
    return pwrite(fd, buf, count, offset);
}
