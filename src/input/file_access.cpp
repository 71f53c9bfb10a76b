/*
 * Maps each open kind to a platform open mode and sharing rule, and answers size and existence
 * from one look-up whose negative result means no file.
 */
#include "input/file_access.h"

#include "platform/platform.h"

int open_file(const char* path, int16_t kind) {
    switch (kind) {
        case kOpenCreate:
            return file_open(path, OpenMode::kCreateTruncate, Share::kExclusive);
        case kOpenUpdate:
        case kOpenAppend: {
            bool missing = false;
            OpenMode mode = kind == kOpenAppend ? OpenMode::kAppend : OpenMode::kReadWrite;
            int fd = file_open(path, mode, Share::kExclusive, &missing);
            // Creation below needs both a failed open and `missing` set; any other failure goes
            // back to the caller as it is.
            if (fd >= 0 || !missing) return fd;
            // Missing a moment ago: a file that appears meanwhile is not truncated.
            return file_open(path, OpenMode::kCreateExclusive, Share::kExclusive);
        }
        default:
            return file_open(path, OpenMode::kReadOnly, Share::kShared);
    }
}

int64_t file_size(const char* path) {
    int64_t size = file_stat_size(path);
    return size < 0 ? 0 : size;
}

int16_t file_exists(const char* path) {
    // An empty file has size 0 and so counts as existing.
    return file_stat_size(path) < 0 ? -1 : 0;
}
