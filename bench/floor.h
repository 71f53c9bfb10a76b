/* The least any converter of this format must do with an input: read it in
 * 8192-byte requests, look at every byte, and write its document's blocks
 * one positioned write each. Plain C at -O2, so that the ratio of a
 * conversion to it says how much the filter adds. */
#ifndef QLX26T_BENCH_FLOOR_H
#define QLX26T_BENCH_FLOOR_H

#ifdef __cplusplus
extern "C" {
#endif

/* Reads input whole and returns the sum of its bytes (-1 when it cannot be
 * read); then, when blocks > 0, writes that many 1024-byte blocks to output
 * (created or truncated). */
long long floor_read_sum_write(const char* input, const char* output, long blocks);

#ifdef __cplusplus
}
#endif

#endif
