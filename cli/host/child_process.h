// The processes qlxconv starts: one way to run them. A program (pandoc,
// xdg-open) is started through an argument vector, never a shell, inherits
// none of our files, and can be stopped together with whatever it started. A
// function of ours (batch's workers) runs in a forked child, several at once,
// with none of our files but standard output and its report pipe.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace qlxconv {

struct ChildLimits {
    int time_limit_ms = 120'000;
    // Standard output kept beyond this stops the program (kTooMuchOutput).
    size_t max_output = size_t{256} << 20;
    // Polled while the program runs; true stops it (the user's interrupt).
    bool (*cancelled)() = nullptr;
    bool keep_output = false;       // standard output into ChildRun::output, else /dev/null
    bool keep_errors = false;       // the first 64 KiB of standard error into ChildRun::errors
    bool standard_input = false;    // our standard input, else /dev/null
    std::string working_directory;  // empty: ours
    // A stop kills whatever the program started too; false kills the program
    // alone, for an opener whose browser is the user's once started.
    bool stop_what_it_started = true;
    // At the time limit the program is left to go on, unwaited for: an opener
    // still busy then may be handing the page over, or showing it itself.
    bool leave_running_at_time_limit = false;
};

enum class ChildEnd {
    kExited,         // exit_code says how
    kSignalled,      // signal says which
    kNotFound,       // no such program on PATH
    kNotStarted,     // error says why
    kTimedOut,       // stopped at the time limit
    kCancelled,      // stopped because limits.cancelled said so
    kTooMuchOutput,  // stopped past limits.max_output
    kWaitFailed,     // watching it failed (error); it was stopped
};

struct ChildRun {
    ChildEnd end = ChildEnd::kNotStarted;
    int exit_code = -1;
    int signal = 0;
    int error = 0;  // errno, for kNotStarted and kWaitFailed
    std::string output;
    std::string errors;
    bool succeeded() const { return end == ChildEnd::kExited && exit_code == 0; }
};

// Runs argv[0] (looked up on PATH unless it holds a '/') with argv and waits
// for it within the limits, in a process group of its own: a program stopped
// for any reason is killed with whatever it started, unless
// limits.stop_what_it_started says otherwise. The signals a user sends are
// at their defaults in it.
ChildRun run_child(const std::vector<std::string>& argv, const ChildLimits& limits);

// A function of ours running in a forked child while the caller goes on.
struct ForkedChild {
    pid_t pid = -1;
    int report_fd = -1;  // the read end of its report pipe, non-blocking
};

// Starts work(report_fd) in a forked child and returns at once; what work
// returns is the child's exit status. In the child standard input is
// /dev/null, standard error goes to errors_path (created afresh), standard
// output is ours, and no other file of ours is open. Unlike a program, the
// child keeps our process group and our signal handlers: it is part of
// qlxconv, so the terminal's interrupt, suspend and quit keys reach it as
// they reach qlxconv, and it sees the user's interrupt through interrupted()
// and cancels rather than dies. False, with errno's reason in error, when it
// could not be started.
bool start_forked(const std::function<int(int report_fd)>& work, const std::string& errors_path,
                  ForkedChild& child, std::string& error);

// Reads what is ready on the child's report pipe into `into`; true once the
// pipe has ended, when the child has gone or is going.
bool read_report(const ForkedChild& child, std::string& into);

// The user's interrupt, passed on to the child.
void interrupt_forked(const ForkedChild& child);

// Closes the report pipe and waits for the child to end: kExited,
// kSignalled, or kWaitFailed.
ChildRun wait_forked(ForkedChild& child);

// The first line of a program's complaint, with its control bytes shown as
// '?' (a message may quote the input); "no message" when there is none.
std::string first_line_of(const std::string& text);

}  // namespace qlxconv
