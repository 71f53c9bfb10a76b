/*
 * Copies bytes between descriptors, files and standard output, answers questions about paths,
 * reads files into memory, and appends to or replaces files with care for what was there before.
 * The copies run through pump, which reads a block and hands it to write_all; append_whole,
 * write_stdout and replace_file write through write_all too. Copies and writers report a
 * CopyResult or false, with the reason in error. The user's interrupt reaches the copies by way of
 * the flag behind interrupted(), which both loops look at.
 */
#include "host/host_files.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "host/interrupt.h"

namespace qlxconv {

namespace {

// Has to be called right after the call that failed, since a later one, such as close, may change
// errno.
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
    // As small as the filter's own input buffer: a larger one only adds
    // resident pages once the input outgrows it, and the copy is bound by the
    // page cache, not by the number of calls.
    char buf[8192];
    for (;;) {
        // Looked at before each read, so an interrupt that came while no call was waiting is seen
        // too. The EINTR branch below leads back here, which is how a read blocked on a terminal
        // or pipe ends on Ctrl-C.
        if (stoppable && interrupted()) return CopyResult::kInterrupted;
        ssize_t got = read(from, buf, sizeof buf);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            error = errno_text();
            return CopyResult::kReadFailed;
        }
        if (got == 0) return CopyResult::kOk;
        // got is above zero here, so the cast cannot wrap.
        Written w = write_all(to, {buf, static_cast<size_t>(got)}, error, stoppable);
        if (w.result != CopyResult::kOk) return w.result;
    }
}

CopyResult pump_into(int from, const std::string& to, int flags, bool stoppable,
                     std::string& error) {
    // Both callers pass O_TRUNC, so an existing file is emptied before the first byte is read.
    // 0644 counts only when the file is created, less the umask.
    int out = open(to.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | flags, 0644);
    if (out < 0) {
        error = errno_text();
        return CopyResult::kWriteFailed;
    }
    CopyResult r = pump(from, out, stoppable, error);
    // close can report a write error that no write returned, so a copy is good only once it
    // succeeds. An earlier failure keeps its own result and message.
    if (close(out) != 0 && r == CopyResult::kOk) {
        error = errno_text();
        r = CopyResult::kWriteFailed;
    }
    return r;
}

}  // namespace

Written write_all(int fd, std::string_view data, std::string& error, bool stoppable) {
    Written w;
    // w.bytes is both the count done and the offset of the next write: with 10 bytes and a first
    // write of 4, the second starts at offset 4 and asks for 6. Empty data makes no call and gives
    // kOk.
    while (w.bytes < data.size()) {
        ssize_t put = write(fd, data.data() + w.bytes, data.size() - w.bytes);
        if (put < 0 && errno == EINTR) {
            // A write that fails with EINTR has written nothing, so repeating it doubles no bytes.
            // Without stoppable even the user's interrupt only leads to another try.
            if (!stoppable || !interrupted()) continue;
            w.result = CopyResult::kInterrupted;
            return w;
        }
        if (put <= 0) {
            // The reason is saved before strerror or the assignment can change errno, then put
            // back for the caller. A write that returns 0 sets no errno of its own.
            int why = put < 0 ? errno : ENOSPC;
            error = put < 0 ? strerror(why) : "no space left";
            errno = why;
            w.result = CopyResult::kWriteFailed;
            return w;
        }
        w.bytes += static_cast<size_t>(put);
    }
    return w;
}

// Both descriptors stay open and remain the caller's to close.
CopyResult copy_fd_to_fd(int from_fd, int to_fd, std::string& error) {
    return pump(from_fd, to_fd, true, error);
}

CopyResult copy_fd_to_file(int from_fd, const std::string& to, std::string& error) {
    return pump_into(from_fd, to, O_TRUNC, true, error);
}

CopyResult copy_file(const std::string& from, const std::string& to, std::string& error) {
    // The source is opened before the target, so a missing source leaves the target neither
    // created nor emptied.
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
    // This size is what a failed append is cut back to; if it cannot be read, the part that was
    // written stays.
    struct stat before;
    bool sized = fstat(fd, &before) == 0;
    size_t done = write_all(fd, bytes, error).bytes;
    if (done == bytes.size()) return true;
    // Take back the part that got there, unless another writer has appended
    // since: then the size no longer tells which bytes are ours.
    struct stat after;
    // With 100 bytes before and 30 of 50 written, a size of 130 means the tail is ours and the
    // file goes back to 100; any other size leaves it alone.
    if (sized && done > 0 && fstat(fd, &after) == 0 &&
        after.st_size == before.st_size + static_cast<off_t>(done)) {
        if (ftruncate(fd, before.st_size) != 0) {
            // Nothing more can be done; the message already says it failed.
        }
    }
    return false;
}

CopyResult append_file(const std::string& from, const std::string& to, std::string& error) {
    std::vector<unsigned char> bytes;
    // The source is held in memory before the target is opened, so a failed read leaves the target
    // untouched, and a file can be appended to itself without chasing its own end. A read that
    // fails midway also gives kCannotOpenSource.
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

bool stdout_reader_gone() {
    struct stat st;
    if (fstat(STDOUT_FILENO, &st) != 0 || !S_ISFIFO(st.st_mode)) return false;
    struct pollfd p = {STDOUT_FILENO, POLLOUT, 0};
    // The timeout of 0 makes this a question, not a wait. POLLERR on the writing end of a pipe
    // means that its last reader has closed.
    return poll(&p, 1, 0) == 1 && (p.revents & POLLERR) != 0;
}

CopyResult write_stdout(std::string_view bytes, std::string& error) {
    fflush(stdout);
    return write_all(STDOUT_FILENO, bytes, error, true).result;
}

CopyResult copy_file_to_stdout(const std::string& from, std::string& error) {
    int in = open_for_reading(from);
    if (in < 0) {
        error = errno_text();
        return CopyResult::kCannotOpenSource;
    }
    fflush(stdout);
    CopyResult r = pump(in, STDOUT_FILENO, true, error);
    close(in);
    return r;
}

// stat follows links, so a symbolic link whose target is missing counts as not existing.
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

// Device and inode together identify a file, so different spellings, hard links and symbolic links
// to one file compare equal. False when either path cannot be looked up, as with an output not yet
// created.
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

// "a/b/c" gives "a/b" and "/c" gives "/". A trailing slash counts as the last separator, so "a/b/"
// gives "a/b", and base_name gives an empty string for it.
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

std::string temp_base() {
    const char* env = getenv("TMPDIR");
    return env == nullptr || env[0] == '\0' ? "/tmp" : env;
}

std::string stem_of(const std::string& path) {
    std::string name = base_name(path);
    std::string::size_type dot = name.find_last_of('.');
    // A leading dot starts no extension: ".profile" stays whole, while "report.tar.gz" gives
    // "report.tar".
    if (dot == std::string::npos || dot == 0) return name;
    return name.substr(0, dot);
}

namespace {

// Stops at limit bytes or at the end of input, whichever comes first; reaching the end early is
// still success. With a limit of 70000 and a full first read of 65536, the second asks for 4464.
// Unlike pump it does not look at the interrupt flag, and on a failure bytes keeps what was read
// so far.
bool read_fd_start(int fd, size_t limit, std::vector<unsigned char>& bytes, std::string& error) {
    bytes.clear();
    unsigned char buf[65536];
    while (bytes.size() < limit) {
        size_t want = limit - bytes.size() < sizeof buf ? limit - bytes.size() : sizeof buf;
        ssize_t got = read(fd, buf, want);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            error = errno_text();
            return false;
        }
        if (got == 0) break;
        bytes.insert(bytes.end(), buf, buf + got);
    }
    return true;
}

}  // namespace

bool read_whole_fd(int fd, std::vector<unsigned char>& bytes, std::string& error) {
    return read_fd_start(fd, SIZE_MAX, bytes, error);
}

bool read_file_start(const std::string& path, size_t limit, std::vector<unsigned char>& bytes,
                     std::string& error) {
    int in = open_for_reading(path);
    if (in < 0) {
        error = errno_text();
        return false;
    }
    bool ok = read_fd_start(in, limit, bytes, error);
    close(in);
    return ok;
}

bool read_whole_file(const std::string& path, std::vector<unsigned char>& bytes,
                     std::string& error) {
    return read_file_start(path, SIZE_MAX, bytes, error);
}

namespace {

// Ctrl-C between the first byte and the rename would leave the new file
// behind under its temporary name; held back, it arrives once the work is
// done.
class SignalsHeld {
  public:
    SignalsHeld() {
        sigset_t set;
        sigemptyset(&set);
        for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&set, sig);
        sigprocmask(SIG_BLOCK, &set, &old_);
    }
    // Puts the saved mask back instead of unblocking the three signals, so one that the caller
    // already held stays held.
    ~SignalsHeld() { sigprocmask(SIG_SETMASK, &old_, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

  private:
    sigset_t old_;
};

bool make_directory(const std::string& path, std::string& error) {
    // A directory that is already there is fine and keeps its mode; a plain file of that name is
    // not. Only the last component is created, so the parent must exist.
    if (mkdir(path.c_str(), 0700) == 0 || (errno == EEXIST && is_directory(path))) return true;
    error = "cannot create " + path + ": " + errno_text();
    return false;
}

}  // namespace

mode_t new_file_mode() {
    // The umask can be read only by setting it, so it is 0 until the next line restores it; no
    // other thread should create files meanwhile. A umask of 022 gives 0644.
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

bool replace_file(const std::string& path, std::string_view data, std::string& error) {
    const std::string& target = path;
    struct stat st;
    // lstat looks at the link itself; stat would follow it and the test below could never see one.
    bool exists = lstat(path.c_str(), &st) == 0;
    // As convert's publishing: a link planted where an output goes must not
    // make qlxconv replace the file it points to.
    if (exists && S_ISLNK(st.st_mode)) {
        error =
            "it is a symbolic link, and qlxconv never writes through one; name the file it "
            "points to, or remove the link";
        return false;
    }
    if (exists && !S_ISREG(st.st_mode)) {
        error = "it is not a regular file";
        return false;
    }
    // The temporary file sits in the target's directory because rename cannot cross file systems.
    // For "out/a.txt" the pattern is "out/.a.txt.XXXXXX"; mkostemp fills in the X's in temp
    // itself, so rename and unlink use the real name.
    std::string temp = parent_directory(target) + "/." + base_name(target) + ".XXXXXX";
    SignalsHeld held;
    int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        error = "cannot create a file in " + parent_directory(target) + ": " + errno_text();
        return false;
    }
    // mkostemp creates the file with mode 0600, so the mode is set here: the old file's permission
    // bits without its type bits, or the usual mode for a new file.
    bool ok = fchmod(fd, exists ? (st.st_mode & 07777) : new_file_mode()) == 0;
    if (!ok) error = errno_text();
    ok = ok && write_all(fd, data, error).result == CopyResult::kOk;
    // The bytes must be on disk before the rename; otherwise a crash could leave the final name on
    // a file without its content.
    if (ok && fsync(fd) != 0) {
        error = errno_text();
        ok = false;
    }
    if (close(fd) != 0 && ok) {
        error = errno_text();
        ok = false;
    }
    if (ok && rename(temp.c_str(), target.c_str()) != 0) {
        error = errno_text();
        ok = false;
    }
    // After a successful rename the temporary name no longer exists, so only a failure has
    // something to remove, and path then still holds its old content.
    if (!ok) unlink(temp.c_str());
    return ok;
}

std::string find_program(const std::string& name) {
    const char* path = getenv("PATH");
    if (path == nullptr) return "";
    std::string dirs = path;
    // start moves past the end after the last entry, which ends the loop: for "/usr/bin:/bin", 13
    // characters long, it goes 0, 9, 14.
    for (size_t start = 0; start <= dirs.size();) {
        size_t colon = dirs.find(':', start);
        if (colon == std::string::npos) colon = dirs.size();
        std::string dir = dirs.substr(start, colon - start);
        start = colon + 1;
        if (dir.empty()) continue;  // an empty entry would mean the current directory
        std::string candidate = dir + "/" + name;
        // A directory can pass the X_OK test as well, hence the check for a regular file first.
        if (is_regular_file(candidate) && access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return "";
}

std::string user_cache_directory(std::string& error) {
    std::string base;
    const char* xdg = getenv("XDG_CACHE_HOME");
    // A relative or empty value is passed over and HOME is used, so the cache never depends on the
    // current directory.
    if (xdg != nullptr && xdg[0] == '/') {
        base = xdg;
    } else {
        const char* home = getenv("HOME");
        if (home == nullptr || home[0] != '/') {
            error = "neither XDG_CACHE_HOME nor HOME names a directory";
            return "";
        }
        base = std::string(home) + "/.cache";
    }
    if (!make_directory(base, error)) return "";
    std::string dir = base + "/qlxconv";
    if (!make_directory(dir, error)) return "";
    return dir;
}

void start_writeback(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    // Offset 0 with length 0 means the whole file to its end. The result is not looked at because
    // the later fsync is what counts.
    sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    close(fd);
}

}  // namespace qlxconv
