// The reader as the driver uses it: whole conversions through run_conversion
// and QLXT, looked at from the input side.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <regex>

#include "entry/driver.h"
#include "input/input_fixture.h"
#include "qlx26t.h"
#include "state/status.h"

namespace qt {
namespace {

// Runs whole conversions, through run_conversion on the fixture's own ConversionState or through
// the exported QLXT, and then checks the status, the text position and what is left behind. The
// fault plan and the heap budget are shared with the code under test: a test resets them, arms a
// failure, converts, and reads the counters afterwards. The last test starts this same binary
// again under strace and counts the system calls of a single conversion.
int16_t go_on(int16_t) {
    return 0;
}
// The nonzero answer makes QLXT return QLXT_CANCELLED, where go_on with its 0 lets the conversion
// run on.
int16_t cancel_at_once(int16_t) {
    return -1;
}

// A text-only stream of n bytes: printable, no escapes, no 255.
std::string text_of(size_t n) {
    std::string out(n, ' ');
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<char>('A' + i % 26);
    return out;
}

class ConversionInputTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fault_plan_reset();
        heap_set_budget(kDefaultHeapBudget);
        // Taken after the fixture's members are built. TearDown compares before they are
        // destroyed, so a block still held by `s` at that point counts as a leak.
        blocks_at_start_ = heap_live_blocks();
    }
    void TearDown() override {
        fault_plan_reset();
        heap_set_budget(kDefaultHeapBudget);
        EXPECT_EQ(heap_live_blocks(), blocks_at_start_) << "heap blocks leaked";
    }

    std::string input() const { return dir.file("in.tmp"); }
    std::string output() const { return dir.file("out.doc"); }

    // A conversion through the driver on a state of this test's own.
    int16_t convert(std::string_view bytes) {
        write_file(input(), bytes);
        return convert_existing();
    }
    // Apart from convert so that a test can write the file first and arm a failure after it.
    int16_t convert_existing() {
        // Wipes what the last conversion left, the queue table pointer and the callback included,
        // so both have to be set again after this line.
        s = ConversionState{};
        s.queue_table = &queues;
        s.progress.callback = go_on;
        // Members, not locals, so the pointers in argv stay valid after the call, until the next
        // conversion assigns them anew.
        location_ = "/T=" + input();
        out_ = output();
        const char* argv[] = {"", out_.c_str(), "/V0", "/N", location_.c_str()};
        return run_conversion(s, 5, argv);
    }

    // After any conversion: no queue, no spill file, nothing but the document.
    void expect_input_side_gone() {
        EXPECT_EQ(queues.queue_count, 0);
        // The conversion was given the fixture's table, so the library's own must have stayed
        // empty as well.
        EXPECT_EQ(library_queue_table().queue_count, 0);
        // rfind with position 0 matches only at the start of the name, so npos means the name
        // lacks the prefix.
        for (const auto& name : dir.entries()) EXPECT_EQ(name.rfind("QZ", 0), std::string::npos);
        EXPECT_EQ(s.reader.buffer, nullptr);
        EXPECT_EQ(s.reader.pushback_stack, nullptr);
    }

    TempDir dir;
    QueueTable queues;
    ConversionState s;

  private:
    std::string location_, out_;
    int64_t blocks_at_start_ = 0;
};

// ---- the main loop over the reader -------------------------------------------

struct LoopCase {
    const char* what;
    std::string bytes;
    int16_t status;
    int16_t printable;      // bytes that reached emit_char
    uint16_t last_emitted;  // the last of them
};

TEST_F(ConversionInputTest, TheMainLoopTakesEveryByteThroughTheReader) {
    // The NUL case passes its length, as the literal would otherwise end at the NUL. In the byte
    // 255 case the \x01 after it would be a stray byte if it were read, so kOk shows that it was
    // not.
    const LoopCase cases[] = {
        {"text", "Hello, world", kOk, 12, 'd'},
        {"CR LF", "ab\r\ncd", kStrayByte, 4, 'd'},
        {"high byte",
         "a\x80"
         "b",
         kStrayByte, 2, 'b'},
        {"NUL", std::string("a\0b", 3), kStrayByte, 2, 'b'},
        {"byte 255 ends",
         "ab\xff"
         "cd\x01",
         kOk, 2, 'b'},
        {"leading token", tok("DID", {"1"}) + "Hi", kOk, 2, 'i'},
        {"empty", "", kOk, 0, 0},
        {"only 255", "\xff", kOk, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(convert(c.bytes), c.status);
        // The column starts at 1 and moves once for each printable byte: "Hello, world" ends at
        // 13, and "ab\r\ncd" at 5 because CR and LF do not move it.
        EXPECT_EQ(s.text.column, 1 + c.printable);
        EXPECT_EQ(s.writer.last_emitted_char, c.last_emitted);
        EXPECT_FALSE(exists(input())) << "the intermediate file is deleted";
        expect_input_side_gone();
    }
}

TEST_F(ConversionInputTest, NothingAfterAByte255IsRead) {
    // The whole file would take five buffers; the 255 lies in the first, so the other four are
    // never asked for.
    EXPECT_EQ(convert("x\xff" + text_of(40000)), kOk);
    EXPECT_EQ(fault_plan().reads, 1) << "only the set-up read";
    EXPECT_EQ(s.text.column, 2);
}

// Any file is read in requests of the 8192-byte buffer: one per 8192 bytes,
// the read that finds the end and the one at the call past it; allocations do
// not grow with the input.
TEST_F(ConversionInputTest, ReadsAreOnePer8192BytesAndAllocationsDoNotGrow) {
    const size_t sizes[] = {1, 8192, 8193, 100000, 3 * 8192};
    // -1 means no earlier size to compare with, so the first pass just records its count.
    int64_t allocs = -1;
    for (size_t size : sizes) {
        SCOPED_TRACE(size);
        fault_plan_reset();
        EXPECT_EQ(convert(text_of(size)), kOk);
        // Rounds up to whole buffers and adds two: 8192 bytes take 1 + 2 reads, 8193 take 2 + 2
        // and 100000 take 13 + 2.
        EXPECT_EQ(fault_plan().reads, static_cast<int64_t>((size + 8191) / 8192) + 2);
        if (allocs >= 0) {
            EXPECT_EQ(fault_plan().allocs, allocs);
        }
        allocs = fault_plan().allocs;
        // The column is 16 bits wide and wraps on the largest input, so the cast wraps the
        // expected value in the same way: 100001 becomes -31071.
        EXPECT_EQ(s.text.column, static_cast<int16_t>(1 + size));
    }
}

// ---- failures ------------------------------------------------------------------

TEST_F(ConversionInputTest, AReadErrorInMidFileIsStatus2AndTheFinishStillRuns) {
    write_file(input(), text_of(20000));
    // Reads count from 1. The first fills the buffer during set-up, so the second is the refill in
    // mid-file.
    fault_plan().fail_read_at = 2;
    EXPECT_EQ(convert_existing(), kReadError);
    EXPECT_EQ(s.text.column, 1 + 8191) << "the byte being taken when the refill failed is dropped";
    EXPECT_FALSE(exists(input()));
    expect_input_side_gone();
}

TEST_F(ConversionInputTest, SetUpFailuresOfTheReaderAreReturnedAtOnce) {
    // A fail_read_at of 0 lets all reads succeed, and a budget of 100 bytes is too small for the
    // set-up.
    struct {
        const char* what;
        int64_t budget, fail_read_at;
        int16_t status;
    } cases[] = {
        {"first read fails", kDefaultHeapBudget, 1, kReadError},
        {"no heap", 100, 0, kOutOfMemory},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(input(), "Hello");
        fault_plan_reset();
        heap_set_budget(c.budget);
        fault_plan().fail_read_at = c.fail_read_at;
        EXPECT_EQ(convert_existing(), c.status);
        // The budget stays in force until it is changed, so it is lifted before the checks and the
        // next case.
        heap_set_budget(kDefaultHeapBudget);
        EXPECT_TRUE(exists(input())) << "an early return keeps the intermediate file";
        expect_input_side_gone();
    }
}

// ---- through the exported entry point ------------------------------------------

TEST_F(ConversionInputTest, QlxtLeavesNoQueueAndNoSpillFileOnAnyPath) {
    struct {
        const char* what;
        std::string bytes;
        int64_t fail_read_at;
        ProgressCallback callback;
        int16_t status;
    } cases[] = {
        {"text", "Hello", 0, go_on, QLXT_OK},
        {"stray bytes", "a\tb", 0, go_on, QLXT_STRAY_BYTE},
        {"read error", text_of(9000), 2, go_on, QLXT_READ_ERROR},
        {"set-up read error", "Hello", 1, go_on, QLXT_READ_ERROR},
        {"cancelled", "Hello", 0, cancel_at_once, QLXT_CANCELLED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(input(), c.bytes);
        fault_plan_reset();
        fault_plan().fail_read_at = c.fail_read_at;
        EXPECT_EQ(QLXT(input().c_str(), output().c_str(), "", "", c.callback), c.status);
        EXPECT_EQ(library_queue_table().queue_count, 0);
        for (const auto& name : dir.entries()) EXPECT_EQ(name.rfind("QZ", 0), std::string::npos);
    }
    EXPECT_EQ(QLXT(dir.file("missing").c_str(), output().c_str(), "", "", go_on),
              QLXT_CANNOT_OPEN_INPUT);
    EXPECT_EQ(library_queue_table().queue_count, 0);
}

// ---- system calls, seen from outside ----------------------------------------------

// Run in a child under strace: one conversion of the file named in the
// environment, nothing else.
TEST(ConversionInputStrace, DISABLED_ChildConversion) {
    const char* in = std::getenv("QLX26T_STRACE_INPUT");
    // Must end the test here, since building a std::string from a null pointer is undefined.
    ASSERT_NE(in, nullptr);
    std::string out = std::string(in) + ".doc";
    EXPECT_EQ(QLXT(in, out.c_str(), "", "", go_on), QLXT_OK);
}

bool strace_available() {
    return std::system("strace -V >/dev/null 2>&1") == 0;
}

TEST(ConversionInputStrace, StraceSeesWholeBufferReadsOnly) {
    if (!strace_available()) GTEST_SKIP() << "strace is not installed";
    TempDir dir;
    const std::string input = dir.file("in.tmp");
    const size_t size = 5 * 8192 + 100;
    write_file(input, text_of(size));
    const std::string log = dir.file("trace");
    // The leak checker cannot run under ptrace; the other tests cover leaks.
    const std::string command =
        "ASAN_OPTIONS=detect_leaks=0 QLX26T_STRACE_INPUT=" + input + " strace -f -qq -s 0 -o " +
        log + " /proc/" + std::to_string(getpid()) + "/exe --gtest_also_run_disabled_tests" +
        " --gtest_filter=ConversionInputStrace.DISABLED_ChildConversion" + " >/dev/null 2>&1";
    // std::system waits for the child, so the log is complete when it is read and this process's
    // /proc entry is still there for the child to start from. strace passes on the exit status of
    // what it runs, so a failed child test shows here too.
    ASSERT_EQ(std::system(command.c_str()), 0);

    // From the open of the intermediate file to its deletion: the conversion.
    std::ifstream trace(log);
    // The digits must end the line, so a failed open, "= -1 ENOENT ...", does not match.
    const std::regex open_re("openat\\(.*\"" + input + "\".*= (\\d+)$");
    const std::regex read_re("\\bread\\((\\d+), .*, (\\d+)\\) += (-?\\d+)");
    std::string line;
    std::smatch m;
    std::string fd;
    int calls = 0, input_reads = 0;
    bool deleted = false;
    while (std::getline(trace, line)) {
        // An empty fd also means that the file is not open yet: program start-up is skipped, and
        // counting begins on the line after the open.
        if (fd.empty()) {
            if (std::regex_search(line, m, open_re)) fd = m[1];
            continue;
        }
        if (line.find("unlink") != std::string::npos && line.find(input) != std::string::npos) {
            deleted = true;
            break;
        }
        // Counts each traced line up to the deletion, not just reads, for the bound at the end.
        ++calls;
        if (std::regex_search(line, m, read_re) && m[1] == fd) {
            ++input_reads;
            // Group 2 is the size asked for, not the size returned, so the short last read must
            // also ask for 8192.
            EXPECT_EQ(m[2], "8192") << line;
        }
    }
    ASSERT_FALSE(fd.empty()) << "the intermediate file was never opened";
    EXPECT_TRUE(deleted);
    // 41060 bytes fill five buffers and 100 bytes of a sixth; the other two reads are the one that
    // finds the end and the one past it.
    EXPECT_EQ(input_reads, 6 + 2);
    // The bound is 641 calls for 41060 bytes, far above eight reads but soon passed by a call per
    // byte.
    EXPECT_LT(calls, static_cast<int>(size / 64)) << "system calls grow with the bytes read";
}

}  // namespace
}  // namespace qt
