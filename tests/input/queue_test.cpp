/*
 * Tests a last-in, first-out byte store that keeps up to two halves in memory and moves the upper
 * half to a file on disk when a push finds no room. A pop that brings the memory down to just
 * under one half reads the newest block back in the same call. The tests check the bytes that come
 * out, and also the queue record, the files in the test directory and the status in the shared
 * state s. Spill file names come from the clock, so a settable clock makes them predictable.
 * Faults are planned before the call that has to meet them.
 */
#include <unistd.h>

#include <random>

#include "input/input_fixture.h"
#include "state/status.h"

namespace qt {
namespace {

LocalTime g_clock_value{2024, 1, 2, 3, 5, 9, 12};
LocalTime fixed_clock() {
    // Returns the global by value at each call, so a test that changes g_clock_value alters the
    // next spill name without installing the clock again.
    return g_clock_value;
}

class QueueTest : public InputTest {
  protected:
    void SetUp() override {
        InputTest::SetUp();
        g_clock_value = LocalTime{2024, 1, 2, 3, 5, 9, 12};
        clock_set(fixed_clock);
    }

    void TearDown() override {
        // Goes over each slot, used or not, since free_queue ignores an id without a queue. It
        // runs ahead of the base tear-down, while s and the table are as the test left them.
        for (int16_t i = 0; i < kQueueSlots; ++i) free_queue(s, i);
        InputTest::TearDown();
    }

    // Dereferences the slot without a check, so id must name a live queue.
    PushbackQueue& queue(int16_t id) { return *queues.slots[id]; }

    void push_all(int16_t id, std::string_view bytes) {
        for (char c : bytes) queue_push(s, static_cast<uint8_t>(c), id);
    }

    // Pops until -1, which marks an empty queue. The value stays an int16_t until after that test:
    // narrowed to a char first, the byte 0xFF could not be told from the end.
    std::string pop_all(int16_t id) {
        std::string got;
        for (int16_t b; (b = queue_pop(s, id)) != -1;) got += static_cast<char>(b);
        return got;
    }

    static std::string reversed(std::string_view bytes) {
        return std::string(bytes.rbegin(), bytes.rend());
    }
};

// ---- spilling and reading back --------------------------------------------

TEST_F(QueueTest, The2048thPushSpillsTheUpperHalfAndTheFirstPopReadsItBack) {
    int16_t id = create_queue(s, 2048);
    ASSERT_GE(id, 0);
    EXPECT_EQ(queue(id).half_size, 1024);
    EXPECT_EQ(queue(id).capacity, 2048);
    const std::string bytes = varied_bytes(2048);  // bytes[k - 1] is pushed k-th

    push_all(id, std::string_view(bytes).substr(0, 2047));
    EXPECT_TRUE(spill_files().empty()) << "2047 bytes stay in memory";
    push_all(id, std::string_view(bytes).substr(2047));
    ASSERT_EQ(spill_files().size(), 1u);
    EXPECT_EQ(read_file(dir.file(spill_files()[0])), Bytes(bytes.begin() + 1023, bytes.end() - 1))
        << "block 0 holds the bytes pushed 1024th to 2047th";
    EXPECT_EQ(queue(id).spilled_blocks, 1);
    // The 1023 oldest bytes stay in memory and the 2048th joins them after the spill, which makes
    // 1024.
    EXPECT_EQ(queue(id).top, 1024);

    EXPECT_EQ(queue_pop(s, id), static_cast<uint8_t>(bytes[2047]));
    EXPECT_TRUE(spill_files().empty()) << "read back in the same call, then deleted";
    // The pop leaves 1023 bytes in memory, and the block read back adds 1024.
    EXPECT_EQ(queue(id).top, 2047);
    EXPECT_EQ(pop_all(id), reversed(std::string_view(bytes).substr(0, 2047)));
    EXPECT_EQ(queue_pop(s, id), -1);
    EXPECT_EQ(s.first_status, kOk);
}

TEST_F(QueueTest, ThreeSpillsComeBackFromTheirOwnOffsetsNewestFirst) {
    int16_t id = create_queue(s, 2048);
    const std::string bytes = varied_bytes(4096);
    push_all(id, bytes);
    // The first spill comes at push 2048 and leaves 1024 bytes in memory. From there 1023 more fit
    // and the next one spills, so the other two come at pushes 3072 and 4096.
    EXPECT_EQ(queue(id).spilled_blocks, 3);
    ASSERT_EQ(spill_files().size(), 1u);
    EXPECT_EQ(read_file(dir.file(spill_files()[0])).size(), 3u * 1024);
    EXPECT_EQ(pop_all(id), reversed(bytes));
    EXPECT_TRUE(spill_files().empty());
}

// Pushes and pops mixed at random against a plain stack: blocks written again
// after a read-back land in place, and a new file is named after one is deleted.
TEST_F(QueueTest, MixedPushesAndPopsMatchAPlainStack) {
    int16_t id = create_queue(s, 2048);
    std::mt19937 rng(7);
    std::string model;
    for (int step = 0; step < 60000; ++step) {
        // Pushes outweigh pops 60 to 40 in the first half, which grows the stack by about 6000
        // bytes, well past one spill. The second half turns the odds round and drains it again.
        bool push = rng() % 100 < (step < 30000 ? 60 : 40);
        if (push) {
            char c = static_cast<char>(rng());
            queue_push(s, static_cast<uint8_t>(c), id);
            model += c;
        } else {
            int16_t want = model.empty() ? -1 : static_cast<uint8_t>(model.back());
            if (!model.empty()) model.pop_back();
            ASSERT_EQ(queue_pop(s, id), want) << "step " << step;
        }
        // Moving the clock at each step lets a file made after a deletion get a different name
        // from the one before.
        g_clock_value.hundredths = static_cast<int16_t>(step % 100);
    }
    EXPECT_EQ(pop_all(id), reversed(model));
    EXPECT_TRUE(spill_files().empty());
    EXPECT_EQ(s.first_status, kOk);
}

TEST_F(QueueTest, FreeingAQueueWithBlocksDeletesItsSpillFile) {
    int16_t id = create_queue(s, 2048);
    // 3000 bytes pass the spill at push 2048 but not the next at 3072, so one block is on disk
    // when the queue is freed.
    push_all(id, varied_bytes(3000));
    ASSERT_EQ(spill_files().size(), 1u);
    free_queue(s, id);
    EXPECT_TRUE(spill_files().empty());
    EXPECT_EQ(queues.slots[id], nullptr);
    EXPECT_EQ(queues.queue_count, 0);
}

// ---- sizes and the table --------------------------------------------------

struct SizeCase {
    const char* what;
    int64_t budget;
    int64_t fail_alloc_at;
    int16_t half_size;  // -1: no queue
};

TEST_F(QueueTest, AShortHeapLowersTheSizeBy128) {
    const int64_t overhead = 100;  // the record and the bytes behind the data area
    // Each try asks for 128 bytes less than the last, starting at 2048. One refusal gives 1920, so
    // halves of 960. With a budget of 500, 384 + 100 fits while 512 + 100 does not, so the halves
    // are 192.
    const SizeCase cases[] = {
        {"plenty", kDefaultHeapBudget, 0, 1024}, {"first try refused", kDefaultHeapBudget, 1, 960},
        {"500 bytes in one piece", 500, 0, 192}, {"room for 128", overhead + 128, 0, 64},
        {"not even 128", overhead + 127, 0, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fault_plan_reset();
        heap_set_budget(c.budget);
        fault_plan().fail_alloc_at = c.fail_alloc_at;
        int16_t id = create_queue(s, 2048);
        if (c.half_size < 0) {
            EXPECT_EQ(id, -1);
            EXPECT_EQ(queues.queue_count, 0);
            continue;
        }
        ASSERT_GE(id, 0);
        EXPECT_EQ(queue(id).half_size, c.half_size);
        EXPECT_EQ(queue(id).capacity, 2 * c.half_size);
        free_queue(s, id);
    }
}

TEST_F(QueueTest, AtMost74QueuesLiveAndAFreedSlotIsTakenFirst) {
    for (int16_t i = 0; i < 74; ++i) ASSERT_EQ(create_queue(s, 2048), i);
    EXPECT_EQ(queues.queue_count, 74);
    EXPECT_EQ(create_queue(s, 2048), -1);
    EXPECT_EQ(queues.queue_count, 74);

    // Two gaps are made in the full table. The lower one, 10, is filled first, and the third
    // attempt finds the table full again.
    free_queue(s, 10);
    free_queue(s, 20);
    EXPECT_EQ(queues.queue_count, 72);
    EXPECT_EQ(create_queue(s, 2048), 10);
    EXPECT_EQ(create_queue(s, 2048), 20);
    EXPECT_EQ(create_queue(s, 2048), -1);
}

TEST_F(QueueTest, IdentifiersWithoutAQueueAreIgnored) {
    int16_t id = create_queue(s, 2048);
    // The list includes -1, the value a failed create_queue returns, and ids past the 74 that can
    // be live. The count of 1 afterwards shows that the live queue was not released by mistake.
    for (int16_t bad : {int16_t{-1}, int16_t{74}, int16_t{75}, int16_t{1000}}) {
        queue_push(s, 'a', bad);
        EXPECT_EQ(queue_pop(s, bad), -1);
        free_queue(s, bad);
    }
    EXPECT_EQ(queues.queue_count, 1);
    free_queue(s, id);
    free_queue(s, id);  // a second release of the same slot changes nothing
    EXPECT_EQ(queues.queue_count, 0);
    EXPECT_EQ(create_queue(s, 1), -1) << "no upper half to spill";
}

// ---- spill names ----------------------------------------------------------

struct NameCase {
    const char* source;
    int16_t minute, second, hundredths;
    const char* name;
};
// The directory reaches up to and including the last backslash, slash or colon, and what follows
// is dropped. The clock fields are written without padding, so 1, 2, 3 gives QZ123. Different
// times can therefore share a name: 5, 9, 12 and 59, 1, 2 both give QZ5912.
constexpr NameCase name_cases[] = {
    {"C:\\DOCS\\IN.TMP", 5, 9, 12, "C:\\DOCS\\QZ5912.TMP"},
    {"A:IN.TMP", 5, 9, 12, "A:QZ5912.TMP"},
    {"no-such-dir/sub/in.tmp", 5, 9, 12, "no-such-dir/sub/QZ5912.TMP"},
    {"QLX99INT.TMP", 5, 9, 12, "QZ5912.TMP"},
    {"no-such-dir/", 0, 0, 0, "no-such-dir/QZ000.TMP"},
    {"QLX99INT.TMP", 59, 59, 99, "QZ595999.TMP"},
    {"x\\y/z:w", 1, 2, 3, "x\\y/z:QZ123.TMP"},
};

TEST_F(QueueTest, SpillNamesComeFromTheDirectoryAndTheClock) {
    for (const auto& c : name_cases) {
        g_clock_value.minute = c.minute;
        g_clock_value.second = c.second;
        g_clock_value.hundredths = c.hundredths;
        char name[kSpillNameSize];
        EXPECT_EQ(make_spill_name(c.source, name), 0) << c.source;
        EXPECT_STREQ(name, c.name);
    }
}

TEST_F(QueueTest, ATakenNameSendsTheNamingOnToTheNextHundredth) {
    write_file(dir.file("QZ5912.TMP"), "");
    write_file(dir.file("QZ5913.TMP"), "");
    char name[kSpillNameSize];
    // The result counts the names found taken on the way: hundredths 12 and 13 exist, so the third
    // try, 14, is used and the result is 2.
    EXPECT_EQ(make_spill_name(s.options.intermediate_path, name), 2);
    EXPECT_EQ(std::string(name), dir.file("QZ5914.TMP"));

    g_clock_value.hundredths = 99;  // the tries wrap round to 0
    write_file(dir.file("QZ5999.TMP"), "");
    // 99 is taken and the next hundredth is 0, not 100, so one name is passed over and the file is
    // QZ590.
    EXPECT_EQ(make_spill_name(s.options.intermediate_path, name), 1);
    EXPECT_EQ(std::string(name), dir.file("QZ590.TMP"));
}

TEST_F(QueueTest, AfterAHundredTakenNamesTheNameIsTheBarePrefix) {
    for (int h = 0; h < 100; ++h) write_file(dir.file("QZ59" + std::to_string(h) + ".TMP"), "");
    char name[kSpillNameSize];
    EXPECT_EQ(make_spill_name(s.options.intermediate_path, name), kSpillNameTries);
    // A directory that is too long empties the buffer, but here text is left in it, so a caller
    // has to go by the result.
    EXPECT_EQ(std::string(name), dir.file("QZ"));
}

TEST_F(QueueTest, ADirectoryThatLeavesNoRoomInTheNameIsRefused) {
    const std::string fits(52, 'd');  // with its separator 53: the name is 65 bytes
    char name[kSpillNameSize];
    // Two digits in each field give the longest name, 12 characters, and 53 + 12 = 65.
    g_clock_value = LocalTime{2024, 1, 1, 0, 59, 59, 99};
    EXPECT_EQ(make_spill_name((fits + "/in.tmp").c_str(), name), 0);
    EXPECT_EQ(std::strlen(name), 65u);
    EXPECT_EQ(std::string(name), fits + "/QZ595999.TMP");

    const std::string too_long(53, 'd');
    std::memset(name, 'x', sizeof name);
    EXPECT_EQ(make_spill_name((too_long + "/in.tmp").c_str(), name), -1);
    EXPECT_STREQ(name, "");
    EXPECT_EQ(make_spill_name((std::string(78, 'd') + "/").c_str(), name), -1);
}

// A long file name in a short directory is no obstacle: only the directory is kept.
TEST_F(QueueTest, ALongFileNameInAShortDirectoryStillSpills) {
    // The filler's length is worked out from the directory's, so that the whole path has 79
    // characters.
    set_intermediate_path(dir.path() + "/" + std::string(79 - dir.path().size() - 1, 'n'));
    int16_t id = create_queue(s, 2048);
    const std::string bytes = varied_bytes(2048);
    push_all(id, bytes);
    EXPECT_EQ(spill_files(), std::vector<std::string>{"QZ5912.TMP"});
    EXPECT_EQ(pop_all(id), reversed(bytes));
}

// ---- spill failures --------------------------------------------------------

TEST_F(QueueTest, ANameTakenAfterItsLookUpIsNeverOpenedAndTheNextTryIsUsed) {
    // A dangling link is what the look-up misses and an exclusive create refuses:
    // the state of a name taken between the two.
    const std::string victim = dir.file("victim");
    ASSERT_EQ(::symlink(victim.c_str(), dir.file("QZ5912.TMP").c_str()), 0);
    int16_t id = create_queue(s, 2048);
    const std::string bytes = varied_bytes(2048);
    push_all(id, bytes);
    EXPECT_FALSE(exists(victim)) << "nothing was written through the link";
    EXPECT_EQ(read_file(dir.file("QZ5913.TMP")).size(), 1024u);
    EXPECT_EQ(s.first_status, kOk);
    EXPECT_EQ(pop_all(id), reversed(bytes));
    EXPECT_FALSE(exists(dir.file("QZ5913.TMP")));
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"QZ5912.TMP"}) << "the link is left alone";
}

TEST_F(QueueTest, ACreationThatFailsMovesOnToTheNextName) {
    int16_t id = create_queue(s, 2048);
    // The first open is the creation of QZ5912.TMP, and its failure is handled like a taken name.
    fault_plan().fail_open_at = 1;
    const std::string bytes = varied_bytes(2048);
    push_all(id, bytes);
    EXPECT_EQ(spill_files(), std::vector<std::string>{"QZ5913.TMP"});
    EXPECT_EQ(pop_all(id), reversed(bytes));
}

// One planned fault and what must be left after it. The fail_ fields count calls from 1, and 0
// plans no fault of that kind.
struct SpillFaultCase {
    const char* what;
    int64_t fail_write_at, fail_open_at;
    WriteFault fault;
    size_t pushes;       // the last one is dropped
    size_t blocks_left;  // in the spill file after the failure
};
// The second spill comes 1024 pushes after the first, at 3072. Each spill opens the file, so open
// 1 creates it and open 2 is the one that reopens it for the second block.
constexpr SpillFaultCase spill_fault_cases[] = {
    {"first block write fails", 1, 0, WriteFault::kError, 2048, 0},
    {"first block writes nothing", 1, 0, WriteFault::kNothing, 2048, 0},
    {"second block write fails", 2, 0, WriteFault::kError, 3072, 1},
    {"second block cannot be reopened", 0, 2, WriteFault::kError, 3072, 1},
};

// The bytes already held are kept whole; only the byte that needed the room is
// lost, and kWriteFailed says so.
TEST_F(QueueTest, AFailedSpillRecordsStatus4AndLosesOnlyTheBytePushed) {
    for (const auto& c : spill_fault_cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a new state so that the status checked below is its own. The new
        // state then needs its queue table and its path set again.
        s = ConversionState{};
        s.queue_table = &queues;
        set_intermediate_path(dir.file("in.tmp"));
        fault_plan_reset();
        fault_plan().fail_write_at = c.fail_write_at;
        fault_plan().fail_open_at = c.fail_open_at;
        fault_plan().write_fault = c.fault;
        int16_t id = create_queue(s, 2048);
        const std::string bytes = varied_bytes(c.pushes);
        push_all(id, bytes);
        EXPECT_EQ(s.first_status, kWriteFailed);
        EXPECT_TRUE(s.abort_requested);
        EXPECT_EQ(queue(id).spilled_blocks, static_cast<int16_t>(c.blocks_left));
        // With no block written, the file just created is removed again. With one good block it
        // has to stay, since that block is still to be read back.
        EXPECT_EQ(spill_files().size(), c.blocks_left > 0 ? 1u : 0u) << "no half-made file";
        fault_plan_reset();
        EXPECT_EQ(pop_all(id), reversed(std::string_view(bytes).substr(0, c.pushes - 1)));
        EXPECT_TRUE(spill_files().empty());
        free_queue(s, id);
    }
}

TEST_F(QueueTest, AFailedReadBackRecordsStatus2AndKeepsWhatIsInMemory) {
    int16_t id = create_queue(s, 2048);
    const std::string bytes = varied_bytes(2048);
    push_all(id, bytes);
    fault_plan().fail_read_at = 1;
    // The popped byte was already in memory, so it is returned even though the read-back in the
    // same call fails.
    EXPECT_EQ(queue_pop(s, id), static_cast<uint8_t>(bytes[2047]));
    EXPECT_EQ(s.first_status, kReadError);
    EXPECT_TRUE(s.abort_requested);
    EXPECT_TRUE(spill_files().empty());
    // The 1024 bytes of the block, pushed 1024th to 2047th, are lost; the 1023 older ones never
    // left memory.
    EXPECT_EQ(pop_all(id), reversed(std::string_view(bytes).substr(0, 1023)));
}

TEST_F(QueueTest, ASpillFileThatVanishedIsAReadErrorNotGarbage) {
    int16_t id = create_queue(s, 2048);
    const std::string bytes = varied_bytes(2048);
    push_all(id, bytes);
    ASSERT_EQ(spill_files().size(), 1u);
    file_delete(dir.file(spill_files()[0]).c_str());
    EXPECT_EQ(queue_pop(s, id), static_cast<uint8_t>(bytes[2047]));
    EXPECT_EQ(s.first_status, kReadError);
    EXPECT_TRUE(spill_files().empty()) << "no spill file is made again or left";
    EXPECT_EQ(pop_all(id), reversed(std::string_view(bytes).substr(0, 1023)));
}

// The next spill must not make the file again: its first block would be a hole
// of zeros handed back as bytes, and a link put in its place would be followed.
TEST_F(QueueTest, ASpillFileThatVanishedBeforeTheNextSpillFailsIt) {
    int16_t id = create_queue(s, 2048);
    const std::string first = varied_bytes(2048);
    push_all(id, first);
    ASSERT_EQ(spill_files().size(), 1u);
    file_delete(dir.file(spill_files()[0]).c_str());
    const std::string second = varied_bytes(1024);
    push_all(id, second);  // the last of these needs the second spill
    EXPECT_EQ(s.first_status, kWriteFailed);
    EXPECT_TRUE(spill_files().empty()) << "nothing is created in the vanished file's place";
    // Memory held the 1023 oldest bytes of first and its last one. 1023 bytes of second filled it
    // to 2047 and the 1024th was dropped. The block that was on disk is missing from what comes
    // out.
    std::string expected = reversed(std::string_view(second).substr(0, 1023));
    expected += first[2047];
    expected += reversed(std::string_view(first).substr(0, 1023));
    EXPECT_EQ(pop_all(id), expected);
    EXPECT_TRUE(spill_files().empty());
}

TEST_F(QueueTest, AnIntermediateDirectoryTooLongForASpillNameFailsTheSpill) {
    // 60 + 1 + 10 characters make 71, over the 65 that a spill name may have.
    set_intermediate_path(std::string(60, 'd') + "/in.tmp");
    int16_t id = create_queue(s, 2048);
    const std::string bytes = varied_bytes(2048);
    push_all(id, bytes);
    EXPECT_EQ(s.first_status, kWriteFailed);
    EXPECT_EQ(queue(id).spilled_blocks, 0);
    EXPECT_EQ(pop_all(id), reversed(std::string_view(bytes).substr(0, 2047)));
}

}  // namespace
}  // namespace qt
