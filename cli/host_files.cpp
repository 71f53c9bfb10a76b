/*
 * Copies, appends and reads whole files with plain POSIX calls, and answers questions about paths
 * through stat or by cutting the string. The copy functions open what they need and end in one
 * loop, pump, which moves up to 64 KiB at a time and watches for the user's interrupt. Appending
 * reads its source into memory first and then writes it with append_whole. Failures come back as
 * return values, with the reason taken from errno before another call can overwrite it.
 */
#include "host_files.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "interrupt.h"

namespace qlxconv {

namespace {

std::string errno_text() {
    return strerror(errno);
}

int open_for_reading(const std::string& path) {
    return open(path.c_str(), O_RDONLY | O_CLOEXEC);
}

// Moves everything from one descriptor to the other, continuing short
// writes and retrying calls a signal interrupted; a stoppable copy gives up
// when the signal was the user's interrupt.
CopyResult pump(int from, int to, bool stoppable, std::string& error) {
    char buf[65536];
    for (;;) {
        // Checked before each read, so a read broken off by a signal comes back here and ends the
        // copy if that signal was the interrupt. error is left unset then.
        if (stoppable && interrupted()) return CopyResult::kInterrupted;
        ssize_t got = read(from, buf, sizeof buf);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            error = errno_text();
            return CopyResult::kReadFailed;
        }
        if (got == 0) return CopyResult::kOk;
        for (ssize_t done = 0; done < got;) {
            ssize_t put = write(to, buf + done, static_cast<size_t>(got - done));
            if (put < 0 && errno == EINTR) {
                // The check at the top is not reached until the whole buffer is out, so this loop
                // needs its own.
                if (stoppable && interrupted()) return CopyResult::kInterrupted;
                continue;
            }
            // A write of 0 sets no errno, hence the fixed text; taking it for progress would loop
            // without end.
            if (put <= 0) {
                error = put < 0 ? errno_text() : "no space left";
                return CopyResult::kWriteFailed;
            }
            done += put;
        }
    }
}

// Closes the destination it opened, but leaves from to the caller. The mode 0644, less the umask,
// applies only to a file created here. What a failed or interrupted copy has already written stays
// in to.
CopyResult pump_into(int from, const std::string& to, int flags, bool stoppable,
                     std::string& error) {
    int out = open(to.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | flags, 0644);
    if (out < 0) {
        error = errno_text();
        return CopyResult::kWriteFailed;
    }
    CopyResult r = pump(from, out, stoppable, error);
    // Some file systems report a failed write only at close, so the copy counts as done only after
    // it; an earlier failure keeps its own result and text.
    if (close(out) != 0 && r == CopyResult::kOk) {
        error = errno_text();
        r = CopyResult::kWriteFailed;
    }
    return r;
}

}  // namespace

CopyResult copy_fd_to_fd(int from_fd, int to_fd, std::string& error) {
    return pump(from_fd, to_fd, true, error);
}

CopyResult copy_fd_to_file(int from_fd, const std::string& to, std::string& error) {
    return pump_into(from_fd, to, O_TRUNC, true, error);
}

// The source is opened first, so a missing one leaves to untouched. The two must be different
// files, because O_TRUNC empties to before the first read.
CopyResult copy_file(const std::string& from, const std::string& to, std::string& error) {
    int in = open_for_reading(from);
    if (in < 0) {
        error = errno_text();
        return CopyResult::kCannotOpenSource;
    }
    CopyResult r = pump_into(in, to, O_TRUNC, true, error);
    close(in);
    return r;
}

bool append_whole(int fd, const std::string& bytes, std::string& error) {
    struct stat before;
    bool sized = fstat(fd, &before) == 0;
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t put = write(fd, bytes.data() + done, bytes.size() - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            error = put < 0 ? errno_text() : "no space left";
            break;
        }
        done += static_cast<size_t>(put);
    }
    if (done == bytes.size()) return true;
    // Take back the part that got there, unless another writer has appended
    // since: then the size no longer tells which bytes are ours.
    struct stat after;
    // With 100 bytes before and 40 written, a size of 140 means the tail is ours and is cut back
    // to 100; at 150 another writer has appended and the file stays as it is.
    if (sized && done > 0 && fstat(fd, &after) == 0 &&
        after.st_size == before.st_size + static_cast<off_t>(done)) {
        if (ftruncate(fd, before.st_size) != 0) {
            // Nothing more can be done; the message already says it failed.
        }
    }
    return false;
}

// Reads all of from into memory before opening to, so an unreadable source neither creates nor
// changes to.
CopyResult append_file(const std::string& from, const std::string& to, std::string& error) {
    std::vector<unsigned char> bytes;
    if (!read_whole_file(from, bytes, error)) return CopyResult::kCannotOpenSource;
    int out = open(to.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (out < 0) {
        error = errno_text();
        return CopyResult::kWriteFailed;
    }
    bool ok = append_whole(out, std::string(bytes.begin(), bytes.end()), error);
    if (close(out) != 0 && ok) {
        error = errno_text();
        ok = false;
    }
    return ok ? CopyResult::kOk : CopyResult::kWriteFailed;
}

CopyResult copy_file_to_fd(const std::string& from, int to_fd, std::string& error) {
    int in = open_for_reading(from);
    if (in < 0) {
        error = errno_text();
        return CopyResult::kCannotOpenSource;
    }
    CopyResult r = pump(in, to_fd, true, error);
    close(in);
    return r;
}

// The error_code overload keeps a file system failure from throwing; the code is dropped, so the
// caller is not told what stayed behind.
void remove_tree(const std::string& path) {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
}

// stat follows symbolic links, here and in the tests below: a dangling link counts as absent, and
// a link to a directory counts as a directory.
bool path_exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

bool is_directory(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool is_regular_file(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Device and inode together identify a file, so hard links to it, or a symbolic link and its
// target, compare equal. A path that cannot be looked up matches nothing.
bool same_file(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    if (stat(a.c_str(), &sa) != 0 || stat(b.c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

long long file_length(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return -1;
    return static_cast<long long>(st.st_size);
}

std::string parent_directory(const std::string& path) {
    std::string::size_type slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string base_name(const std::string& path) {
    std::string::size_type slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string stem_of(const std::string& path) {
    std::string name = base_name(path);
    std::string::size_type dot = name.find_last_of('.');
    // "a.tar.gz" gives "a.tar", while ".profile", whose only dot comes first, stays whole.
    if (dot == std::string::npos || dot == 0) return name;
    return name.substr(0, dot);
}

// Reads from where fd stands and replaces what bytes held. After a failure bytes keeps the part
// read so far.
bool read_whole_fd(int fd, std::vector<unsigned char>& bytes, std::string& error) {
    bytes.clear();
    unsigned char buf[65536];
    for (;;) {
        ssize_t got = read(fd, buf, sizeof buf);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            error = errno_text();
            return false;
        }
        if (got == 0) return true;
        bytes.insert(bytes.end(), buf, buf + got);
    }
}

bool read_whole_file(const std::string& path, std::vector<unsigned char>& bytes,
                     std::string& error) {
    int in = open_for_reading(path);
    if (in < 0) {
        error = errno_text();
        return false;
    }
    bool ok = read_whole_fd(in, bytes, error);
    close(in);
    return ok;
}

}  // namespace qlxconv
