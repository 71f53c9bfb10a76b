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

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>

#include "host/interrupt.h"
#include "host/messages.h"
#include "host/publish_journal.h"
#include "qlx26t.h"

namespace qlxconv {

namespace {

// A directory another run's sweep removed between our mkdtemp and our lock
// is made again; that sweep winning the race many times in a row is not
// going to happen.
constexpr int kCreateAttempts = 8;
constexpr size_t kCopyChunk = 1 << 20;
// Names tried for an old copy that cannot go back to its own name.
constexpr int kKeepAsideNames = 100;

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

bool is_there(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

FileIdentity identity_of(const struct stat& st) {
    return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino),
            static_cast<uint64_t>(st.st_size),
            static_cast<uint64_t>(st.st_mtim.tv_sec) * 1000000000u +
                static_cast<uint64_t>(st.st_mtim.tv_nsec)};
}

bool holds(const std::string& path, const FileIdentity& id) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && identity_of(st) == id;
}

// A rename that never takes a name from a file already there: false with
// EEXIST when one is.
bool move_without_replacing(const std::string& from, const std::string& to) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without it refuses a link to a taken name just as well.
    if (link(from.c_str(), to.c_str()) != 0) return false;
    unlink(from.c_str());
    return true;
}

// Where a file of the user's took the name since: beside it, under a name
// of its own. The name given, or "" when there was none to be had.
std::string keep_aside(const std::string& copy, const std::string& parent,
                       const std::string& name) {
    for (int n = 1; n <= kKeepAsideNames; ++n) {
        std::string kept = name + ".old" + (n == 1 ? "" : "-" + std::to_string(n));
        if (move_without_replacing(copy, parent + "/" + kept)) return kept;
        if (errno != EEXIST) return "";
    }
    return "";
}

// The copy goes back to its name where nothing is there now; a file
// someone put there since is left, and the copy kept beside it, said once.
bool put_back(const std::string& copy, const std::string& parent, const std::string& name,
              const char* what_the_run_did) {
    std::string path = parent + "/" + name;
    if (move_without_replacing(copy, path)) return true;
    if (errno != EEXIST) return false;
    std::string kept = keep_aside(copy, parent, name);
    if (kept.empty()) return false;
    say(path + " was written after a run of qlxconv that did not finish had " + what_the_run_did +
        ", so it was left; the file that was there before is kept as " + kept);
    return true;
}

// Undoes a publication, as far as it got, from what its journal and the
// names say; running it twice does no more than once, so a run killed in
// here is undone by the next. Back, never forward: going back needs only
// the old copies the journal names and leaves the earlier run's manifest
// true of the pieces again, while going forward would have to write the
// manifest the dead run never did, of pieces it may not have finished
// checking. A name only loses its file where it holds, inode, size and
// modification time, the very file this publication put there. False when
// something could not be put back; the copies are then still in dir.
bool roll_back(const std::string& parent, const std::string& dir, const Journal& journal) {
    bool complete = true;
    for (size_t j = journal.obsolete.size(); j-- > 0;) {
        std::string copy = dir + "/" + obsolete_copy_name(j);
        if (is_there(copy) && !put_back(copy, parent, journal.obsolete[j], "moved it aside"))
            complete = false;
    }
    for (size_t i = journal.documents.size(); i-- > 0;) {
        const JournalDocument& d = journal.documents[i];
        std::string path = parent + "/" + d.name;
        std::string copy = dir + "/" + old_copy_name(i);
        bool have_copy = d.had_old && is_there(copy);
        if (holds(path, d.identity)) {
            if (have_copy)
                complete &= rename(copy.c_str(), path.c_str()) == 0;
            else if (!d.had_old)
                complete &= unlink(path.c_str()) == 0;
        } else if (have_copy && !is_there(dir + "/" + d.staged) &&
                   !put_back(copy, parent, d.name, "replaced it")) {
            // Renamed, and the new file replaced or removed since.
            complete = false;
        }
    }
    return complete;
}

std::optional<Journal> read_journal(const std::string& dir, bool& readable) {
    std::vector<unsigned char> bytes;
    std::string ignored;
    readable = read_whole_file(dir + "/" + kJournalName, bytes, ignored);
    if (!readable) return std::nullopt;
    return parse_journal(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// A dead run's publication is undone before its directory goes. False
// when the directory must stay: it still holds copies of the user's files.
bool settle_dead_publication(const std::string& parent, const std::string& dir) {
    if (!is_there(dir + "/" + kJournalName)) return true;
    bool readable = false;
    std::optional<Journal> journal = read_journal(dir, readable);
    // Cut short: it was being written, and nothing is renamed before it is whole.
    if (readable && !journal) return true;
    if (journal && roll_back(parent, dir, *journal)) {
        say("a run of qlxconv was killed while it replaced files in " + parent +
            "; what it had replaced is back");
        return true;
    }
    say("a run of qlxconv was killed while it replaced files in " + parent +
        ", and not all of it could be undone; the files it replaced are kept in " + dir);
    return false;
}

// Kept inside the private directory for an undo: a hard link, which never
// takes the name away from the old file, else a copy.
bool keep_old_copy(const std::string& path, const struct stat& old, const std::string& copy,
                   std::string& error) {
    if (link(path.c_str(), copy.c_str()) == 0) return true;
    int in = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0) {
        error = errno_text(errno);
        return false;
    }
    int out = open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0) {
        error = errno_text(errno);
        close(in);
        return false;
    }
    CopyResult r = copy_contents(in, out, error);
    bool ok = r == CopyResult::kOk;
    if (r == CopyResult::kInterrupted) error = "interrupted";
    if (ok && (fchmod(out, old.st_mode & 07777) != 0 || fsync(out) != 0)) {
        error = errno_text(errno);
        ok = false;
    }
    if (close(out) != 0 && ok) {
        error = errno_text(errno);
        ok = false;
    }
    close(in);
    return ok;
}

// A journal names files by their base names in the directory that holds
// the private one: every file it covers must be there.
bool beside(const PrivateDir& dir, const std::string& path) {
    struct stat a, b;
    return stat(parent_directory(path).c_str(), &a) == 0 &&
           stat(parent_directory(dir.path()).c_str(), &b) == 0 && same_inode(a, b);
}

// Whole on disk, in the directory that holds the copies, before the first
// rename it covers.
bool write_journal(const PrivateDir& dir, const Journal& journal, std::string& error) {
    int fd = open(dir.file(kJournalName).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = errno_text(errno);
        return false;
    }
    bool ok = write_all(fd, journal_text(journal), error).result == CopyResult::kOk;
    if (ok && fsync(fd) != 0) {
        error = errno_text(errno);
        ok = false;
    }
    if (close(fd) != 0 && ok) {
        error = errno_text(errno);
        ok = false;
    }
    ok = ok && fsync_path(dir.path(), O_RDONLY | O_DIRECTORY, error);
    // Nothing renamed: the directory is this run's to remove.
    if (!ok) unlink(dir.file(kJournalName).c_str());
    return ok;
}

// The journal goes when the publication is over, done or undone; a
// directory that still holds one is left for a later run to settle.
void end_journal(const PrivateDir& dir) {
    std::string ignored;
    if (unlink(dir.file(kJournalName).c_str()) == 0)
        fsync_path(dir.path(), O_RDONLY | O_DIRECTORY, ignored);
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
        // Half published: the journal and the old copies are the next
        // run's to put back.
        if (faccessat(d.fd, kJournalName, F_OK, 0) == 0) continue;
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

bool PrivateDir::holds_unfinished_publication() const {
    return !path_.empty() && is_there(file(kJournalName));
}

void PrivateDir::remove() {
    if (path_.empty()) return;
    unregister_live(lock_fd_);
    // Removed while the lock is held, so no sweeper can take it half-way;
    // one whose publication could not be undone keeps the old copies for
    // the next run to put back.
    if (!is_there(file(kJournalName))) remove_tree_quietly(path_);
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
        if (flock(fd, LOCK_EX | LOCK_NB) == 0 && still_at(fd, path) &&
            settle_dead_publication(parent, path)) {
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
    // One rename is all or nothing by itself; more are made so by a journal.
    bool journaled = documents.size() != 1 || !obsolete.empty();
    Journal journal;
    for (size_t i = 0; i < documents.size(); ++i) {
        const Publication& p = documents[i];
        if (check_replaceable(p.final_path, p.shown_as, error) != 0) return false;
        struct stat old, staged;
        bool had_old = lstat(p.final_path.c_str(), &old) == 0;
        if (had_old && chmod(p.staged.c_str(), old.st_mode & 07777) != 0) {
            error =
                "cannot give the new " + p.shown_as + " the mode of the old: " + errno_text(errno);
            return false;
        }
        // Whole on disk before its name points at it.
        if (!fsync_path(p.staged, O_RDONLY, error)) {
            error = "cannot flush the new " + p.shown_as + " to disk: " + error;
            return false;
        }
        if (!journaled) continue;
        if (!beside(dir, p.final_path) || lstat(p.staged.c_str(), &staged) != 0) {
            error = "cannot publish " + p.shown_as + " from " + dir.path();
            return false;
        }
        if (had_old && !keep_old_copy(p.final_path, old, dir.file(old_copy_name(i)), error)) {
            error = "cannot keep the old " + p.shown_as + " to put back: " + error;
            return false;
        }
        journal.documents.push_back(
            {base_name(p.staged), base_name(p.final_path), identity_of(staged), had_old});
    }
    for (const std::string& o : obsolete) {
        if (!beside(dir, o)) {
            error = "cannot remove " + o + " from " + dir.path();
            return false;
        }
        journal.obsolete.push_back(base_name(o));
    }
    if (journaled && !write_journal(dir, journal, error)) {
        error = "cannot keep a journal in " + dir.path() + ": " + error;
        return false;
    }
    auto undo = [&] {
        if (roll_back(parent_directory(dir.path()), dir.path(), journal))
            end_journal(dir);
        else
            error += "; what it replaced is kept in " + dir.path();
    };
    for (size_t i = 0; i < documents.size(); ++i) {
        if (rename(documents[i].staged.c_str(), documents[i].final_path.c_str()) != 0) {
            error = "cannot move the new " + documents[i].shown_as +
                    " into place: " + errno_text(errno);
            if (journaled) undo();
            return false;
        }
    }
    for (size_t j = 0; j < obsolete.size(); ++j) {
        struct stat st;
        bool is_file = lstat(obsolete[j].c_str(), &st) == 0 && S_ISREG(st.st_mode);
        // Moved into the private directory rather than deleted, so that it
        // can still be put back.
        if (is_file && rename(obsolete[j].c_str(), dir.file(obsolete_copy_name(j)).c_str()) != 0) {
            error = "cannot remove the old " + obsolete[j] + ": " + errno_text(errno);
            undo();
            return false;
        }
    }
    // The renames themselves are durable only once their directories are.
    std::string ignored;
    std::vector<std::string> synced;
    for (const Publication& p : documents) {
        std::string parent = parent_directory(p.final_path);
        if (std::find(synced.begin(), synced.end(), parent) != synced.end()) continue;
        fsync_path(parent, O_RDONLY | O_DIRECTORY, ignored);
        synced.push_back(parent);
    }
    if (journaled) end_journal(dir);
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
