#include "entry/progress.h"

#include "state/conversion_state.h"
#include "state/status.h"

namespace {

constexpr int16_t kSteps = 50;  // of two per cent each
constexpr int16_t kLastTickPercent = 98;

void report(ConversionState& s) {
    if (s.progress_callback != nullptr && s.progress_callback(s.progress_percent) == -1)
        record_cancel(s);
}

void tick_one(ConversionState& s) {
    progress_tick(s, 1);
}

}  // namespace

void progress_start(ConversionState& s, int64_t size) {
    s.progress_size = size;
    s.progress_count = 0;
    s.progress_sum = 0;
    s.progress_next = 0;
    s.progress_percent = 0;
    s.input_tick = tick_one;
    report(s);
}

// Once per input byte: the common case is one add and one compare.
void progress_tick(ConversionState& s, int16_t n) {
    s.progress_count += n;
    if (s.progress_count < s.progress_next) return;
    s.progress_sum += s.progress_size;
    s.progress_next = s.progress_sum / kSteps;
    if (s.progress_percent >= kLastTickPercent) {
        // The rest comes from progress_finish; after 98 the ticks only wait.
        s.progress_count = 0;
        return;
    }
    s.progress_percent = static_cast<int16_t>(s.progress_percent + 2);
    report(s);
}

void progress_finish(ConversionState& s) {
    while (s.progress_percent < 100) {
        s.progress_percent = static_cast<int16_t>(s.progress_percent + 2);
        report(s);
    }
}
