/*
 * Runs pandoc as a child process on one input and collects the JSON it prints, under a time limit,
 * an output limit and a cancel callback. run_pandoc checks the format name, starts the child
 * through spawn with two pipes, then alternates between reason_to_stop and drain until both pipes
 * have ended. After that it polls for the exit status, still under the same limits. A child
 * stopped for a limit or a cancel is killed with its process group and reaped before the error is
 * returned.
 */
#include "pandoc_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

extern char** environ;

namespace qlxconv {

namespace {

using Clock = std::chrono::steady_clock;

// Only the first line of pandoc's complaint is shown.
constexpr size_t kMaxErrorText = 64 * 1024;
// How often a run is looked at for a cancel or a child that has closed its
// pipes without ending.
constexpr int kPollMs = 50;

// An ignored signal stays ignored across exec, so spawn puts these back to their default action;
// with SIGPIPE ignored, for instance, the child would not be ended by writing to a closed pipe.
constexpr int kDefaultedSignals[] = {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Owns both ends of a pipe; -1 marks an end that is not open, so a failed open or an early
// close_write leaves nothing to close twice.
struct Pipe {
    int read_end = -1;
    int write_end = -1;
    ~Pipe() {
        if (read_end >= 0) close(read_end);
        if (write_end >= 0) close(write_end);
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

PandocRun failed(std::string message) {
    PandocRun r;
    r.error = std::move(message);
    return r;
}

// Skips leading blank space and cuts at the next line break, so a blank line, "bad input" and a
// further line give "bad input". Bytes of 0x80 and up pass unchanged, which keeps UTF-8 text
// readable.
std::string first_line(std::string_view text) {
    size_t start = text.find_first_not_of(" \t\r\n");
    if (start == std::string_view::npos) return "no message";
    text = text.substr(start);
    text = text.substr(0, text.find_first_of("\r\n"));
    std::string line;
    // A message may quote the input; its control bytes stay off the terminal.
    for (char c : text) line += static_cast<unsigned char>(c) < 0x20 ? '?' : c;
    return line;
}

int spawn(const PandocLimits& limits, std::vector<std::string>& args, bool from_stdin, Pipe& out,
          Pipe& err, pid_t& pid) {
    SpawnSetup s;
    posix_spawn_file_actions_adddup2(&s.actions, out.write_end, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&s.actions, err.write_end, STDERR_FILENO);
    if (!from_stdin) {
        posix_spawn_file_actions_addopen(&s.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    }
    // Nothing else of ours (an output being written, a spill file) is inherited.
    posix_spawn_file_actions_addclosefrom_np(&s.actions, STDERR_FILENO + 1);
    sigset_t defaults, none;
    sigemptyset(&defaults);
    for (int sig : kDefaultedSignals) sigaddset(&defaults, sig);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&s.attributes, &defaults);
    posix_spawnattr_setsigmask(&s.attributes, &none);
    // Group 0 gives the child a process group of its own, numbered like its pid. stop relies on
    // this to kill it with any helpers in the group, and a Ctrl-C at the terminal does not reach
    // it directly, which is why the cancel callback is polled.
    posix_spawnattr_setpgroup(&s.attributes, 0);
    posix_spawnattr_setflags(
        &s.attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    return posix_spawnp(&pid, limits.program.c_str(), &s.actions, &s.attributes, argv.data(),
                        environ);
}

// Reads what is ready on one pipe; false once it has ended.
bool drain(int fd, std::string& into, size_t keep) {
    char buffer[64 * 1024];
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0) return errno == EINTR || errno == EAGAIN;
    if (n == 0) return false;
    // Bytes beyond keep are read and dropped: leaving them in the pipe would block the child once
    // the pipe is full.
    if (into.size() < keep)
        into.append(buffer, std::min(static_cast<size_t>(n), keep - into.size()));
    return true;
}

void stop(pid_t pid) {
    // The negative number addresses the whole process group. SIGKILL cannot be caught, and the
    // wait that follows leaves no zombie behind.
    kill(-pid, SIGKILL);
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

struct Watch {
    Clock::time_point deadline;
    bool (*cancelled)();
    // Milliseconds to sleep, between 0 and kPollMs: 1200 ms left gives 50, 30 ms left gives 30, a
    // passed deadline gives 0.
    int next_wait() const {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        return static_cast<int>(std::clamp<long long>(left.count(), 0, kPollMs));
    }
};

std::string duration_text(int ms) {
    if (ms % 1000 == 0) return std::to_string(ms / 1000) + " s";
    return std::to_string(ms) + " ms";
}

// Why a run must be stopped, or empty while it may go on.
std::string reason_to_stop(const Watch& watch, const PandocLimits& limits, const std::string& json,
                           const std::string& input) {
    if (watch.cancelled != nullptr && watch.cancelled())
        return "cancelled while pandoc was reading " + input;
    if (Clock::now() >= watch.deadline) {
        return "pandoc took longer than " + duration_text(limits.time_limit_ms) + " on " + input +
               " and was stopped";
    }
    // json holds at most max_output + 1 bytes, and exactly max_output is still accepted. The shift
    // turns bytes into whole MiB, rounding down.
    if (json.size() > limits.max_output) {
        return "pandoc's output for " + input + " is larger than " +
               std::to_string(limits.max_output >> 20) + " MiB; stopped";
    }
    return {};
}

std::string exit_message(int status, const std::string& input, const std::string& errors) {
    if (WIFSIGNALED(status)) {
        return "pandoc ended by signal " + std::to_string(WTERMSIG(status)) + " on " + input;
    }
    return "pandoc could not read " + input + " (exit " + std::to_string(WEXITSTATUS(status)) +
           "): " + first_line(errors);
}

}  // namespace

bool is_pandoc_format(std::string_view format) {
    if (format.empty() || format.size() > 200) return false;
    auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    // The leading letter keeps the name from being taken for an option, and refusing dots and
    // slashes keeps out paths: markdown+smart-raw_html passes, reader.lua does not.
    if (!letter(format[0])) return false;
    for (char c : format) {
        bool digit = c >= '0' && c <= '9';
        if (!letter(c) && !digit && c != '+' && c != '-' && c != '_') return false;
    }
    return true;
}

PandocRun run_pandoc(std::string_view format, const std::string& input,
                     const PandocLimits& limits) {
    if (!is_pandoc_format(format)) {
        return failed("not a pandoc input format: " + first_line(format));
    }
    bool from_stdin = input == "-";
    // The -- ends the options, so an input whose name starts with a dash is still taken as a file.
    std::vector<std::string> args = {limits.program, "--sandbox", "-f", std::string(format),
                                     "-t",           "json",      "--"};
    // pandoc reads standard input when no file is named.
    if (!from_stdin) args.push_back(input);
    Pipe out, err;
    if (!out.open() || !err.open())
        return failed("cannot run pandoc: " + std::string(strerror(errno)));
    pid_t pid = -1;
    int rc = spawn(limits, args, from_stdin, out, err, pid);
    if (rc == ENOENT) {
        return failed(limits.program +
                      " is not installed or not on PATH; install it with: apt-get install pandoc");
    }
    if (rc != 0) return failed("cannot run " + limits.program + ": " + strerror(rc));
    // While the parent holds a write end, read never reports the end of the pipe and the loop
    // below would not finish by itself.
    out.close_write();
    err.close_write();

    Watch watch{Clock::now() + std::chrono::milliseconds(limits.time_limit_ms), limits.cancelled};
    PandocRun r;
    std::string errors;
    bool out_open = true, err_open = true;
    while (out_open || err_open) {
        std::string why = reason_to_stop(watch, limits, r.json, input);
        if (!why.empty()) {
            stop(pid);
            return failed(why);
        }
        // poll skips a negative descriptor and leaves its revents at 0, so a pipe that has ended
        // is not read again.
        pollfd fds[2] = {{out_open ? out.read_end : -1, POLLIN, 0},
                         {err_open ? err.read_end : -1, POLLIN, 0}};
        if (poll(fds, 2, watch.next_wait()) < 0 && errno != EINTR) {
            stop(pid);
            return failed("cannot watch pandoc: " + std::string(strerror(errno)));
        }
        // Reading one byte past the limit is what shows it was passed.
        if (fds[0].revents != 0) out_open = drain(out.read_end, r.json, limits.max_output + 1);
        if (fds[1].revents != 0) err_open = drain(err.read_end, errors, kMaxErrorText);
    }
    // Both pipes closed: pandoc is ending, unless it closed them and went on.
    int status = 0;
    for (;;) {
        // WNOHANG returns 0 while the child still runs, which keeps the limits in force here too.
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (done < 0 && errno != EINTR)
            return failed("cannot wait for pandoc: " + std::string(strerror(errno)));
        std::string why = reason_to_stop(watch, limits, r.json, input);
        if (!why.empty()) {
            stop(pid);
            return failed(why);
        }
        poll(nullptr, 0, watch.next_wait());
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return failed(exit_message(status, input, errors));
    r.ok = true;
    return r;
}

}  // namespace qlxconv
