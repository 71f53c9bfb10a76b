#include "host/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "exit_codes.h"

extern char** environ;

namespace qlxconv {

namespace {

using Clock = std::chrono::steady_clock;

// Only the first line of a complaint is shown.
constexpr size_t kMaxErrorText = 64 * 1024;
// How often a run is looked at for a cancel, its time limit, or a program
// that has closed its pipes without ending.
constexpr int kPollMs = 50;

constexpr int kDefaultedSignals[] = {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT};

struct Pipe {
    int read_end = -1;
    int write_end = -1;
    ~Pipe() {
        if (read_end >= 0) close(read_end);
        close_write();
    }
    bool open() {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return false;
        read_end = fds[0];
        write_end = fds[1];
        return true;
    }
    void close_write() {
        if (write_end >= 0) close(write_end);
        write_end = -1;
    }
};

struct SpawnSetup {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    SpawnSetup() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
};

// A pipe's write end when it is kept, else /dev/null.
void connect(SpawnSetup& s, const Pipe& pipe, int fd) {
    if (pipe.write_end >= 0)
        posix_spawn_file_actions_adddup2(&s.actions, pipe.write_end, fd);
    else
        posix_spawn_file_actions_addopen(&s.actions, fd, "/dev/null", O_WRONLY, 0);
}

int spawn(const std::vector<std::string>& argv_in, const ChildLimits& limits, const Pipe& out,
          const Pipe& err, pid_t& pid) {
    SpawnSetup s;
    connect(s, out, STDOUT_FILENO);
    connect(s, err, STDERR_FILENO);
    if (!limits.standard_input)
        posix_spawn_file_actions_addopen(&s.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (!limits.working_directory.empty())
        posix_spawn_file_actions_addchdir_np(&s.actions, limits.working_directory.c_str());
    // Nothing else of ours (an output being written, a spill file) is inherited.
    posix_spawn_file_actions_addclosefrom_np(&s.actions, STDERR_FILENO + 1);
    sigset_t defaults, none;
    sigemptyset(&defaults);
    for (int sig : kDefaultedSignals) sigaddset(&defaults, sig);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&s.attributes, &defaults);
    posix_spawnattr_setsigmask(&s.attributes, &none);
    posix_spawnattr_setpgroup(&s.attributes, 0);
    posix_spawnattr_setflags(
        &s.attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    std::vector<std::string> args = argv_in;
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    return posix_spawnp(&pid, argv[0], &s.actions, &s.attributes, argv.data(), environ);
}

// Reads what is ready on one pipe, keeping up to `keep` bytes; false once
// the pipe has ended.
bool drain(int fd, std::string& into, size_t keep) {
    char buffer[64 * 1024];
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0) return errno == EINTR || errno == EAGAIN;
    if (n == 0) return false;
    if (into.size() < keep)
        into.append(buffer, std::min(static_cast<size_t>(n), keep - into.size()));
    return true;
}

void stop(pid_t pid, bool with_its_group) {
    kill(with_its_group ? -pid : pid, SIGKILL);
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

struct Watch {
    Clock::time_point deadline;
    const ChildLimits& limits;

    // Why the run must be stopped, or kExited while it may go on.
    ChildEnd reason_to_stop(const std::string& output) const {
        if (limits.cancelled != nullptr && limits.cancelled()) return ChildEnd::kCancelled;
        if (Clock::now() >= deadline) return ChildEnd::kTimedOut;
        if (output.size() > limits.max_output) return ChildEnd::kTooMuchOutput;
        return ChildEnd::kExited;
    }
    int next_wait() const {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        return static_cast<int>(std::clamp<long long>(left.count(), 0, kPollMs));
    }
};

ChildRun stopped(pid_t pid, const ChildLimits& limits, ChildRun r, ChildEnd why, int error = 0) {
    if (why != ChildEnd::kTimedOut || !limits.leave_running_at_time_limit)
        stop(pid, limits.stop_what_it_started);
    r.end = why;
    r.error = error;
    return r;
}

void record_ending(int status, ChildRun& r) {
    if (WIFSIGNALED(status)) {
        r.end = ChildEnd::kSignalled;
        r.signal = WTERMSIG(status);
    } else {
        r.end = ChildEnd::kExited;
        r.exit_code = WEXITSTATUS(status);
    }
}

// The report pipe's write end is handed to work as descriptor 3.
constexpr int kForkedReportFd = 3;

// In the forked child; an exception out of work ends it by abort, never back
// in the caller's loop.
[[noreturn]] void run_forked(const std::function<int(int)>& work, int report_fd,
                             int errors_fd) noexcept {
    // Numbers clear of 0 to 3 first, so that no move below overwrites another.
    int report = fcntl(report_fd, F_DUPFD, 10);
    int errors = fcntl(errors_fd, F_DUPFD, 10);
    int input = open("/dev/null", O_RDONLY);
    if (report < 0 || errors < 0 || input < 0 || dup2(input, STDIN_FILENO) < 0 ||
        dup2(errors, STDERR_FILENO) < 0 || dup2(report, kForkedReportFd) < 0)
        _exit(kExitHostIo);
    // Nothing else of ours (another child's pipe, an output being written).
    close_range(kForkedReportFd + 1, ~0U, 0);
    int status = work(kForkedReportFd);
    fflush(nullptr);
    _exit(status);
}

}  // namespace

bool start_forked(const std::function<int(int report_fd)>& work, const std::string& errors_path,
                  ForkedChild& child, std::string& error) {
    Pipe report;
    if (!report.open()) {
        error = strerror(errno);
        return false;
    }
    // The caller reads what is there and goes back to its poll; it never
    // waits on one child while the others report.
    fcntl(report.read_end, F_SETFL, fcntl(report.read_end, F_GETFL) | O_NONBLOCK);
    int errors = open(errors_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (errors < 0) {
        error = strerror(errno);
        return false;
    }
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) run_forked(work, report.write_end, errors);
    int why = errno;
    close(errors);
    if (pid < 0) {
        error = strerror(why);
        return false;
    }
    report.close_write();
    child.pid = pid;
    child.report_fd = report.read_end;
    report.read_end = -1;
    return true;
}

bool read_report(const ForkedChild& child, std::string& into) {
    char buffer[64];
    for (;;) {
        ssize_t got = read(child.report_fd, buffer, sizeof buffer);
        if (got < 0) return false;  // EAGAIN: all read; EINTR: the caller polls again
        if (got == 0) return true;
        into.append(buffer, static_cast<size_t>(got));
    }
}

void interrupt_forked(const ForkedChild& child) {
    kill(child.pid, SIGINT);
}

ChildRun wait_forked(ForkedChild& child) {
    if (child.report_fd >= 0) close(child.report_fd);
    child.report_fd = -1;
    ChildRun r;
    int status = 0;
    pid_t done;
    while ((done = waitpid(child.pid, &status, 0)) < 0 && errno == EINTR) {
    }
    if (done < 0) {
        r.end = ChildEnd::kWaitFailed;
        r.error = errno;
    } else {
        record_ending(status, r);
    }
    return r;
}

ChildRun run_child(const std::vector<std::string>& argv, const ChildLimits& limits) {
    ChildRun r;
    if (argv.empty()) {
        r.error = EINVAL;
        return r;
    }
    Pipe out, err;
    if ((limits.keep_output && !out.open()) || (limits.keep_errors && !err.open())) {
        r.error = errno;
        return r;
    }
    pid_t pid = -1;
    if (int rc = spawn(argv, limits, out, err, pid); rc != 0) {
        r.end = rc == ENOENT ? ChildEnd::kNotFound : ChildEnd::kNotStarted;
        r.error = rc;
        return r;
    }
    out.close_write();
    err.close_write();

    Watch watch{Clock::now() + std::chrono::milliseconds(limits.time_limit_ms), limits};
    bool out_open = out.read_end >= 0, err_open = err.read_end >= 0;
    while (out_open || err_open) {
        if (ChildEnd why = watch.reason_to_stop(r.output); why != ChildEnd::kExited)
            return stopped(pid, limits, std::move(r), why);
        pollfd fds[2] = {{out_open ? out.read_end : -1, POLLIN, 0},
                         {err_open ? err.read_end : -1, POLLIN, 0}};
        if (poll(fds, 2, watch.next_wait()) < 0 && errno != EINTR)
            return stopped(pid, limits, std::move(r), ChildEnd::kWaitFailed, errno);
        // Keeping one byte past the limit is what shows it was passed.
        if (fds[0].revents != 0) out_open = drain(out.read_end, r.output, limits.max_output + 1);
        if (fds[1].revents != 0) err_open = drain(err.read_end, r.errors, kMaxErrorText);
    }
    // No pipe left open: the program is ending, unless it closed them and went on.
    int status = 0;
    for (;;) {
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (done < 0 && errno != EINTR)
            return stopped(pid, limits, std::move(r), ChildEnd::kWaitFailed, errno);
        if (ChildEnd why = watch.reason_to_stop(r.output); why != ChildEnd::kExited)
            return stopped(pid, limits, std::move(r), why);
        poll(nullptr, 0, watch.next_wait());
    }
    record_ending(status, r);
    return r;
}

std::string first_line_of(const std::string& text) {
    size_t start = text.find_first_not_of(" \t\r\n");
    if (start == std::string::npos) return "no message";
    std::string line;
    for (size_t i = start; i < text.size() && text[i] != '\r' && text[i] != '\n'; ++i)
        line += static_cast<unsigned char>(text[i]) < 0x20 ? '?' : text[i];
    return line;
}

}  // namespace qlxconv
