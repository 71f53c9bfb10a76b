/* A stand-in for the filter, loaded by qlxconv with --library: it writes a
   document, interrupts qlxconv itself at a chosen point and then returns the
   status it is told to, whatever the callback said: a filter that ignores a
   cancel, or an interrupt that comes after the last callback.
     QLX_STUB_STATUS  the status to return (default 0)
     QLX_STUB_WHEN    "during": SIGINT before a callback half way;
                      "after": SIGINT once the 51 callbacks are done */
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

typedef int16_t (*ProgressCallback)(int16_t percent);

__attribute__((visibility("default"))) int16_t QLXT(const char* intermediate, const char* output,
                                                    const char* version, const char* extra,
                                                    ProgressCallback progress) {
    (void)version;
    (void)extra;
    const char* when = getenv("QLX_STUB_WHEN");
    const char* status = getenv("QLX_STUB_STATUS");
    FILE* f = fopen(output, "wb");
    if (f == NULL) return 1;
    fputs("not a whole document", f);
    fclose(f);
    for (int16_t p = 0; p <= 100; p += 2) {
        if (when != NULL && strcmp(when, "during") == 0 && p == 50) raise(SIGINT);
        if (progress != NULL) progress(p);
    }
    if (when != NULL && strcmp(when, "after") == 0) raise(SIGINT);
    unlink(intermediate);
    return (int16_t)(status != NULL ? atoi(status) : 0);
}
