#include <gtest/gtest.h>

#include <vector>

#include "entry/progress.h"
#include "state/conversion_state.h"

namespace {

std::vector<int16_t> g_reports;
int16_t g_cancel_at = -100;  // the percentage at which the host cancels

int16_t record_report(int16_t percent) {
    g_reports.push_back(percent);
    return percent == g_cancel_at ? -1 : 0;
}

struct ProgressRun {
    std::vector<int16_t> reports;
    std::vector<int64_t> report_after_tick;  // tick number at which each tick report came
    int16_t abort_requested;
};

// Starts progress for a file of `size` bytes, ticks `ticks` times, finishes.
ProgressRun run(int64_t size, int64_t ticks, int16_t cancel_at = -100) {
    g_reports.clear();
    g_cancel_at = cancel_at;
    ConversionState s;
    s.progress.callback = record_report;
    progress_start(s, size);
    ProgressRun r;
    for (int64_t i = 1; i <= ticks; ++i) {
        size_t before = g_reports.size();
        progress_tick(s, 1);
        if (g_reports.size() != before) r.report_after_tick.push_back(i);
    }
    progress_finish(s);
    r.reports = g_reports;
    r.abort_requested = s.abort_requested;
    return r;
}

std::vector<int16_t> all_steps() {
    std::vector<int16_t> v;
    for (int16_t p = 0; p <= 100; p += 2) v.push_back(p);
    return v;
}

TEST(Progress, EveryConversionReportsTheFiftyOneSteps) {
    struct Case {
        int64_t size, ticks;
    } cases[] = {{1, 1},
                 {1, 30},
                 {50, 50},
                 {500, 500},
                 {0, 0},
                 {0, 100},
                 {8192, 8300},
                 // far beyond 32-bit sums: 51 * size overflows 32 bits
                 {int64_t{1} << 40, 1000}};
    for (auto c : cases) {
        ProgressRun r = run(c.size, c.ticks);
        EXPECT_EQ(r.reports, all_steps()) << c.size << " bytes, " << c.ticks << " ticks";
        EXPECT_FALSE(r.abort_requested);
    }
}

TEST(Progress, StepsFallOnTheBytesTheyAreDueAt) {
    // 500 bytes: 2 on the first byte, 4 on the 10th, 6 on the 20th ... 98 on the 480th.
    ProgressRun r = run(500, 500);
    ASSERT_EQ(r.report_after_tick.size(), 49u);
    EXPECT_EQ(r.report_after_tick[0], 1);
    for (size_t k = 1; k < 49; ++k) EXPECT_EQ(r.report_after_tick[k], int64_t(10 * k)) << k;

    // 50 bytes: one step per byte, 98 on the 49th.
    r = run(50, 50);
    ASSERT_EQ(r.report_after_tick.size(), 49u);
    EXPECT_EQ(r.report_after_tick.back(), 49);

    // One byte, or size 0: every tick is a step.
    r = run(1, 60);
    ASSERT_EQ(r.report_after_tick.size(), 49u);
    EXPECT_EQ(r.report_after_tick.back(), 49);
    r = run(0, 60);
    EXPECT_EQ(r.report_after_tick.back(), 49);
}

TEST(Progress, CancelSticksAndReportsGoOn) {
    ProgressRun at_start = run(500, 500, 0);
    EXPECT_EQ(at_start.reports, all_steps());
    EXPECT_TRUE(at_start.abort_requested);

    ProgressRun midway = run(500, 500, 40);  // -1 once, 0 afterwards
    EXPECT_EQ(midway.reports, all_steps());
    EXPECT_TRUE(midway.abort_requested);

    ProgressRun at_end = run(500, 500, 100);
    EXPECT_TRUE(at_end.abort_requested);
}

}  // namespace
