/*
 * Tests a byte reader with two sources: bytes given back come out first, newest first, and when
 * there are none the next byte comes from a file buffer. Bytes given back go to a small stack and,
 * once that is full, to an overflow queue that can spill to disk. The buffer is refilled in the
 * call that takes its last byte, which decides when the end is noticed and what a failed read
 * costs. The tests follow this through counts of reads and ticks as well as through the bytes
 * returned.
 */
#include <fcntl.h>
#include <unistd.h>

#include "input/input_fixture.h"
#include "state/status.h"

namespace qt {
namespace {

using ReaderTest = InputTest;

// Rounds up: 8192 bytes need one request, 8193 need two and 0 need none.
int64_t whole_requests(size_t size) {
    return static_cast<int64_t>((size + 8191) / 8192);
}

// ---- the file side ------------------------------------------------------

class ReaderSizeTest : public InputTest, public ::testing::WithParamInterface<size_t> {};

// One read per 8192 bytes, the refill in the call that takes a buffer's last
// byte (so the last byte of the file comes with eof_count 1), one more read
// at the call past the end; nothing else is allocated, opened or written.
TEST_P(ReaderSizeTest, ReadsTheFileInWholeBufferRequests) {
    const size_t size = GetParam();
    const std::string bytes = varied_bytes(size);
    ASSERT_EQ(open_input(bytes), 0);
    EXPECT_EQ(s.reader.buffer_size, 8192);
    // A copy taken after set-up, so that the allocations, opens and writes compared below are
    // those of the reading alone.
    const FaultPlan at_setup = fault_plan();

    for (size_t i = 0; i < size; ++i) {
        ASSERT_EQ(read_byte(s), static_cast<uint8_t>(bytes[i])) << "byte " << i;
    }
    if (size > 0) {
        EXPECT_EQ(s.reader.eof_count, 1);
        // Set-up made the first request. For 8193 bytes the second comes with byte 8192 and brings
        // one byte, and the third comes with that byte and brings nothing: 2 + 1.
        EXPECT_EQ(fault_plan().reads, whole_requests(size) + 1);
    }
    EXPECT_EQ(read_byte(s), -1);
    // The call that finds the end leaves the count at 1, and each later call adds 2. With an empty
    // file this call is the one that finds it, and the two reads are the one at set-up and its
    // own.
    EXPECT_EQ(s.reader.eof_count, size > 0 ? 3 : 1);
    EXPECT_EQ(fault_plan().reads, size > 0 ? whole_requests(size) + 2 : 2);

    EXPECT_EQ(fault_plan().allocs, at_setup.allocs);
    EXPECT_EQ(fault_plan().opens, at_setup.opens);
    EXPECT_EQ(fault_plan().writes, at_setup.writes);
    EXPECT_EQ(ticks(), static_cast<int64_t>(size) + 1) << "one tick per file-side call";
    EXPECT_EQ(s.first_status, kOk);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ReaderSizeTest,
                         ::testing::Values(0, 1, 8191, 8192, 8193, 3 * 8192, 3 * 8192 + 5));

struct PastEndCase {
    std::string_view bytes;
    int quiet_calls;  // calls after the first -1 that record nothing
};
constexpr PastEndCase past_end_cases[] = {
    {"", 24},     // the first -1 found the end: eof_count 1, then 3, 5 ... 49
    {"abc", 23},  // the first -1 is already the first call past the end: eof_count 3
};

TEST_F(ReaderTest, ReadingOnPastTheEndRecordsStatusFiveFromEofCount51) {
    for (const auto& c : past_end_cases) {
        SCOPED_TRACE(std::string(c.bytes));
        ConversionState fresh;
        fresh.queue_table = &queues;
        s = fresh;
        // A fresh state names no file: its reader would take the default
        // name in the current directory.
        set_intermediate_path(dir.file("in.tmp"));
        ASSERT_EQ(open_input(c.bytes), 0);
        EXPECT_EQ(read_to_end(), c.bytes);
        for (int i = 0; i < c.quiet_calls; ++i) ASSERT_EQ(read_byte(s), -1);
        EXPECT_EQ(s.reader.eof_count, 49);
        EXPECT_EQ(s.first_status, kOk);

        const int64_t reads = fault_plan().reads;
        EXPECT_EQ(read_byte(s), -1);
        EXPECT_EQ(s.reader.eof_count, 51);
        EXPECT_EQ(s.first_status, kReadPastEnd);
        EXPECT_EQ(s.pending_status, kReadPastEnd);
        EXPECT_FALSE(s.abort_requested) << "a warning does not stop the conversion";
        EXPECT_EQ(read_byte(s), -1);
        EXPECT_EQ(s.pending_status, kReadPastEnd);
        EXPECT_EQ(fault_plan().reads, reads + 2) << "every call past the end reads again";
        // Released in each pass, because the next one replaces s and with it the pointers to the
        // buffer and the stack.
        reader_teardown(s);
    }
}

// Bytes that arrive after the end was found are handed out, as they would be
// after a failed read that later succeeds: the file simply goes on.
TEST_F(ReaderTest, BytesAppendedAfterTheEndWasFoundAreStillRead) {
    ASSERT_EQ(open_input("ab"), 0);
    EXPECT_EQ(read_to_end(), "ab");
    // A second descriptor does the appending, so the reader's own stays where its last read ended
    // and finds the new bytes there.
    int fd = ::open(s.options.intermediate_path, O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "cd", 2), 2);
    ::close(fd);
    EXPECT_EQ(read_to_end(), "cd");
    EXPECT_EQ(s.first_status, kOk);
}

TEST_F(ReaderTest, ReadErrorInMidFileDropsTheByteBeingTakenAndRecordsStatus2) {
    const std::string bytes = varied_bytes(10000);
    fault_plan().fail_read_at = 2;  // the refill when byte 8192 is taken
    ASSERT_EQ(open_input(bytes), 0);
    for (size_t i = 0; i < 8191; ++i) ASSERT_EQ(read_byte(s), static_cast<uint8_t>(bytes[i]));
    // The byte at index 8191 was in the buffer, but the refill that belongs to its call fails, and
    // -1 is returned in its place.
    EXPECT_EQ(read_byte(s), -1);
    EXPECT_EQ(s.first_status, kReadError);
    EXPECT_TRUE(s.abort_requested);
    EXPECT_EQ(s.reader.eof_count, 0) << "an error is not the end of the file";
    // The next call reads again; the dropped byte stays lost.
    EXPECT_EQ(read_byte(s), static_cast<uint8_t>(bytes[8192]));
    EXPECT_EQ(fault_plan().reads, 3);
}

// A budget or a planned fault, and the outcome of reader_setup. Only result 0 leaves a reader to
// use, so buffer_size is not checked for the others.
struct SetupCase {
    const char* what;
    int64_t budget;
    int64_t fail_alloc_at, fail_read_at;
    int16_t result;
    int16_t buffer_size;
};
// The file buffer takes size + 16 bytes; the push-back stack 1024 + 16 after it.
constexpr SetupCase setup_cases[] = {
    {"plenty", kDefaultHeapBudget, 0, 0, 0, 8192},
    {"first try refused", kDefaultHeapBudget, 1, 0, 0, 6144},
    {"room for 6144", 6160 + 1040, 0, 0, 0, 6144},
    {"room for 4096", 4112 + 1040, 0, 0, 0, 4096},
    {"room for 2048", 2064 + 1040, 0, 0, 0, 2048},
    {"no room for the stack", 2064 + 1039, 0, 0, kOutOfMemory, 0},
    {"no room for a quarter", 2063, 0, 0, kOutOfMemory, 0},
    {"stack refused", kDefaultHeapBudget, 2, 0, kOutOfMemory, 0},
    {"first read fails", kDefaultHeapBudget, 0, 1, kReadError, 0},
};

// The sizes tried are 8192, 6144, 4096 and 2048. With 7200 bytes, 8192 + 16 is too much, while
// 6144 + 16 leaves exactly the 1040 that the stack takes. A refused stack ends the set-up; no
// smaller buffer is tried to make room for it.
TEST_F(ReaderTest, SetupFallsBackByQuartersAndReleasesEverythingWhenItFails) {
    write_file(s.options.intermediate_path, std::string(100, 'x'));
    for (const auto& c : setup_cases) {
        SCOPED_TRACE(c.what);
        // The baseline for the check at the end of the pass, which holds both after a tear-down
        // and after a set-up that failed.
        const int64_t blocks = heap_live_blocks();
        int fd = open_file(s.options.intermediate_path, kOpenRead);
        ConversionState t;
        fault_plan_reset();
        heap_set_budget(c.budget);
        fault_plan().fail_alloc_at = c.fail_alloc_at;
        fault_plan().fail_read_at = c.fail_read_at;
        EXPECT_EQ(reader_setup(t, fd, 8192), c.result);
        if (c.result == 0) {
            EXPECT_EQ(t.reader.buffer_size, c.buffer_size);
            EXPECT_EQ(t.reader.pushback_capacity, 1024);
            EXPECT_EQ(read_byte(t), 'x');
            reader_teardown(t);
        }
        EXPECT_EQ(heap_live_blocks(), blocks);
        file_close(fd);
    }
}

TEST_F(ReaderTest, ASmallBufferIsRefilledInRequestsOfItsOwnSize) {
    const std::string bytes = varied_bytes(1000);
    ASSERT_EQ(open_input(bytes, 100), 0);
    // The stack is as large as the buffer here, while buffers of 2048 to 8192 come with a stack of
    // 1024.
    EXPECT_EQ(s.reader.pushback_capacity, 100);
    EXPECT_EQ(read_to_end(), bytes);
    // Ten requests of 100 bytes, an empty read with the last byte and another in the call past the
    // end.
    EXPECT_EQ(fault_plan().reads, 10 + 2);
}

// ---- the push-back side ---------------------------------------------------

TEST_F(ReaderTest, BytesGivenBackComeOutNewestFirstWithoutCountingProgressAgain) {
    ASSERT_EQ(open_input("abcdef"), 0);
    EXPECT_EQ(read_byte(s), 'a');
    EXPECT_EQ(read_byte(s), 'b');
    EXPECT_EQ(read_byte(s), 'c');
    const int64_t before = ticks();
    unread_byte(s, 'x');
    unread_byte(s, 'y');
    unread_byte(s, 'z');
    EXPECT_EQ(read_byte(s), 'z');
    EXPECT_EQ(read_byte(s), 'y');
    EXPECT_EQ(read_byte(s), 'x');
    EXPECT_EQ(ticks(), before);
    EXPECT_EQ(read_byte(s), 'd');
    unread_byte(s, 'd');  // read ahead and given back: counted once
    EXPECT_EQ(read_to_end(), "def");
    // Seven calls reached the file side: those for a, b, c, d, e and f, and the one past the end.
    EXPECT_EQ(ticks(), 7);
}

struct GivenBackCase {
    int16_t given;
    int16_t read;
};
// A value comes back as its low byte and is never negative. Giving back -1 therefore yields the
// byte 255 and not an end, and 0x141 yields 0x41.
constexpr GivenBackCase given_back_cases[] = {
    {-1, 255}, {255, 255}, {0, 0}, {0x141, 0x41}, {-256, 0}, {0x7FFF, 255},
};

TEST_F(ReaderTest, OnlyTheLowEightBitsOfAByteGivenBackAreKept) {
    ASSERT_EQ(open_input("z"), 0);
    for (const auto& c : given_back_cases) unread_byte(s, c.given);
    // Runs backwards because the last byte given comes out first. The index is tested before it is
    // lowered, so the unsigned i stops after 0.
    for (size_t i = std::size(given_back_cases); i-- > 0;) {
        EXPECT_EQ(read_byte(s), given_back_cases[i].read) << "given " << given_back_cases[i].given;
    }
    EXPECT_EQ(read_byte(s), 'z');
}

TEST_F(ReaderTest, The1025thByteGivenBackGoesToAnOverflowQueue) {
    ASSERT_EQ(open_input("tail"), 0);
    const std::string back = varied_bytes(1025);
    for (size_t i = 0; i < 1024; ++i) unread_byte(s, static_cast<uint8_t>(back[i]));
    EXPECT_EQ(s.reader.overflow_queue, -1);
    EXPECT_EQ(s.reader.pushback_depth, 1024);
    // The depth counts the stack and the queue together, so it goes to 1025 although the stack
    // itself is full at 1024.
    unread_byte(s, static_cast<uint8_t>(back[1024]));
    EXPECT_NE(s.reader.overflow_queue, -1);
    EXPECT_EQ(s.reader.pushback_depth, 1025);
    EXPECT_EQ(queues.queue_count, 1);

    const int64_t before = ticks();
    EXPECT_EQ(read_byte(s), static_cast<uint8_t>(back[1024]));
    // The queue runs dry on the next call, which releases it and goes on with
    // the newest byte on the full stack.
    EXPECT_EQ(read_byte(s), static_cast<uint8_t>(back[1023]));
    EXPECT_EQ(s.reader.overflow_queue, -1);
    EXPECT_EQ(s.reader.pushback_depth, 1023);
    EXPECT_EQ(queues.queue_count, 0);
    for (size_t i = 1023; i-- > 0;) ASSERT_EQ(read_byte(s), static_cast<uint8_t>(back[i]));
    EXPECT_EQ(ticks(), before);
    EXPECT_EQ(read_to_end(), "tail");
}

TEST_F(ReaderTest, ThousandsOfBytesGivenBackSpillAndComeBackInReverse) {
    ASSERT_EQ(open_input("tail"), 0);
    const std::string back = varied_bytes(7000);
    // 1024 of the 7000 bytes fill the stack and the other 5976 go to the queue, enough to make it
    // spill.
    for (char c : back) unread_byte(s, static_cast<uint8_t>(c));
    EXPECT_EQ(spill_files().size(), 1u);
    std::string got;
    for (size_t i = 0; i < back.size(); ++i) got += static_cast<char>(read_byte(s));
    EXPECT_EQ(got, std::string(back.rbegin(), back.rend()));
    EXPECT_EQ(read_to_end(), "tail");
    EXPECT_TRUE(spill_files().empty());
    EXPECT_EQ(queues.queue_count, 0);
    EXPECT_EQ(s.first_status, kOk);
}

TEST_F(ReaderTest, TeardownReleasesALiveOverflowQueueAndItsSpillFile) {
    ASSERT_EQ(open_input("tail"), 0);
    // 5000 - 1024 leaves 3976 bytes for the queue, some of them on disk, so the tear-down has both
    // a queue and a file to release.
    for (char c : varied_bytes(5000)) unread_byte(s, static_cast<uint8_t>(c));
    ASSERT_EQ(spill_files().size(), 1u);
    ASSERT_EQ(queues.queue_count, 1);
    reader_teardown(s);
    EXPECT_EQ(queues.queue_count, 0);
    EXPECT_TRUE(spill_files().empty());
    EXPECT_EQ(s.reader.overflow_queue, -1);
    EXPECT_EQ(s.reader.buffer, nullptr);
    EXPECT_EQ(s.reader.pushback_stack, nullptr);
}

TEST_F(ReaderTest, AnOverflowQueueThatCannotBeHadRecordsStatus8AndKeepsTheStack) {
    ASSERT_EQ(open_input("tail"), 0);
    const std::string back = varied_bytes(1024);
    for (char c : back) unread_byte(s, static_cast<uint8_t>(c));
    // With the budget set to what is already in use, the queue's allocation has to fail.
    heap_set_budget(heap_live_bytes());
    unread_byte(s, 'q');
    EXPECT_EQ(s.first_status, kOutOfMemory);
    EXPECT_TRUE(s.abort_requested);
    EXPECT_EQ(s.reader.overflow_queue, -1);
    EXPECT_EQ(s.reader.pushback_depth, 1024);
    heap_set_budget(kDefaultHeapBudget);
    EXPECT_EQ(read_to_end(), std::string(back.rbegin(), back.rend()) + "tail");
}

}  // namespace
}  // namespace qt
