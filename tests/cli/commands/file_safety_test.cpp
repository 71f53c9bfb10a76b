// qlxconv never loses a user's file: an existing document survives every way
// a run can end without a new one, a killed run's private directory is
// swept by the next, and long paths reach the filter as short names.
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "qlxconv_runner.h"

namespace qlxt_cli {
namespace {

const std::string kPrecious = "an older document the user keeps\n";

// Keeps the filter busy for a while: every token is unlisted and costs two
// writes to the exception list.
std::string slow_input() {
    std::string token =
        "\x1b\x1d"
        "FNT\x1e";
    std::string s = "Start";
    s.reserve(3 << 20);
    while (s.size() < (3u << 20)) s += token;
    return s;
}

// Plain text that fills document blocks quickly.
std::string wordy_input() {
    std::string words;
    while (words.size() < 200000) words += "lorem ipsum dolor sit amet ";
    return words;
}

// Waits until qlxconv has printed a progress line at or past percent.
bool wait_for_progress(const Sandbox& box, int percent) {
    std::string mark = (percent < 10 ? "  " : " ") + std::to_string(percent) + "% [";
    for (int i = 0; i < 30000; ++i) {
        if (box.err_so_far().find(mark) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// A sanitized qlxconv would refuse to start with a library ahead of its
// runtime; the shim itself is not sanitized.
void preload_write_fault(Sandbox& box, const std::string& name, int after) {
    box.set_env("LD_PRELOAD", WRITE_FAULT_SHIM);
    const char* asan = getenv("ASAN_OPTIONS");
    box.set_env("ASAN_OPTIONS",
                std::string(asan != nullptr ? asan : "") + ":verify_asan_link_order=0");
    box.set_env("QLXT_FAULT_NAME", name);
    box.set_env("QLXT_FAULT_AFTER", std::to_string(after));
    box.set_env("QLXT_FAULT_MODE", "full");
}

enum class Ending { kSignal, kDiskFull, kWriteError, kWroteNothing };

struct EndingCase {
    const char* name;
    Ending ending;
    int signal_or_status;  // the signal sent, or the status the filter gives
    int at_percent;        // when the signal is sent
};

const EndingCase ending_cases[] = {
    {"interrupt_early", Ending::kSignal, SIGINT, 10},
    {"interrupt_half_way", Ending::kSignal, SIGINT, 50},
    {"interrupt_late", Ending::kSignal, SIGINT, 90},
    {"terminate", Ending::kSignal, SIGTERM, 30},
    {"kill", Ending::kSignal, SIGKILL, 50},
    {"user_signal", Ending::kSignal, SIGUSR1, 40},
    {"quit", Ending::kSignal, SIGQUIT, 60},
    {"disk_full", Ending::kDiskFull, 10, 0},
    {"write_error", Ending::kWriteError, 4, 0},
    {"write_wrote_nothing", Ending::kWroteNothing, 10, 0},
};

void PrintTo(const EndingCase& c, std::ostream* os) {
    *os << c.name;
}

class EndingTest : public ::testing::TestWithParam<EndingCase> {};

TEST_P(EndingTest, AnExistingOutputSurvivesAndNothingPartialAppears) {
    const EndingCase& c = GetParam();
    Sandbox box;
    qt::write_file(box.file("out.wpc"), kPrecious);
    chmod(box.file("out.wpc").c_str(), 0640);
    Result r;
    if (c.ending == Ending::kSignal) {
        qt::write_file(box.file("in.int"), slow_input());
        pid_t pid =
            box.start({"convert", "in.int", "out.wpc", "--exceptions=in.lst", "--progress"});
        ASSERT_TRUE(wait_for_progress(box, c.at_percent)) << box.err_so_far();
        kill(pid, c.signal_or_status);
        r = box.finish(pid);
    } else {
        qt::write_file(box.file("in.int"), wordy_input());
        preload_write_fault(box, ".wpc", 8192);
        box.set_env("QLXT_FAULT_MODE", c.ending == Ending::kWroteNothing ? "zero"
                                       : c.ending == Ending::kWriteError ? "error"
                                                                         : "full");
        r = box.run({"convert", "in.int", "out.wpc"});
    }

    if (c.ending != Ending::kSignal) {
        EXPECT_EQ(r.status, c.signal_or_status) << r.err;
    } else if (c.signal_or_status != SIGINT && c.signal_or_status != SIGTERM) {
        // Signals that end the process: it ends by them, not by a status.
        EXPECT_EQ(r.status, 128 + c.signal_or_status) << r.err;
    } else {
        EXPECT_EQ(r.status, 13) << r.err;
        EXPECT_TRUE(contains(r.err, "conversion of in.int cancelled; no document was written"));
        EXPECT_FALSE(contains(r.err, "100% ["));
    }
    EXPECT_EQ(read_text(box.file("out.wpc")), kPrecious);
    struct stat st;
    ASSERT_EQ(stat(box.file("out.wpc").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_TRUE(qt::exists(box.file("in.int")));
    EXPECT_TRUE(box.leftovers().empty());

    std::vector<std::string> left = private_dirs(box.dir());
    if (c.signal_or_status != SIGKILL) {
        EXPECT_TRUE(left.empty());
        return;
    }
    // Only a run killed outright leaves its directory; the next run here
    // sweeps it.
    ASSERT_EQ(left.size(), 1u);
    ASSERT_EQ(stat((box.dir() + "/" + left[0]).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    Result next = box.run({"convert", example("letter.int"), "other.wpc"});
    EXPECT_EQ(next.status, 0) << next.err;
    EXPECT_TRUE(private_dirs(box.dir()).empty());
    EXPECT_EQ(read_text(box.file("out.wpc")), kPrecious);
}

INSTANTIATE_TEST_SUITE_P(Runs, EndingTest, ::testing::ValuesIn(ending_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// The exception list fills the disk half-way through a section: the list is
// cut back to what it held, and the document is not published.
TEST(ExceptionList, AFullDiskLeavesTheListAsItWas) {
    const std::vector<std::vector<std::string>> runs = {
        {"convert", "in.int", "out.wpc", "--exceptions=user.lst"},
        {"batch", "--out", ".", "--exceptions=user.lst", "in.int"},
    };
    for (const std::vector<std::string>& args : runs) {
        Sandbox box;
        qt::write_file(box.file("in.int"), qt::read_file(example("unlisted-token.int")));
        qt::write_file(box.file("user.lst"), std::string("kept\r\n"));
        qt::write_file(box.file("in.wpc"), kPrecious);
        qt::write_file(box.file("out.wpc"), kPrecious);
        preload_write_fault(box, "user.lst", 20);
        Result r = box.run(args);
        EXPECT_EQ(r.status, 7) << args[0] << ": " << r.err;
        EXPECT_TRUE(contains(r.err, "user.lst")) << args[0];
        EXPECT_EQ(read_text(box.file("user.lst")), "kept\r\n") << args[0];
        if (args[0] == "convert") {
            EXPECT_EQ(read_text(box.file("out.wpc")), kPrecious) << "not published either";
        }
        EXPECT_TRUE(private_dirs(box.dir()).empty()) << args[0];
    }
}

// While a run lives its directory is locked: a second run in the same
// directory leaves it alone.
TEST(PrivateDirectory, ALiveRunsDirectoryIsNotSwept) {
    Sandbox box;
    qt::write_file(box.file("in.int"), slow_input());
    pid_t pid = box.start({"convert", "in.int", "slow.wpc", "--exceptions=in.lst", "--progress"});
    ASSERT_TRUE(wait_for_progress(box, 10)) << box.err_so_far();
    // Held where it stands, so that however loaded the machine, it is still
    // running when the second run looks.
    kill(pid, SIGSTOP);
    ASSERT_EQ(private_dirs(box.dir()).size(), 1u);
    Sandbox other;  // its own stdout and stderr files, same output directory
    Result quick = other.run({"convert", example("letter.int"), box.file("quick.wpc")});
    EXPECT_EQ(quick.status, 0) << quick.err;
    EXPECT_EQ(private_dirs(box.dir()).size(), 1u) << "the live run's directory must stay";
    kill(pid, SIGINT);
    kill(pid, SIGCONT);
    EXPECT_EQ(box.finish(pid).status, 13);
    EXPECT_TRUE(private_dirs(box.dir()).empty());
}

TEST(Publish, ReplacesAnExistingDocumentKeepingItsModeAndLinksTheInput) {
    Sandbox box;
    qt::write_file(box.file("letter.int"), qt::read_file(example("letter.int")));
    qt::write_file(box.file("out.wpc"), kPrecious);
    chmod(box.file("out.wpc").c_str(), 0604);
    Result r = box.run({"convert", "letter.int", "out.wpc", "--verbose"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(contains(r.err, "linked letter.int into " + box.dir() + "/.qlxconv-"));
    EXPECT_EQ(box.run({"check", "out.wpc"}).status, 0);
    struct stat st;
    ASSERT_EQ(stat(box.file("out.wpc").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0604u);
    EXPECT_TRUE(private_dirs(box.dir()).empty());
    EXPECT_EQ(qt::read_file(box.file("letter.int")), qt::read_file(example("letter.int")));
}

// Paths far past the filter's 80-byte buffers: the filter only ever sees
// short names inside the private directory.
// Every file a command writes for the user is flushed to disk inside a
// private directory before its name points at it, convert's document and the
// -o of view, export and compose alike: a crash right after the rename must
// not leave a name over an empty file. Seen from outside, with strace, since
// the content is the same either way.
TEST(Publish, EveryOutputIsOnDiskInAPrivateDirectoryBeforeItsNameIs) {
    if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed";
    const char* commands[] = {"convert in.int out.wpc -q", "view doc.wpc -o out.wpc",
                              "export doc.wpc --to text -o out.wpc", "compose in.md -o out.wpc"};
    for (const char* args : commands) {
        Sandbox box;
        qt::write_file(box.file("in.int"), "some text");
        qt::write_file(box.file("in.md"), "some *text*\n");
        ASSERT_EQ(box.run({"convert", "in.int", "doc.wpc"}).status, 0);
        qt::write_file(box.file("out.wpc"), "the old document");
        const std::string trace = box.file("trace");
        const std::string command = "cd " + box.dir() + " && TMPDIR=" + box.tmp() +
                                    " ASAN_OPTIONS=detect_leaks=0 strace -f -qq -s 4096 -e "
                                    "trace=openat,fsync,rename,renameat,renameat2 -o " +
                                    trace + " " + QLXCONV_PATH + " " + args;
        ASSERT_EQ(std::system(command.c_str()), 0) << args;
        ASSERT_NE(qt::read_file(box.file("out.wpc")).size(), std::string("the old document").size())
            << args;

        std::ifstream in(trace);
        const std::regex open_re(R"re(openat\(.*"([^"]+)", [^)]*\) = (\d+))re");
        const std::regex fsync_re(R"re(fsync\((\d+)\) += 0)re");
        const std::regex rename_re(R"re(rename(?:at2?)?\(.*"([^"]+)", .*"([^"]*out\.wpc)")re");
        std::map<std::string, std::string> open_paths;  // descriptor -> path
        std::set<std::string> flushed;
        std::string line, staged;
        std::smatch m;
        while (std::getline(in, line)) {
            if (std::regex_search(line, m, open_re)) open_paths[m[2]] = m[1];
            if (std::regex_search(line, m, fsync_re)) flushed.insert(open_paths[m[1]]);
            if (std::regex_search(line, m, rename_re)) {
                staged = m[1];
                break;
            }
        }
        ASSERT_FALSE(staged.empty()) << args << ": no rename onto out.wpc in the trace";
        EXPECT_TRUE(flushed.count(staged)) << args << ": " << staged << " renamed unflushed";
        EXPECT_NE(staged.find("/.qlxconv-"), std::string::npos)
            << args << ": " << staged << " is not in a private directory";
    }
}

// A stream qlxconv composed itself is written once and read once, by the
// filter: nothing of the host reads it again between the two.
TEST(Compose, TheComposedStreamIsReadByTheFilterAlone) {
    if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed";
    for (const char* input : {"in.md", "in.txt"}) {
        Sandbox box;
        qt::write_file(box.file(input), "some *text*\n\nand more\n");
        const std::string trace = box.file("trace");
        const std::string command = "cd " + box.dir() + " && TMPDIR=" + box.tmp() +
                                    " ASAN_OPTIONS=detect_leaks=0 strace -f -qq -e "
                                    "trace=openat,rename,renameat,renameat2 -o " +
                                    trace + " " + QLXCONV_PATH + " convert -q " + input +
                                    " out.wpc";
        ASSERT_EQ(std::system(command.c_str()), 0) << input;
        std::ifstream in(trace);
        const std::regex composed_re(R"re(rename(?:at2?)?\(.*"[^"]*/input\.int")re");
        const std::regex host_open_re(R"re(openat\(.*"/[^"]*/input\.int", O_RDONLY)re");
        const std::regex filter_open_re(R"re(openat\(.*"input\.int", O_RDONLY)re");
        bool composed = false, filter_read = false;
        int host_reads = 0;
        for (std::string line; std::getline(in, line) && !filter_read;) {
            if (std::regex_search(line, composed_re)) composed = true;
            if (composed && std::regex_search(line, host_open_re)) ++host_reads;
            if (composed && std::regex_search(line, filter_open_re)) filter_read = true;
        }
        EXPECT_TRUE(composed && filter_read) << input << ": the trace shows no composed stream";
        EXPECT_EQ(host_reads, 0) << input;
    }
}

// An interrupt wins over what the filter returns: one that comes after the
// last callback, or a filter that goes on after the callback said -1, must
// not publish a partial document under status 0 or 12.
TEST(Interrupt, WinsOverWhatTheFilterReturns) {
    struct Case {
        const char* when;
        const char* status;
    };
    const Case cases[] = {{"during", "0"}, {"during", "12"}, {"after", "0"}, {"after", "12"}};
    for (const Case& c : cases) {
        Sandbox box;
        qt::write_file(box.file("in.int"), "some text");
        qt::write_file(box.file("out.wpc"), "the old document");
        box.set_env("QLX_STUB_WHEN", c.when);
        box.set_env("QLX_STUB_STATUS", c.status);
        Result r = box.run({"convert", "in.int", "out.wpc", "--library", STUB_FILTER});
        EXPECT_EQ(r.status, 13) << c.when << " " << c.status << ": " << r.err;
        qt::Bytes kept = qt::read_file(box.file("out.wpc"));
        EXPECT_EQ(std::string(kept.begin(), kept.end()), "the old document")
            << c.when << " " << c.status;
    }
}

TEST(LongPaths, ConvertBatchAndExceptionListsTake200BytePaths) {
    Sandbox box;
    std::string deep = box.dir();
    while (deep.size() < 200) deep += "/" + std::string(40, 'd');
    std::filesystem::create_directories(deep);
    std::string input = deep + "/" + std::string(60, 'i') + ".int";
    std::string output = deep + "/" + std::string(60, 'o') + ".wpc";
    std::string list = deep + "/" + std::string(60, 'l') + ".lst";
    ASSERT_GE(output.size(), 200u);
    qt::write_file(input, qt::read_file(example("unlisted-token.int")));

    Result one = box.run({"convert", input, output, "--exceptions=" + list});
    EXPECT_EQ(one.status, 0) << one.err;
    EXPECT_EQ(box.run({"check", output}).status, 0);
    std::string section = std::string("QUILLERSTRAND Exception List \0\r\nFor file ==> \0", 46) +
                          output + "\r\n\r\n<FNT>\r\n";
    EXPECT_EQ(read_text(list), section) << "the section names the user's path";

    std::string out_dir = deep + "/" + std::string(30, 'b');
    Result many =
        box.run({"batch", "--out", out_dir, "--exceptions=" + list, input, example("letter.int")});
    EXPECT_EQ(many.status, 0) << many.err;
    std::string batch_output = out_dir + "/" + std::string(60, 'i') + ".wpc";
    EXPECT_EQ(box.run({"check", batch_output, out_dir + "/letter.wpc"}).status, 0);
    EXPECT_EQ(read_text(list), section +
                                   std::string("QUILLERSTRAND Exception List \0\r\nFor "
                                               "file ==> \0",
                                               46) +
                                   batch_output + "\r\n\r\n<FNT>\r\n");
    EXPECT_TRUE(private_dirs(deep).empty());
    EXPECT_TRUE(private_dirs(out_dir).empty());
    EXPECT_TRUE(qt::exists(input));
}

}  // namespace
}  // namespace qlxt_cli
