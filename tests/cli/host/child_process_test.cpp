#include "host/child_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

using qlxconv::ChildEnd;
using qlxconv::ChildLimits;
using qlxconv::ChildRun;
using qlxconv::first_line_of;
using qlxconv::run_child;

ChildLimits kept(int time_limit_ms = 10'000) {
    ChildLimits limits;
    limits.time_limit_ms = time_limit_ms;
    limits.keep_output = true;
    limits.keep_errors = true;
    return limits;
}

ChildRun shell(const std::string& script, const ChildLimits& limits = kept()) {
    return run_child({"/bin/sh", "-c", script}, limits);
}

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

    ChildRun killed = shell("kill -TERM $$");
    EXPECT_EQ(killed.end, ChildEnd::kSignalled);
    EXPECT_EQ(killed.signal, SIGTERM);

    ChildRun missing = run_child({"qlxconv-no-such-program"}, kept());
    EXPECT_EQ(missing.end, ChildEnd::kNotFound);

    qt::TempDir dir;
    std::string not_executable = dir.file("script");
    qt::write_file(not_executable, "#!/bin/sh\n");
    chmod(not_executable.c_str(), 0644);
    ChildRun refused = run_child({not_executable}, kept());
    EXPECT_EQ(refused.end, ChildEnd::kNotStarted);
    EXPECT_EQ(refused.error, EACCES);
}

TEST(ChildProcess, InheritsNoFileOfOursAndReadsNothingOfOurInput) {
    qt::TempDir dir;
    // Left open on purpose and without close-on-exec, like an output being written.
    int fd = open(dir.file("ours").c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 3);
    ChildRun run = shell("ls /proc/self/fd; cat");
    close(fd);
    ASSERT_TRUE(run.succeeded()) << run.errors;
    // 0, 1 and 2, and the directory ls reads, which takes the lowest free number.
    std::vector<int> fds;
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
    ChildRun run = shell("head -c 8000000 /dev/zero; head -c 8000000 /dev/zero >&2", limits);
    EXPECT_TRUE(run.succeeded());
    EXPECT_TRUE(run.output.empty());
    EXPECT_TRUE(run.errors.empty());
    EXPECT_LT(seconds_since(start), 9.0);
}

TEST(ChildProcess, AProgramThatClosesItsPipesAndGoesOnIsStoppedInTime) {
    auto start = std::chrono::steady_clock::now();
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
    size_t paren = stat.rfind(')');
    return paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] != 'Z' &&
           stat[paren + 2] != 'X';
}

// A program stopped at its time limit takes what it started with it, unless
// that is to be spared (a browser an opener started and waits for).
TEST(ChildProcess, AStopEndsWhatTheProgramStartedOrSparesIt) {
    for (bool stop_what_it_started : {true, false}) {
        ChildLimits limits = kept(1000);
        limits.stop_what_it_started = stop_what_it_started;
        ChildRun run = shell("sleep 30 & echo $!; wait", limits);
        EXPECT_EQ(run.end, ChildEnd::kTimedOut);
        ASSERT_FALSE(run.output.empty());
        pid_t started = std::stoi(run.output);
        auto start = std::chrono::steady_clock::now();
        while (stop_what_it_started && running(started) && seconds_since(start) < 5) usleep(10'000);
        bool alive = running(started);
        EXPECT_EQ(alive, !stop_what_it_started) << stop_what_it_started;
        if (alive) kill(started, SIGKILL);
    }
}

TEST(ChildProcess, ACancelStopsTheRun) {
    ChildLimits limits = kept();
    limits.cancelled = [] { return true; };
    auto start = std::chrono::steady_clock::now();
    ChildRun run = shell("sleep 30", limits);
    EXPECT_EQ(run.end, ChildEnd::kCancelled);
    EXPECT_LT(seconds_since(start), 10.0);
}

TEST(ChildProcess, TheFirstLineOfAComplaint) {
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
