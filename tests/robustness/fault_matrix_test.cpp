// Every platform call of a representative conversion made to fail, one at a
// time, in every way it can fail. The conversion is small enough (about 12 KB
// of input, some thirty writes) that every index K is run for every kind of
// call: no sampling.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/platform.h"
#include "qlx26t.h"
#include "robustness/robustness_fixture.h"

namespace {

using qt::Bytes;
using qt::Outcome;
using qt::Scene;

constexpr size_t kHeaderAreaBytes = 1024;
constexpr size_t kHeaderWriteBytes[] = {256, 256, 512};  // the three writes that start a document
constexpr int kHeaderWrites = 3;
constexpr int kTableWrites = 2;  // the final page index and block map

std::string at(const char* kind, int64_t k) {
    return std::string(kind) + " #" + std::to_string(k);
}

// The first n bytes of a document whose set-up stopped there: the zero header
// area, then the placeholders of the page index and block map.
Bytes placeholders(size_t n) {
    Bytes b(kHeaderAreaBytes, 0xFF);
    std::fill(b.begin(), b.begin() + 256, 0x00);
    b.resize(std::min(n, kHeaderAreaBytes));
    return b;
}

bool starts_with(const std::string& text, const std::string& head) {
    return text.compare(0, head.size(), head) == 0;
}

class FaultMatrix : public ::testing::Test {
  protected:
    FaultMatrix() : scene(qt::representative_input()) {}

    void SetUp() override {
        baseline = scene.run();
        ASSERT_EQ(baseline.run.status, QLXT_OK);
        ASSERT_EQ(qt::document_problems(baseline.run.document), "");
        ASSERT_EQ(baseline.list, scene.old_list + qt::section_header(scene) + "<ZZZ>\r\n<QQ9>\r\n")
            << "the representative conversion reports its two unlisted tokens";
        ASSERT_GT(baseline.run.document.size(), 8 * 1024u) << "several pages and blocks";
    }
    void TearDown() override {
        fault_plan_reset();
        heap_set_budget(kDefaultHeapBudget);
    }

    Outcome run_with(int64_t FaultPlan::*fail_at, int64_t k,
                     WriteFault kind = WriteFault::kError) const {
        FaultPlan plan;
        plan.*fail_at = k;
        plan.write_fault = kind;
        return scene.run(plan);
    }

    // A status returned at once: progress never completed, the intermediate
    // file kept, the list as before.
    void expect_returned_at_once(const Outcome& o, int16_t status, const std::string& where) {
        EXPECT_EQ(o.run.status, status) << where;
        EXPECT_TRUE(o.run.input_left) << where << ": the intermediate file was deleted";
        qt::expect_unfinished_progress(o, where);
        qt::expect_nothing_left(scene, o, where);
    }

    // The normal finish ran: 51 reports, the intermediate file deleted.
    void expect_finished(const Outcome& o, int16_t status, const std::string& where) {
        EXPECT_EQ(o.run.status, status) << where;
        EXPECT_FALSE(o.run.input_left) << where << ": the intermediate file outlived the finish";
        EXPECT_EQ(o.run.reports, qt::every_report()) << where;
        EXPECT_TRUE(o.run.document_left) << where;
        qt::expect_nothing_left(scene, o, where);
    }

    // The list holds the old content and then part of what the fault-free run
    // appended: a conversion that stops early reports fewer tokens, never others.
    void expect_list_prefix(const Outcome& o, const std::string& where) {
        EXPECT_TRUE(starts_with(baseline.list, o.list))
            << where << ": the list is not a prefix of the fault-free list";
    }

    void expect_same_as_baseline(const Outcome& o, const std::string& where) {
        expect_finished(o, QLXT_OK, where);
        EXPECT_EQ(o.run.document, baseline.run.document) << where;
        EXPECT_EQ(o.list, baseline.list) << where;
    }

    Scene scene;
    Outcome baseline;
};

// The reader's file buffer is the first allocation and falls back to a smaller
// size; every later allocation is part of the set-up, so its failure is 8 at
// once. Nothing is allocated once the first byte has been converted.
TEST_F(FaultMatrix, EveryAllocationFails) {
    ASSERT_GE(baseline.calls.allocs, 3);
    for (int64_t k = 1; k <= baseline.calls.allocs; ++k) {
        Outcome o = run_with(&FaultPlan::fail_alloc_at, k);
        std::string where = at("allocation", k);
        if (k == 1) {
            expect_same_as_baseline(o, where);
            continue;
        }
        expect_returned_at_once(o, QLXT_OUT_OF_MEMORY, where);
        ASSERT_TRUE(o.run.document_left) << where << ": the empty document stays";
        EXPECT_LE(o.run.document.size(), kHeaderAreaBytes) << where;
        EXPECT_EQ(o.run.document, placeholders(o.run.document.size())) << where;
        EXPECT_EQ(o.list, scene.old_list) << where;
    }
}

// Below some budget the set-up cannot have its buffers and gives kOutOfMemory with
// nothing held; from that budget on the conversion is exactly the usual one.
TEST_F(FaultMatrix, HeapBudgetFromNothingToEnough) {
    int64_t enough = -1;
    for (int64_t budget = 0; budget <= 20 * 1024; budget += 256) {
        heap_set_budget(budget);
        Outcome o = scene.run();
        heap_set_budget(kDefaultHeapBudget);
        std::string where = "budget " + std::to_string(budget);
        if (o.run.status == QLXT_OUT_OF_MEMORY) {
            EXPECT_EQ(enough, -1) << where << ": fails although a smaller budget was enough";
            EXPECT_TRUE(o.run.input_left) << where;
            qt::expect_nothing_left(scene, o, where);
            continue;
        }
        if (enough == -1) enough = budget;
        expect_same_as_baseline(o, where);
    }
    EXPECT_GT(enough, 0) << "no budget was enough, or nothing was ever too little";
}

// The three opens come in the order list, document, intermediate file.
TEST_F(FaultMatrix, EveryOpenFailsWithTheListPresent) {
    ASSERT_EQ(baseline.calls.opens, 3);
    const int16_t expected[] = {QLXT_CANNOT_OPEN_EXCEPTION_LIST, QLXT_CANNOT_CREATE_OUTPUT,
                                QLXT_CANNOT_OPEN_INPUT};
    for (int64_t k = 1; k <= baseline.calls.opens; ++k) {
        Outcome o = run_with(&FaultPlan::fail_open_at, k);
        std::string where = at("open", k);
        expect_returned_at_once(o, expected[k - 1], where);
        EXPECT_FALSE(o.run.document_left) << where;
        EXPECT_EQ(o.list, scene.old_list) << where << ": a list that failed to open was changed";
        // Progress starts after the list is open and before the document is created.
        EXPECT_EQ(o.run.reports.size(), k == 1 ? 0u : 1u) << where;
    }
}

// Without a list the filter first tries the existing file, then creates it; a
// failure of either is 6, and a list that could not be opened is not created.
TEST_F(FaultMatrix, EveryOpenFailsWithoutAList) {
    scene.list_exists = false;
    Outcome fresh = scene.run();
    ASSERT_EQ(fresh.run.status, QLXT_OK);
    ASSERT_EQ(fresh.list, qt::section_header(scene) + "<ZZZ>\r\n<QQ9>\r\n");
    ASSERT_EQ(fresh.calls.opens, 4);
    const int16_t expected[] = {QLXT_CANNOT_OPEN_EXCEPTION_LIST, QLXT_CANNOT_OPEN_EXCEPTION_LIST,
                                QLXT_CANNOT_CREATE_OUTPUT, QLXT_CANNOT_OPEN_INPUT};
    for (int64_t k = 1; k <= fresh.calls.opens; ++k) {
        Outcome o = run_with(&FaultPlan::fail_open_at, k);
        std::string where = at("open", k);
        expect_returned_at_once(o, expected[k - 1], where);
        EXPECT_FALSE(o.run.document_left) << where;
        EXPECT_EQ(o.list_left, k > 2) << where;
        EXPECT_EQ(o.list, "") << where;
    }
}

// The first read is the reader's set-up (2 at once, the empty document
// stays); any later one ends the input, and the finish completes a document
// the checker accepts.
TEST_F(FaultMatrix, EveryReadFails) {
    ASSERT_GE(baseline.calls.reads, 3) << "the input is larger than the reader's buffer";
    for (int64_t k = 1; k <= baseline.calls.reads; ++k) {
        Outcome o = run_with(&FaultPlan::fail_read_at, k);
        std::string where = at("read", k);
        if (k == 1) {
            expect_returned_at_once(o, QLXT_READ_ERROR, where);
            ASSERT_TRUE(o.run.document_left) << where;
            EXPECT_TRUE(o.run.document.empty()) << where;
            EXPECT_EQ(o.list, scene.old_list) << where;
            continue;
        }
        expect_finished(o, QLXT_READ_ERROR, where);
        EXPECT_EQ(qt::document_problems(o.run.document), "") << where;
        expect_list_prefix(o, where);
    }
}

// The writes of a conversion, by what they write.
enum class WriteTarget { kHeader, kBlock, kList, kTable };

const char* target_name(WriteTarget t) {
    switch (t) {
        case WriteTarget::kHeader:
            return "header write";
        case WriteTarget::kBlock:
            return "block write";
        case WriteTarget::kList:
            return "list write";
        case WriteTarget::kTable:
            return "table write";
    }
    return "";
}

class WriteFaults : public FaultMatrix {
  protected:
    // Write k's target. The first three and the last two are fixed by the
    // document's layout; in between, a write that fails with an error is
    // told apart by its status: 7 only from the list.
    WriteTarget target_of(int64_t k, const Outcome& failed) const {
        if (k <= kHeaderWrites) return WriteTarget::kHeader;
        if (k > baseline.calls.writes - kTableWrites) return WriteTarget::kTable;
        return failed.run.status == QLXT_EXCEPTION_LIST_WRITE_FAILED ? WriteTarget::kList
                                                                     : WriteTarget::kBlock;
    }

    void expect_error_outcome(const Outcome& o, WriteTarget target, int64_t k) {
        std::string where = std::string(target_name(target)) + at("", k) + " fails";
        switch (target) {
            case WriteTarget::kHeader:
                expect_returned_at_once(o, QLXT_WRITE_FAILED, where);
                EXPECT_EQ(o.run.document, placeholders(header_bytes_before(k)))
                    << where << ": the document stays as written so far";
                EXPECT_EQ(o.list, scene.old_list) << where;
                break;
            case WriteTarget::kList:
                expect_returned_at_once(o, QLXT_EXCEPTION_LIST_WRITE_FAILED, where);
                EXPECT_TRUE(o.run.document_left) << where;
                expect_list_prefix(o, where);
                break;
            case WriteTarget::kBlock:
                expect_finished(o, QLXT_WRITE_FAILED, where);
                expect_list_prefix(o, where);
                break;
            case WriteTarget::kTable:
                expect_finished(o, QLXT_WRITE_FAILED, where);
                EXPECT_EQ(o.list, baseline.list) << where;
                break;
        }
    }

    void expect_nothing_written_outcome(const Outcome& o, WriteTarget target, int64_t k) {
        std::string where = std::string(target_name(target)) + at("", k) + " writes nothing";
        switch (target) {
            case WriteTarget::kHeader:
                // A full disk like any other, returned at once: taken for
                // success, it would leave the later placeholders at the wrong
                // offsets and the host a corrupt document.
                EXPECT_EQ(o.run.status, QLXT_WROTE_NOTHING) << where;
                EXPECT_TRUE(o.run.input_left) << where;
                qt::expect_unfinished_progress(o, where);
                qt::expect_nothing_left(scene, o, where);
                EXPECT_EQ(o.run.document, placeholders(header_bytes_before(k))) << where;
                break;
            case WriteTarget::kList:
                // Recorded as 4; the token is still consumed and the run winds down.
                expect_finished(o, QLXT_WRITE_FAILED, where);
                break;
            case WriteTarget::kBlock:
            case WriteTarget::kTable:
                expect_finished(o, QLXT_WROTE_NOTHING, where);
                EXPECT_TRUE(starts_with(baseline.list, o.list)) << where;
                break;
        }
    }

    static size_t header_bytes_before(int64_t k) {
        size_t n = 0;
        for (int64_t i = 1; i < k; ++i) n += kHeaderWriteBytes[i - 1];
        return n;
    }
};

TEST_F(WriteFaults, EveryWriteFailsInEveryWay) {
    const int64_t writes = baseline.calls.writes;
    const int64_t text_blocks =
        static_cast<int64_t>(baseline.run.document.size() / kHeaderAreaBytes) - 1;
    const int64_t list_writes = 6 + 2 * qt::kRepresentativeReports;  // header pieces, entries
    ASSERT_EQ(writes, kHeaderWrites + text_blocks + kTableWrites + list_writes)
        << "each block is written once, the list in whole pieces";

    int64_t seen_list = 0;
    for (int64_t k = 1; k <= writes; ++k) {
        Outcome failed = run_with(&FaultPlan::fail_write_at, k, WriteFault::kError);
        WriteTarget target = target_of(k, failed);
        seen_list += target == WriteTarget::kList ? 1 : 0;
        expect_error_outcome(failed, target, k);

        expect_nothing_written_outcome(run_with(&FaultPlan::fail_write_at, k, WriteFault::kNothing),
                                       target, k);

        // A short write is continued: it must change nothing at all.
        expect_same_as_baseline(run_with(&FaultPlan::fail_write_at, k, WriteFault::kShort),
                                at("short write", k));
    }
    EXPECT_EQ(seen_list, list_writes) << "every list write fails with 7";
}

// A fatal status recorded during the run wins over a pending warning: a host
// must not keep a broken document believing it merely had stray bytes.
TEST_F(WriteFaults, FatalStatusWinsOverAPendingWarning) {
    scene.input = "\r" + scene.input;  // a stray byte first: warning 12 is pending
    Outcome warned = scene.run();
    ASSERT_EQ(warned.run.status, QLXT_STRAY_BYTE);
    const int64_t writes = warned.calls.writes;
    for (int64_t k = kHeaderWrites + 1; k <= writes; ++k) {
        std::string where = at("write", k);
        Outcome failed = run_with(&FaultPlan::fail_write_at, k, WriteFault::kError);
        EXPECT_TRUE(failed.run.status == QLXT_WRITE_FAILED ||
                    failed.run.status == QLXT_EXCEPTION_LIST_WRITE_FAILED)
            << where << ": status " << failed.run.status;
        Outcome nothing = run_with(&FaultPlan::fail_write_at, k, WriteFault::kNothing);
        EXPECT_TRUE(nothing.run.status == QLXT_WROTE_NOTHING ||
                    nothing.run.status == QLXT_WRITE_FAILED)
            << where << ": status " << nothing.run.status;
        Outcome shortened = run_with(&FaultPlan::fail_write_at, k, WriteFault::kShort);
        EXPECT_EQ(shortened.run.status, QLXT_STRAY_BYTE) << where;
        EXPECT_EQ(shortened.run.document, warned.run.document) << where;
        qt::expect_nothing_left(scene, failed, where);
        qt::expect_nothing_left(scene, nothing, where);
    }
}

}  // namespace
