/*
 * Starts real child processes and checks how the runner reports their end, their output and what
 * they inherit. Most of the first group hand a script to shell(), which calls run_child and gets
 * the finished ChildRun back. The ForkedChild group runs a function of this program instead:
 * start_forked fills a ForkedChild, read_report collects what the function wrote to its pipe, and
 * wait_forked reaps it and gives the ChildRun. The time bounds are far shorter than the 30 s
 * sleeps, so a child that was not stopped shows up as a failure.
 */
#include "host/child_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/interrupt.h"
#include "support/test_support.h"

namespace {

using qlxconv::ChildEnd;
using qlxconv::ChildLimits;
using qlxconv::ChildRun;
using qlxconv::first_line_of;
using qlxconv::ForkedChild;
using qlxconv::read_report;
using qlxconv::run_child;
using qlxconv::start_forked;
using qlxconv::wait_forked;

// Keeps both streams for the checks, with 10 s as the limit so that a script that hangs fails its
// test instead of blocking the suite.
ChildLimits kept(int time_limit_ms = 10'000) {
    ChildLimits limits;
    limits.time_limit_ms = time_limit_ms;
    limits.keep_output = true;
    limits.keep_errors = true;
    return limits;
}

// The script travels as a single argument to sh -c, so its quotes and redirections are the shell's
// to interpret.
ChildRun shell(const std::string& script, const ChildLimits& limits = kept()) {
    return run_child({"/bin/sh", "-c", script}, limits);
}

// Uses the steady clock, which a change of the system time does not move.
double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST(ChildProcess, HowAProgramEndsIsToldApart) {
    ChildRun ok = shell("printf 'out\\n'; printf 'err\\n' >&2");
    EXPECT_EQ(ok.end, ChildEnd::kExited);
    EXPECT_TRUE(ok.succeeded());
    EXPECT_EQ(ok.output, "out\n");
    EXPECT_EQ(ok.errors, "err\n");

    ChildRun failed = shell("exit 3");
    EXPECT_EQ(failed.end, ChildEnd::kExited);
    EXPECT_EQ(failed.exit_code, 3);
    EXPECT_FALSE(failed.succeeded());

    // $$ is the shell itself. Were a command inside it killed instead, the shell would exit
    // normally with 143 (128 + 15) and the end would be kExited.
    ChildRun killed = shell("kill -TERM $$");
    EXPECT_EQ(killed.end, ChildEnd::kSignalled);
    EXPECT_EQ(killed.signal, SIGTERM);

    // The name has no slash and is on no PATH directory, which is reported apart from a file that
    // is there but cannot be run, as below.
    ChildRun missing = run_child({"qlxconv-no-such-program"}, kept());
    EXPECT_EQ(missing.end, ChildEnd::kNotFound);

    qt::TempDir dir;
    std::string not_executable = dir.file("script");
    qt::write_file(not_executable, "#!/bin/sh\n");
    // With no execute bit set for anyone, exec fails with EACCES even for root.
    chmod(not_executable.c_str(), 0644);
    ChildRun refused = run_child({not_executable}, kept());
    EXPECT_EQ(refused.end, ChildEnd::kNotStarted);
    EXPECT_EQ(refused.error, EACCES);
}

TEST(ChildProcess, InheritsNoFileOfOursAndReadsNothingOfOurInput) {
    qt::TempDir dir;
    // Left open on purpose and without close-on-exec, like an output being written.
    int fd = open(dir.file("ours").c_str(), O_WRONLY | O_CREAT, 0600);
    // A lower number would be one of the standard streams, which the child has anyway, and the
    // check would prove nothing.
    ASSERT_GE(fd, 3);
    // cat ends only when its input does, so a child still attached to our standard input could
    // hang here until the time limit.
    ChildRun run = shell("ls /proc/self/fd; cat");
    close(fd);
    ASSERT_TRUE(run.succeeded()) << run.errors;
    // 0, 1 and 2, and the directory ls reads, which takes the lowest free number.
    std::vector<int> fds;
    // Turns the listing, one number to a line, into integers. ls ends every name with a line end,
    // so find succeeds on each round.
    for (size_t at = 0; at < run.output.size();) {
        size_t end = run.output.find('\n', at);
        fds.push_back(std::stoi(run.output.substr(at, end - at)));
        at = end + 1;
    }
    EXPECT_EQ(fds, (std::vector<int>{0, 1, 2, 3})) << run.output;
}

TEST(ChildProcess, OutputNotKeptCannotStallTheProgram) {
    ChildLimits limits;  // nothing kept
    limits.time_limit_ms = 10'000;
    auto start = std::chrono::steady_clock::now();
    // 8,000,000 bytes on each stream are far more than a pipe holds, so if either were left unread
    // the writer would block until the limit.
    ChildRun run = shell("head -c 8000000 /dev/zero; head -c 8000000 /dev/zero >&2", limits);
    EXPECT_TRUE(run.succeeded());
    EXPECT_TRUE(run.output.empty());
    EXPECT_TRUE(run.errors.empty());
    // Stays below the 10 s limit, so the program finished by itself.
    EXPECT_LT(seconds_since(start), 9.0);
}

TEST(ChildProcess, AProgramThatClosesItsPipesAndGoesOnIsStoppedInTime) {
    auto start = std::chrono::steady_clock::now();
    // exec with only redirections closes the shell's own streams, and the sleep inherits them
    // closed. Both pipes reach their end at once while the process lives on, so the end of output
    // must not be taken for the end of the program, and the 200 ms limit has to hold after it.
    ChildRun run = shell("exec >&- 2>&-; sleep 30", kept(200));
    EXPECT_EQ(run.end, ChildEnd::kTimedOut);
    EXPECT_LT(seconds_since(start), 10.0);
}

// Whether a process is still running (a killed one may linger as a zombie
// until it is reaped).
bool running(pid_t pid) {
    std::string stat;
    FILE* f = fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
    if (f == nullptr) return false;
    char buffer[512];
    size_t n = fread(buffer, 1, sizeof buffer, f);
    fclose(f);
    stat.assign(buffer, n);
    // The state letter stands two places after the parenthesis that closes the command name. The
    // name may itself hold blanks and parentheses, hence the search from the end: in "12 (a) b) S
    // 1" it finds the second one and reads S.
    size_t paren = stat.rfind(')');
    return paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] != 'Z' &&
           stat[paren + 2] != 'X';
}

// A program stopped at its time limit takes what it started with it, unless
// that is to be spared (a browser an opener started and waits for).
TEST(ChildProcess, AStopEndsWhatTheProgramStartedOrSparesIt) {
    for (bool stop_what_it_started : {true, false}) {
        // One second leaves the shell time to print the number of the sleep before it is stopped.
        ChildLimits limits = kept(1000);
        limits.stop_what_it_started = stop_what_it_started;
        // wait keeps the shell alive up to the limit. When the sleep is spared it still holds the
        // output pipe open, so the run has to return without waiting for that pipe to end.
        ChildRun run = shell("sleep 30 & echo $!; wait", limits);
        EXPECT_EQ(run.end, ChildEnd::kTimedOut);
        ASSERT_FALSE(run.output.empty());
        pid_t started = std::stoi(run.output);
        auto start = std::chrono::steady_clock::now();
        while (stop_what_it_started && running(started) && seconds_since(start) < 5) usleep(10'000);
        // Read after the loop above, which gives a killed process up to 5 s to vanish and is
        // skipped when the process is to be spared.
        bool alive = running(started);
        EXPECT_EQ(alive, !stop_what_it_started) << stop_what_it_started;
        // The spared sleep is ours to end, or it would run on after the test.
        if (alive) kill(started, SIGKILL);
    }
}

TEST(ChildProcess, ACancelStopsTheRun) {
    ChildLimits limits = kept();
    // Says yes from the first time it is asked. The limit would end the run as kTimedOut, so
    // kCancelled shows that the callback was heeded.
    limits.cancelled = [] { return true; };
    auto start = std::chrono::steady_clock::now();
    ChildRun run = shell("sleep 30", limits);
    EXPECT_EQ(run.end, ChildEnd::kCancelled);
    EXPECT_LT(seconds_since(start), 10.0);
}

// Everything a forked child reported, waiting for it in poll as batch does.
std::string report_of(const ForkedChild& child) {
    std::string report;
    auto start = std::chrono::steady_clock::now();
    while (seconds_since(start) < 10) {
        pollfd fd = {child.report_fd, POLLIN, 0};
        if (poll(&fd, 1, 1000) < 0) break;
        // read_report appends what has arrived and returns true once the pipe has ended; false
        // means that more may come.
        if (read_report(child, report)) return report;
    }
    // The mark makes the caller's comparison fail even if the text before it was right, so a pipe
    // that never ends is not missed.
    return report + "<no end>";
}

TEST(ForkedChild, RunsWithItsReportPipeAndStandardErrorAndNoOtherFileOfOurs) {
    qt::TempDir dir;
    // Left open on purpose, one without close-on-exec and one with: a fork
    // that runs no program would keep both.
    int ours = open(dir.file("ours").c_str(), O_WRONLY | O_CREAT, 0600);
    int also_ours = open(dir.file("also ours").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(ours, 3);
    ASSERT_GE(also_ours, 3);
    auto work = [](int report_fd) {
        std::string seen;
        // fcntl fails on a number that is not open, so this lists the open descriptors below 64.
        // The expected 0 1 2 3 are the standard streams and the report pipe.
        for (int fd = 0; fd < 64; ++fd)
            if (fcntl(fd, F_GETFD) != -1) seen += std::to_string(fd) + " ";
        struct stat input, null;
        // A device file is known by its st_rdev, so equal values mean that standard input is the
        // null device and not our pipe.
        bool from_null = fstat(STDIN_FILENO, &input) == 0 && stat("/dev/null", &null) == 0 &&
                         input.st_rdev == null.st_rdev;
        seen += from_null ? "input /dev/null" : "input ours";
        if (write(report_fd, seen.data(), seen.size()) < 0) return 1;
        fputs("complaint\n", stderr);
        return 7;
    };
    // Our standard input a pipe for the while, as a terminal's would be.
    int saved_input = dup(STDIN_FILENO);
    int input[2];
    ASSERT_EQ(pipe(input), 0);
    dup2(input[0], STDIN_FILENO);
    ForkedChild child;
    std::string error;
    bool started = start_forked(work, dir.file("errors"), child, error);
    // Our standard input is restored and the descriptors closed before the first ASSERT that
    // follows the start. A failed ASSERT leaves the test at once, and the later tests would
    // inherit the pipe as their input.
    dup2(saved_input, STDIN_FILENO);
    for (int fd : {saved_input, input[0], input[1], ours, also_ours}) close(fd);
    ASSERT_TRUE(started) << error;
    EXPECT_EQ(report_of(child), "0 1 2 3 input /dev/null");
    ChildRun run = wait_forked(child);
    EXPECT_EQ(run.end, ChildEnd::kExited);
    EXPECT_EQ(run.exit_code, 7);
    EXPECT_EQ(child.report_fd, -1);
    qt::Bytes errors = qt::read_file(dir.file("errors"));
    EXPECT_EQ(std::string(errors.begin(), errors.end()), "complaint\n");

    ForkedChild never;
    // The errors file cannot be created in a directory that is not there. The caller learns this
    // from start_forked, and no child is left to wait for.
    EXPECT_FALSE(start_forked(work, dir.file("no such directory/errors"), never, error));
    EXPECT_EQ(error, strerror(ENOENT));
    EXPECT_EQ(never.pid, -1);
}

// The caller reads one child's report while another goes on, never waiting
// on either: the first ends only once the second's report has been read.
TEST(ForkedChild, SeveralRunAtOnce) {
    qt::TempDir dir;
    std::string go = dir.file("go");
    auto waits_for_go = [&go](int report_fd) {
        if (write(report_fd, "a", 1) != 1) return 1;
        // Up to 10,000 waits of 1 ms, about 10 s, so that a go file that never comes ends as
        // status 2 and not as a hang.
        for (int i = 0; i < 10'000 && !qt::exists(go); ++i) usleep(1000);
        return qt::exists(go) ? 0 : 2;
    };
    auto reports = [](int report_fd) { return write(report_fd, "b", 1) == 1 ? 0 : 1; };
    ForkedChild first, second;
    std::string error;
    ASSERT_TRUE(start_forked(waits_for_go, dir.file("errors-1"), first, error)) << error;
    ASSERT_TRUE(start_forked(reports, dir.file("errors-2"), second, error)) << error;
    EXPECT_EQ(report_of(second), "b");
    std::string so_far;
    // read_report must come back at once here: the first child ends only after the go file written
    // on the next line. Its "a" may have arrived already or not, which is why the check below
    // joins so_far with the rest.
    EXPECT_FALSE(read_report(first, so_far));
    qt::write_file(go, "");
    EXPECT_EQ(so_far + report_of(first), "a");
    EXPECT_TRUE(wait_forked(first).succeeded());
    EXPECT_TRUE(wait_forked(second).succeeded());
}

// A forked child is qlxconv: the interrupt passed on to it is seen through
// interrupted() and ends it as a cancel, where a signal at its default
// would kill it.
TEST(ForkedChild, AnInterruptIsSeenAndASignalToldApart) {
    // Comes before the fork because a child starts out with its parent's signal handlers.
    qlxconv::install_interrupt_handlers();
    auto until_interrupted = [](int report_fd) {
        if (write(report_fd, "r", 1) != 1) return 1;
        for (int i = 0; i < 10'000 && !qlxconv::interrupted(); ++i) usleep(1000);
        return qlxconv::interrupted() ? 13 : 2;
    };
    qt::TempDir dir;
    ForkedChild child;
    std::string error;
    ASSERT_TRUE(start_forked(until_interrupted, dir.file("errors"), child, error)) << error;
    std::string started;
    // Waits for the child's "r", which shows that its function is running, before the interrupt is
    // sent.
    while (started.empty()) {
        pollfd fd = {child.report_fd, POLLIN, 0};
        ASSERT_EQ(poll(&fd, 1, 10'000), 1);
        read_report(child, started);
    }
    qlxconv::interrupt_forked(child);
    ChildRun run = wait_forked(child);
    EXPECT_EQ(run.end, ChildEnd::kExited);
    EXPECT_EQ(run.exit_code, 13);
    EXPECT_FALSE(qlxconv::interrupted());  // the caller's own flag is its own

    auto killed = [](int) { return raise(SIGKILL); };
    // The same ForkedChild can be used again because wait_forked has finished with the first
    // child.
    ASSERT_TRUE(start_forked(killed, dir.file("errors"), child, error)) << error;
    run = wait_forked(child);
    EXPECT_EQ(run.end, ChildEnd::kSignalled);
    EXPECT_EQ(run.signal, SIGKILL);
}

TEST(ChildProcess, TheFirstLineOfAComplaint) {
    // Leading blank lines and blanks are skipped, and a text with nothing else gives "no message".
    // An escape character becomes a question mark so that it cannot act on a terminal, while the
    // carriage return before the line end is dropped, not replaced.
    const struct {
        std::string text, line;
    } cases[] = {
        {"", "no message"},
        {" \n\t\r\n", "no message"},
        {"\n  first line\nsecond", "first line"},
        {"cannot read \x1b[31mred\x1b[0m\r\nmore", "cannot read ?[31mred?[0m"},
    };
    for (const auto& c : cases) EXPECT_EQ(first_line_of(c.text), c.line) << c.text;
}

}  // namespace
