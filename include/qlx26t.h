/* qlx26t: intermediate-file to Wang PC 3.0 document conversion filter.
 *
 * A host loads libqlx26t.so and calls QLXT once per document. The call reads
 * the intermediate file, writes the document, reports progress through the
 * callback and deletes the intermediate file when it has finished with it.
 * The library is single-threaded and not re-entrant: one call at a time, and
 * never from inside the progress callback. */
#ifndef QLX26T_H
#define QLX26T_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Called with 0, 2, 4 ... 100. Return -1 to cancel the conversion, anything
 * else to let it go on. */
typedef int16_t (*ProgressCallback)(int16_t percent);

/* Status codes returned by QLXT. 9 is not used. */
enum {
    QLXT_OK = 0,
    QLXT_CANNOT_CREATE_OUTPUT = 1,       /* output path too long, or cannot be created */
    QLXT_READ_ERROR = 2,                 /* the intermediate file could not be read */
    QLXT_CANNOT_OPEN_INPUT = 3,          /* intermediate file missing, locked or path too long */
    QLXT_WRITE_FAILED = 4,               /* a write to the document (or exception list) failed */
    QLXT_READ_PAST_END = 5,              /* internal; reported as QLXT_STRAY_BYTE */
    QLXT_CANNOT_OPEN_EXCEPTION_LIST = 6, /* exception list cannot be opened, or path too long */
    QLXT_EXCEPTION_LIST_WRITE_FAILED = 7,
    QLXT_OUT_OF_MEMORY = 8,
    QLXT_WROTE_NOTHING = 10,   /* the document write wrote no bytes: disk full */
    QLXT_PAGE_INDEX_FULL = 11, /* warning: the document was cut at 123 pages */
    QLXT_STRAY_BYTE = 12,      /* warning: bytes that are neither text nor tokens dropped */
    QLXT_CANCELLED = 13        /* the progress callback returned -1 */
};

/* Converts one document.
 *   intermediate_location: path of the intermediate file, or "" for the
 *                          default "QLX99INT.TMP" in the current directory
 *                          (at most 76 bytes)
 *   output_path:           the document to create (at most 79 bytes)
 *   version:               host version text, may be ""
 *   extra_option:          one option such as "/PE", "/PE=path" or "/PC", or ""
 *   progress:              mandatory callback
 * Returns one of the status codes above. */
int16_t QLXT(const char* intermediate_location, const char* output_path, const char* version,
             const char* extra_option, ProgressCallback progress);

#ifdef __cplusplus
}
#endif

#endif /* QLX26T_H */
