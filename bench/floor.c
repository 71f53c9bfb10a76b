#include "floor.h"

#include <fcntl.h>
#include <string.h>
#include <unistd.h>

long long floor_read_sum_write(const char* input, const char* output, long blocks) {
    static unsigned char buf[8192];
    int in = open(input, O_RDONLY);
    if (in < 0) return -1;
    long long sum = 0;
    for (;;) {
        ssize_t n = read(in, buf, sizeof buf);
        if (n <= 0) break;
        /* A whole buffer is summed by a loop of fixed length into 32 bits
         * (8192 bytes of 255 fit), which -O2 vectorises; only the last,
         * short read takes the byte loop. */
        unsigned part = 0;
        if (n == (ssize_t)sizeof buf)
            for (size_t i = 0; i < sizeof buf; ++i) part += buf[i];
        else
            for (ssize_t i = 0; i < n; ++i) part += buf[i];
        sum += part;
    }
    close(in);
    if (blocks <= 0) return sum;
    int out = open(output, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0) return -1;
    unsigned char block[1024];
    memset(block, (int)(sum & 0xFF), sizeof block);
    for (long b = 0; b < blocks; ++b) {
        if (pwrite(out, block, sizeof block, (off_t)b * 1024) != (ssize_t)sizeof block) {
            sum = -1;
            break;
        }
    }
    close(out);
    return sum;
}
