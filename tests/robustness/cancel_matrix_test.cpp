// The host cancels at each of the 51 reports of a conversion.
#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"
#include "qlx26t.h"
#include "robustness/robustness_fixture.h"

namespace {

using qt::Outcome;
using qt::Scene;

std::string at_report(int i) {
    return "cancel at report " + std::to_string(i);
}

// A cancelled conversion still runs its finish: every report up to 100, the
// intermediate file deleted, and then no document. Tokens reported before the
// cancel stay in the list.
void expect_cancelled(const Scene& scene, const Outcome& o, const std::string& full_list,
                      const std::string& where) {
    EXPECT_EQ(o.run.status, QLXT_CANCELLED) << where;
    EXPECT_FALSE(o.run.document_left) << where;
    EXPECT_FALSE(o.run.input_left) << where;
    EXPECT_EQ(o.run.reports, qt::every_report()) << where;
    EXPECT_EQ(full_list.compare(0, o.list.size(), o.list), 0) << where << ": list not a prefix";
    qt::expect_nothing_left(scene, o, where);
}

std::string page_index_filler() {
    std::string in;
    for (int page = 0; page < 130; ++page) in += "x" + qt::tok("SNP");
    return in;
}

// Clean, with warning 12 pending, and with warning 11 (the page index
// filled): a cancel without a fatal status is 13 in each, and the document is
// gone even when a warning was pending, since the host asked for none.
TEST(CancelMatrix, CancelAtEveryReportGives13AndNoDocument) {
    struct Case {
        const char* name;
        std::string input;
        int16_t uncancelled;
    } cases[] = {
        {"clean", qt::representative_input(), QLXT_OK},
        {"stray byte", "\x01" + qt::representative_input(), QLXT_STRAY_BYTE},
        {"page index full", page_index_filler(), QLXT_PAGE_INDEX_FULL},
    };
    for (const Case& c : cases) {
        Scene scene(c.input);
        Outcome plain = scene.run();
        ASSERT_EQ(plain.run.status, c.uncancelled) << c.name;
        ASSERT_EQ(plain.run.reports.size(), size_t{qt::kReportCount}) << c.name;
        for (int i = 0; i < qt::kReportCount; ++i) {
            std::string where = std::string(c.name) + ", " + at_report(i);
            expect_cancelled(scene, scene.run({}, i), plain.list, where);
        }
    }
}

// The later the cancel, the more of the input is converted: the number of
// platform reads and list entries never shrinks as the cancel moves on.
TEST(CancelMatrix, LaterCancelsConvertMore) {
    Scene scene(qt::representative_input());
    size_t last_list = 0;
    int64_t last_reads = 0;
    for (int i = 0; i < qt::kReportCount; ++i) {
        Outcome o = scene.run({}, i);
        EXPECT_GE(o.list.size(), last_list) << at_report(i);
        EXPECT_GE(o.calls.reads, last_reads) << at_report(i);
        last_list = o.list.size();
        last_reads = o.calls.reads;
    }
    Outcome first = scene.run({}, 0);
    EXPECT_EQ(first.list, scene.old_list) << "a cancel at 0 per cent converts no token";
}

// A fatal status recorded before or after the cancel is the result, and the
// document stays; a cancel that stops the run before the failing write
// happens is a plain 13.
TEST(CancelMatrix, RecordedFatalStatusWinsOverTheCancel) {
    Scene scene(qt::representative_input());
    Outcome plain = scene.run();
    ASSERT_EQ(plain.run.status, QLXT_OK);
    // A block write in the middle of the conversion (one whose error is 4, not
    // the list's 7), and the last block write, which the finish makes.
    const int64_t writes = plain.calls.writes;
    int64_t middle = writes / 2;
    for (;; ++middle) {
        ASSERT_LT(middle, writes - 2);
        FaultPlan probe;
        probe.fail_write_at = middle;
        if (scene.run(probe).run.status == QLXT_WRITE_FAILED) break;
    }
    for (int64_t k : {middle, writes - 2}) {
        int fatal = 0, cancelled = 0;
        for (int i = 0; i < qt::kReportCount; ++i) {
            FaultPlan plan;
            plan.fail_write_at = k;
            plan.write_fault = WriteFault::kNothing;
            Outcome o = scene.run(plan, i);
            std::string where = "write " + std::to_string(k) + ", " + at_report(i);
            if (o.calls.writes >= k) {
                ++fatal;
                EXPECT_EQ(o.run.status, QLXT_WROTE_NOTHING) << where;
                EXPECT_TRUE(o.run.document_left) << where << ": a failed document is kept";
                EXPECT_FALSE(o.run.input_left) << where;
                EXPECT_EQ(o.run.reports, qt::every_report()) << where;
                qt::expect_nothing_left(scene, o, where);
            } else {
                ++cancelled;
                expect_cancelled(scene, o, plain.list, where);
            }
        }
        EXPECT_GT(fatal, 0) << "write " << k;
        EXPECT_GT(cancelled, 0) << "write " << k;
    }
}

}  // namespace
