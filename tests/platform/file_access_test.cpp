/*
 * Exercises the platform layer for files, heap and clock by calling it for real and then checking
 * what is left behind. File tests work in a temporary directory, open through open_file, write
 * through the returned descriptor, close it, and compare the bytes on disk. The fault plan, the
 * heap budget and the clock are shared by the whole process. A test that changes one of them has
 * to put it back before it ends, or later tests would run under its settings.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "input/file_access.h"
#include "platform/platform.h"
#include "support/test_support.h"

namespace {

// Reads through the test support code instead of file_read, so a check does not lean on the
// functions under test. Building from the byte range keeps embedded zero bytes.
std::string contents(const std::string& path) {
    auto b = qt::read_file(path);
    return std::string(b.begin(), b.end());
}

// ASSERT_EQ needs a void function and returns from this helper alone, so after a failed write the
// calling test still carries on.
void put(int fd, const std::string& text) {
    ASSERT_EQ(file_write(fd, text.data(), text.size()), WriteResult::kWritten);
}

TEST(OpenKinds, CreateTruncateAppendUpdate) {
    qt::TempDir dir;
    std::string path = dir.file("f");

    // Kind 2 creates, and truncates an existing file.
    int fd = open_file(path.c_str(), kOpenCreate);
    ASSERT_GE(fd, 0);
    put(fd, "first");
    file_close(fd);
    fd = open_file(path.c_str(), kOpenCreate);
    file_close(fd);
    // Nothing was written through the second descriptor, so the open by itself must have emptied
    // the file.
    EXPECT_EQ(contents(path), "");

    // Kind 4 appends to what is there.
    qt::write_file(path, "abc");
    fd = open_file(path.c_str(), kOpenAppend);
    ASSERT_GE(fd, 0);
    // The seek tries to defeat the append: if the write honoured position 0, the file would end up
    // as "def".
    file_seek(fd, 0, Whence::kStart);
    put(fd, "def");
    file_close(fd);
    EXPECT_EQ(contents(path), "abcdef");

    // Kind 3 opens at the start without truncating.
    fd = open_file(path.c_str(), kOpenUpdate);
    ASSERT_GE(fd, 0);
    // One byte tells the modes apart: truncating would leave "X", and appending would leave
    // "abcdefX".
    put(fd, "X");
    file_close(fd);
    EXPECT_EQ(contents(path), "Xbcdef");

    // Kind 1 reads; any unknown kind opens as kind 1.
    for (int16_t kind : {int16_t{1}, int16_t{0}, int16_t{7}}) {
        fd = open_file(path.c_str(), kind);
        ASSERT_GE(fd, 0);
        char buf[8] = {};
        EXPECT_EQ(file_read(fd, buf, sizeof buf), 6);
        // Calls write directly, so the refusal has to come from the descriptor's own access mode
        // and not from file_write.
        EXPECT_NE(write(fd, "y", 1), 1) << "kind " << kind << " must be read-only";
        file_close(fd);
    }
}

TEST(OpenKinds, MissingFiles) {
    qt::TempDir dir;
    EXPECT_EQ(open_file(dir.file("none").c_str(), kOpenRead), -1);
    for (int16_t kind : {kOpenUpdate, kOpenAppend}) {
        std::string path = dir.file("made" + std::to_string(kind));
        int fd = open_file(path.c_str(), kind);
        ASSERT_GE(fd, 0);
        file_close(fd);
        EXPECT_TRUE(qt::exists(path));
        // file_size also gives 0 for a missing file, so the existence check before it is what
        // proves the file was created.
        EXPECT_EQ(file_size(path.c_str()), 0);
    }
    EXPECT_EQ(open_file(dir.file("no/such/dir").c_str(), kOpenCreate), -1);
    EXPECT_EQ(open_file(dir.file("no/such/dir").c_str(), kOpenAppend), -1);
}

// A file that another opener holds is refused, and never emptied on the way.
TEST(OpenKinds, LockConflictsRefuseWithoutTruncating) {
    qt::TempDir dir;
    std::string path = dir.file("held");
    qt::write_file(path, "precious");

    // Both openers live in one process, so the lock has to conflict between separate descriptors,
    // not just between processes.
    int reader = open_file(path.c_str(), kOpenRead);
    ASSERT_GE(reader, 0);
    int second_reader = open_file(path.c_str(), kOpenRead);
    EXPECT_GE(second_reader, 0) << "readers share";
    file_close(second_reader);
    // kOpenCreate is the critical kind here: truncating before the lock is won would empty the
    // file although the open returns -1.
    for (int16_t kind : {kOpenCreate, kOpenUpdate, kOpenAppend})
        EXPECT_EQ(open_file(path.c_str(), kind), -1) << "kind " << kind;
    EXPECT_EQ(contents(path), "precious");
    file_close(reader);

    int writer = open_file(path.c_str(), kOpenAppend);
    ASSERT_GE(writer, 0);
    for (int16_t kind : {kOpenRead, kOpenCreate, kOpenUpdate, kOpenAppend})
        EXPECT_EQ(open_file(path.c_str(), kind), -1) << "kind " << kind;
    file_close(writer);
    EXPECT_EQ(contents(path), "precious");
}

TEST(FileLookups, SizeAndExistenceFindRegularFilesOnly) {
    qt::TempDir dir;
    qt::write_file(dir.file("five"), "12345");
    qt::write_file(dir.file("empty"), "");
    EXPECT_EQ(file_size(dir.file("five").c_str()), 5);
    EXPECT_EQ(file_size(dir.file("empty").c_str()), 0);
    EXPECT_EQ(file_size(dir.file("missing").c_str()), 0);
    EXPECT_EQ(file_size(dir.path().c_str()), 0);
    // The result is 0 for a regular file and -1 otherwise, so it must not be tested as a boolean.
    EXPECT_EQ(file_exists(dir.file("empty").c_str()), 0);
    EXPECT_EQ(file_exists(dir.file("missing").c_str()), -1);
    EXPECT_EQ(file_exists(dir.path().c_str()), -1);
}

TEST(FileWrite, ShortWritesAreContinuedAndFailuresReported) {
    qt::TempDir dir;
    std::string path = dir.file("w");
    int fd = open_file(path.c_str(), kOpenCreate);
    ASSERT_GE(fd, 0);

    // Resetting restarts the count of calls, so fail_write_at = 1 means the next write.
    fault_plan_reset();
    fault_plan().fail_write_at = 1;
    fault_plan().write_fault = WriteFault::kShort;
    EXPECT_EQ(file_write(fd, "0123456789", 10), WriteResult::kWritten);
    EXPECT_GE(fault_plan().writes, 2) << "the rest followed in a second write";

    fault_plan_reset();
    fault_plan().fail_write_at = 1;
    fault_plan().write_fault = WriteFault::kNothing;
    EXPECT_EQ(file_write(fd, "x", 1), WriteResult::kWroteNothing);

    fault_plan_reset();
    fault_plan().fail_write_at = 1;
    fault_plan().write_fault = WriteFault::kError;
    EXPECT_EQ(file_write(fd, "x", 1), WriteResult::kFailed);
    fault_plan_reset();

    file_close(fd);
    // Neither "x" reached the file, and the short write neither lost nor repeated a digit.
    EXPECT_EQ(contents(path), "0123456789");
}

TEST(FileWrite, PositionedWritesLeaveThePositionWhereItWas) {
    qt::TempDir dir;
    std::string path = dir.file("w");
    int fd = open_file(path.c_str(), kOpenCreate);
    ASSERT_GE(fd, 0);
    put(fd, "abcdef");
    // Offset 1 replaces "bc", giving "aXYdef", while the descriptor's own position stays at 6.
    EXPECT_EQ(file_write_at(fd, "XY", 2, 1), WriteResult::kWritten);
    EXPECT_EQ(file_write_at(fd, "Z", 1, 8), WriteResult::kWritten);  // past the end: a hole
    put(fd, "g");                                                    // still at 6

    fault_plan_reset();
    fault_plan().fail_write_at = 1;
    fault_plan().write_fault = WriteFault::kShort;
    EXPECT_EQ(file_write_at(fd, "0123", 4, 10), WriteResult::kWritten);
    EXPECT_GE(fault_plan().writes, 2) << "the rest followed at its own offset";
    for (WriteFault f : {WriteFault::kNothing, WriteFault::kError}) {
        fault_plan_reset();
        fault_plan().fail_write_at = 1;
        fault_plan().write_fault = f;
        EXPECT_EQ(file_write_at(fd, "q", 1, 0),
                  f == WriteFault::kNothing ? WriteResult::kWroteNothing : WriteResult::kFailed);
    }
    fault_plan_reset();
    // No fault is planned here; the negative offset alone must make the call fail.
    EXPECT_EQ(file_write_at(fd, "q", 1, -1), WriteResult::kFailed);

    file_close(fd);
    // The explicit length 10 keeps the zero bytes in the literal. The "g" fills offset 6, offsets
    // 7 and 9 remain holes that read as zero, and "0123" starts at 10.
    EXPECT_EQ(contents(path), std::string("aXYdefg\0Z\0", 10) + "0123");
}

TEST(Heap, BudgetAndAccounting) {
    int64_t live = heap_live_bytes();
    // The budget limits the total of live bytes, so it is set relative to what is already
    // allocated. After 60 bytes, 41 more would make 101 and is refused, while 40 lands exactly on
    // 100 and is allowed.
    heap_set_budget(live + 100);
    void* a = heap_alloc(60);
    EXPECT_NE(a, nullptr);
    EXPECT_EQ(heap_alloc(41), nullptr) << "over the budget";
    void* b = heap_alloc(40);
    EXPECT_NE(b, nullptr);
    EXPECT_EQ(heap_live_bytes(), live + 100);
    heap_free(a);
    heap_free(b);
    heap_free(nullptr);
    EXPECT_EQ(heap_live_bytes(), live);
    heap_set_budget(kDefaultHeapBudget);

    fault_plan_reset();
    // Counted from the reset, the first allocation succeeds and the second fails, even though the
    // budget has room.
    fault_plan().fail_alloc_at = 2;
    void* first = heap_alloc(8);
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(heap_alloc(8), nullptr);
    heap_free(first);
    fault_plan_reset();
}

LocalTime fixed_clock() {
    return LocalTime{2026, 12, 31, 23, 5, 9, 12};
}

TEST(Clock, ReplaceableForTests) {
    clock_set(fixed_clock);
    EXPECT_EQ(clock_now().minute, 5);
    EXPECT_EQ(clock_now().hundredths, 12);
    // Null ends the replacement, so fixed_clock does not stay installed for later tests. The real
    // time is unknown here, hence bounds instead of exact values.
    clock_set(nullptr);
    LocalTime now = clock_now();
    EXPECT_GE(now.year, 2020);
    EXPECT_LT(now.hundredths, 100);
}

}  // namespace

namespace {

// Spill files are reopened by name between blocks; a link put in their place
// must not redirect a block elsewhere.
TEST(OpenKinds, UpdateNeverFollowsALink) {
    qt::TempDir dir;
    std::string target = dir.file("target"), link = dir.file("spill");
    qt::write_file(target, "keep");
    // The target is an ordinary file that would open by its own name, so the link is the sole
    // reason for refusal.
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    EXPECT_EQ(open_file(link.c_str(), kOpenUpdate), -1);
    EXPECT_EQ(contents(target), "keep");
}

}  // namespace

namespace {

// Only regular files are opened: a directory would fail at its first read, and
// a FIFO would block the open until some writer came.
TEST(OpenKinds, OnlyRegularFilesOpen) {
    qt::TempDir dir;
    std::string fifo = dir.file("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Nobody opens the FIFO's other end, so an open that waited would hang this test instead of
    // failing it.
    for (int16_t kind : {kOpenRead, kOpenCreate, kOpenUpdate, kOpenAppend}) {
        EXPECT_EQ(open_file(dir.path().c_str(), kind), -1) << "directory, kind " << kind;
        EXPECT_EQ(open_file(fifo.c_str(), kind), -1) << "fifo, kind " << kind;
    }
}

TEST(Heap, HugeRequestsAreRefused) {
    int64_t live = heap_live_bytes();
    // Adding live bytes to SIZE_MAX can wrap to a small number that fits the budget. SIZE_MAX / 2
    // + 1 is the first size that turns negative as a signed value of the same width.
    EXPECT_EQ(heap_alloc(SIZE_MAX), nullptr);
    EXPECT_EQ(heap_alloc(SIZE_MAX / 2 + 1), nullptr);
    EXPECT_EQ(heap_live_bytes(), live);
}

TEST(FileLookups, SameFile) {
    qt::TempDir dir;
    qt::write_file(dir.file("a"), "a");
    qt::write_file(dir.file("b"), "b");
    // The two spellings differ as strings, so comparing paths is not enough to recognise the same
    // file.
    EXPECT_TRUE(file_same(dir.file("a").c_str(), (dir.path() + "/./a").c_str()));
    EXPECT_FALSE(file_same(dir.file("a").c_str(), dir.file("b").c_str()));
    EXPECT_FALSE(file_same(dir.file("a").c_str(), dir.file("missing").c_str()));
}

}  // namespace
