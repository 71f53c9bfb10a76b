// The four ways the filter opens files, and the look-ups it makes before
// opening one.
#pragma once

#include <cstdint>

enum OpenKind : int16_t {
    kOpenRead = 1,    // the intermediate file: read only, others may read
    kOpenCreate = 2,  // the document, a new spill file: create or truncate, exclusive
    kOpenUpdate = 3,  // a spill file: existing, read and write, else created
    kOpenAppend = 4,  // the exception list: existing, appended to, else created
};

// A descriptor, or -1. Any kind other than 2, 3 and 4 opens as kind 1. Kinds 3
// and 4 create the file only when it is missing: a file that exists but cannot
// be opened (another conversion holds it) is never truncated.
int open_file(const char* path, int16_t kind);

// Size of the regular file at path; 0 when there is none (or it is empty).
int64_t file_size(const char* path);

// 0 when a regular file of that name exists, -1 when not.
int16_t file_exists(const char* path);
