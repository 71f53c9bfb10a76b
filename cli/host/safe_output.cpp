#include "host/safe_output.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "host/interrupt.h"
#include "qlx26t.h"

namespace qlxconv {

namespace {

// A directory another run's sweep removed between our mkdtemp and our lock
// is made again; that sweep winning the race many times in a row is not
// going to happen.
constexpr int kCreateAttempts = 8;
constexpr size_t kCopyChunk = 1 << 20;

std::string errno_text(int e) {
    return strerror(e);
}

bool same_inode(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// True when fd still is the directory at path: not removed (a removed
// directory has no links left) and not replaced by another of the same name.
bool still_at(int fd, const std::string& path) {
    struct stat held, named;
    if (fstat(fd, &held) != 0 || held.st_nlink == 0) return false;
    return lstat(path.c_str(), &named) == 0 && same_inode(held, named);
}

void remove_tree_quietly(const std::string& path) {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
}

bool fsync_path(const std::string& path, int flags, std::string& error) {
    int fd = open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0) {
        error = errno_text(errno);
        return false;
    }
    bool ok = fsync(fd) == 0;
    if (!ok) error = errno_text(errno);
    close(fd);
    return ok;
}

CopyResult copy_contents(int in, int out, std::string& error) {
    bool copied_any = false;
    for (;;) {
        if (interrupted()) return CopyResult::kInterrupted;
        ssize_t n = copy_file_range(in, nullptr, out, nullptr, kCopyChunk, 0);
        if (n > 0) {
            copied_any = true;
            continue;
        }
        if (n == 0) return CopyResult::kOk;
        if (errno == EINTR) continue;
        // Not supported between these two (pipes, some file systems): read
        // and write instead.
        if (!copied_any && (errno == EXDEV || errno == EINVAL || errno == ENOSYS ||
                            errno == EOPNOTSUPP || errno == EBADF))
            return copy_fd_to_fd(in, out, error);
        error = errno_text(errno);
        return errno == EIO ? CopyResult::kReadFailed : CopyResult::kWriteFailed;
    }
}

std::string staged_backup(const PrivateDir& dir, const char* kind, size_t i) {
    return dir.file(std::string(kind) + "-" + std::to_string(i));
}

// ---- removal from a signal that ends the process ----
//
// Ctrl-C, SIGTERM and SIGHUP only set the interrupt flag and the run winds
// down by itself. The other signals that end a process would leave the
// directory to the next run's sweep; their handler removes it first, with
// nothing but system calls, and then lets the signal do what it does.

constexpr int kMaxLiveDirs = 4;  // a batch worker holds its batch's and its own

struct LiveDir {
    volatile sig_atomic_t used;
    pid_t owner;  // a forked worker must not remove its parent's directory
    int fd;
    char path[PATH_MAX];
};
LiveDir g_live[kMaxLiveDirs];

constexpr int kEndingSignals[] = {SIGQUIT, SIGABRT, SIGSEGV, SIGBUS,  SIGFPE,    SIGILL, SIGALRM,
                                  SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF};

// The kernel's directory entry record, as getdents64 fills it.
struct KernelDirent {
    uint64_t ino;
    int64_t off;
    unsigned short reclen;
    unsigned char type;
    char name[1];
};

void empty_directory_from_signal(int dir_fd) {
    // Entries removed while listing may make a pass skip some: list again
    // until a pass finds nothing (a private directory holds a few files).
    for (int pass = 0; pass < 16; ++pass) {
        int list = openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (list < 0) return;
        bool removed_any = false;
        alignas(8) char buf[4096];
        long n;
        while ((n = syscall(SYS_getdents64, list, buf, sizeof buf)) > 0) {
            for (long at = 0; at < n;) {
                auto* e = reinterpret_cast<KernelDirent*>(buf + at);
                at += e->reclen;
                if (strcmp(e->name, ".") == 0 || strcmp(e->name, "..") == 0) continue;
                if (unlinkat(dir_fd, e->name, 0) == 0) removed_any = true;
            }
        }
        close(list);
        if (!removed_any) return;
    }
}

void on_ending_signal(int sig) {
    int saved = errno;
    pid_t self = getpid();
    for (LiveDir& d : g_live) {
        if (!d.used || d.owner != self) continue;
        empty_directory_from_signal(d.fd);
        rmdir(d.path);
        d.used = 0;
    }
    errno = saved;
    signal(sig, SIG_DFL);
    raise(sig);
}

void install_ending_handlers() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    struct sigaction sa = {};
    sa.sa_handler = on_ending_signal;
    sigemptyset(&sa.sa_mask);
    for (int sig : kEndingSignals) {
        struct sigaction old;
        // A signal the user set to be ignored stays ignored; one a sanitizer
        // or a debugger already handles is left to it.
        if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler != SIG_DFL) continue;
        sigaction(sig, &sa, nullptr);
    }
}

void register_live(const std::string& path, int fd) {
    install_ending_handlers();
    for (LiveDir& d : g_live) {
        if (d.used) continue;
        d.owner = getpid();
        d.fd = fd;
        snprintf(d.path, sizeof d.path, "%s", path.c_str());
        d.used = 1;
        return;
    }
}

void unregister_live(int fd) {
    for (LiveDir& d : g_live) {
        if (d.used && d.fd == fd && d.owner == getpid()) d.used = 0;
    }
}

}  // namespace

PrivateDir::~PrivateDir() {
    remove();
}

bool PrivateDir::create(const std::string& parent, std::string& error) {
    std::string base = absolute_path(parent);
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    sweep_stale_private_dirs(base);
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
        std::string pattern = (base == "/" ? "" : base) + "/" + kPrivatePrefix + "XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) {  // mode 0700
            error =
                "cannot make a private working directory in " + parent + ": " + errno_text(errno);
            return false;
        }
        int fd = open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT) continue;  // swept before we could lock it
        if (fd < 0) {
            error =
                "cannot open the private working directory " + pattern + ": " + errno_text(errno);
            rmdir(pattern.c_str());
            return false;
        }
        // Blocking: a sweeper that got in between holds the lock only while
        // it removes the directory, and then we make another.
        int r;
        while ((r = flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
        }
        if (r == 0 && still_at(fd, pattern)) {
            path_ = pattern;
            lock_fd_ = fd;
            register_live(path_, lock_fd_);
            return true;
        }
        close(fd);
    }
    error = "cannot keep a private working directory in " + parent +
            ": another process keeps removing it";
    return false;
}

void PrivateDir::remove() {
    if (path_.empty()) return;
    unregister_live(lock_fd_);
    // Removed while the lock is held, so no sweeper can take it half-way.
    remove_tree_quietly(path_);
    path_.clear();
    if (lock_fd_ >= 0) close(lock_fd_);
    lock_fd_ = -1;
}

int sweep_stale_private_dirs(const std::string& parent) {
    DIR* d = opendir(parent.c_str());
    if (d == nullptr) return 0;
    std::vector<std::string> candidates;
    size_t prefix = strlen(kPrivatePrefix);
    while (dirent* e = readdir(d)) {
        if (strncmp(e->d_name, kPrivatePrefix, prefix) == 0) candidates.push_back(e->d_name);
    }
    closedir(d);
    int removed = 0;
    std::string base = parent == "/" ? "" : parent;
    for (const std::string& name : candidates) {
        std::string path = base + "/" + name;
        struct stat st;
        if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid())
            continue;
        int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;
        if (flock(fd, LOCK_EX | LOCK_NB) == 0 && still_at(fd, path)) {
            remove_tree_quietly(path);
            ++removed;
        }
        close(fd);
    }
    return removed;
}

CopyResult bring_in_input(const std::string& input, const std::string& dest, bool& linked,
                          std::string& error) {
    // Follows a symbolic link named as INPUT: the filter must read the file,
    // not a link whose relative target means nothing inside the directory.
    // Only a regular file is linked: a named pipe must be read once, by the
    // copy, not twice through two names.
    struct stat st;
    linked = stat(input.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
             linkat(AT_FDCWD, input.c_str(), AT_FDCWD, dest.c_str(), AT_SYMLINK_FOLLOW) == 0;
    if (linked) return CopyResult::kOk;
    int in = open(input.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        error = errno_text(errno);
        return CopyResult::kCannotOpenSource;
    }
    int out = open(dest.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0) {
        error = errno_text(errno);
        close(in);
        return CopyResult::kWriteFailed;
    }
    CopyResult r = copy_contents(in, out, error);
    if (close(out) != 0 && r == CopyResult::kOk) {
        error = errno_text(errno);
        r = CopyResult::kWriteFailed;
    }
    close(in);
    return r;
}

int check_replaceable(const std::string& path, const std::string& shown_as, std::string& error) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) return 0;
        error = "cannot look at " + shown_as + ": " + errno_text(errno);
        return QLXT_CANNOT_CREATE_OUTPUT;
    }
    if (S_ISREG(st.st_mode)) {
        if (access(path.c_str(), W_OK) == 0) return 0;
        error = "cannot replace " + shown_as +
                ": it is write-protected; remove it or choose another output path";
        return QLXT_CANNOT_CREATE_OUTPUT;
    }
    if (S_ISLNK(st.st_mode)) {
        error = "cannot replace " + shown_as +
                ": it is a symbolic link, and qlxconv never writes through one; name the file it "
                "points to, or remove the link";
    } else if (S_ISDIR(st.st_mode)) {
        error = "cannot create " + shown_as + ": it is a directory; name a file instead";
    } else {
        error = "cannot write a document to " + shown_as +
                ": it is a device, a pipe or a socket, not a file (use - to write the document "
                "to standard output)";
    }
    return QLXT_CANNOT_CREATE_OUTPUT;
}

bool publish(const PrivateDir& dir, const std::vector<Publication>& documents,
             const std::vector<std::string>& obsolete, std::string& error) {
    std::vector<bool> had_old(documents.size(), false), backed_up(documents.size(), false);
    for (size_t i = 0; i < documents.size(); ++i) {
        const Publication& p = documents[i];
        if (check_replaceable(p.final_path, p.shown_as, error) != 0) return false;
        struct stat old;
        had_old[i] = lstat(p.final_path.c_str(), &old) == 0;
        if (had_old[i] && chmod(p.staged.c_str(), old.st_mode & 07777) != 0) {
            error =
                "cannot give the new " + p.shown_as + " the mode of the old: " + errno_text(errno);
            return false;
        }
        // Whole on disk before its name points at it.
        if (!fsync_path(p.staged, O_RDONLY, error)) {
            error = "cannot flush the new " + p.shown_as + " to disk: " + error;
            return false;
        }
        // A hard link keeps the old file reachable for an undo without ever
        // taking its name away; one document needs none, its rename is atomic.
        if (had_old[i] && documents.size() > 1)
            backed_up[i] = link(p.final_path.c_str(), staged_backup(dir, "old", i).c_str()) == 0;
    }
    auto undo = [&](size_t renamed, size_t moved_away) {
        for (size_t j = moved_away; j-- > 0;)
            rename(staged_backup(dir, "obsolete", j).c_str(), obsolete[j].c_str());
        for (size_t j = renamed; j-- > 0;) {
            if (backed_up[j])
                rename(staged_backup(dir, "old", j).c_str(), documents[j].final_path.c_str());
            else if (!had_old[j])
                unlink(documents[j].final_path.c_str());
        }
    };
    for (size_t i = 0; i < documents.size(); ++i) {
        if (rename(documents[i].staged.c_str(), documents[i].final_path.c_str()) != 0) {
            error = "cannot move the new " + documents[i].shown_as +
                    " into place: " + errno_text(errno);
            undo(i, 0);
            return false;
        }
    }
    for (size_t i = 0; i < obsolete.size(); ++i) {
        struct stat st;
        bool is_file = lstat(obsolete[i].c_str(), &st) == 0 && S_ISREG(st.st_mode);
        // Moved into the private directory rather than deleted, so that it
        // can still be put back (the undo's rename of one never moved fails
        // harmlessly).
        if (is_file &&
            rename(obsolete[i].c_str(), staged_backup(dir, "obsolete", i).c_str()) != 0) {
            error = "cannot remove the old " + obsolete[i] + ": " + errno_text(errno);
            undo(documents.size(), i);
            return false;
        }
    }
    // The renames themselves are durable only once their directories are.
    std::string ignored;
    for (const Publication& p : documents)
        fsync_path(parent_directory(p.final_path), O_RDONLY | O_DIRECTORY, ignored);
    return true;
}

bool publish_bytes(const std::string& path, std::string_view bytes, std::string& error) {
    std::string final_path = absolute_path(path);
    struct stat st;
    if (lstat(final_path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        error = S_ISLNK(st.st_mode) ? "it is a symbolic link, and qlxconv never writes through "
                                      "one; name the file it points to, or remove the link"
                                    : "it is not a regular file";
        return false;
    }
    PrivateDir work;
    if (!work.create(parent_directory(final_path), error)) return false;
    std::string staged = work.file("output");
    int fd = open(staged.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, new_file_mode());
    if (fd < 0) {
        error = errno_text(errno);
        return false;
    }
    bool ok = write_all(fd, bytes, error).result == CopyResult::kOk;
    if (close(fd) != 0 && ok) {
        error = errno_text(errno);
        ok = false;
    }
    return ok && publish(work, {{staged, final_path, path}}, {}, error);
}

std::string absolute_path(const std::string& path) {
    if (path.empty() || path == "-" || path[0] == '/') return path;
    char buf[PATH_MAX];
    if (getcwd(buf, sizeof buf) == nullptr) return path;
    std::string cwd = buf;
    if (path == ".") return cwd;
    return (cwd == "/" ? "" : cwd) + "/" + path;
}

}  // namespace qlxconv
