#include "entry/progress.h"

#include "state/conversion_state.h"
#include "state/status.h"

namespace {

constexpr int16_t kSteps = 50;  // of two per cent each
constexpr int16_t kLastTickPercent = 98;

void report(ConversionState& s) {
    if (s.progress.callback != nullptr && s.progress.callback(s.progress.percent) == -1)
        record_cancel(s);
}

// Below the next step no tick reports, so that many bytes can be counted in
// one call as well as one by one. Without quiet bytes the reader takes no
// stretch and calls the tick for every byte.
void tick_input(ConversionState& s, int32_t bytes) {
    progress_tick(s, bytes);
    int64_t quiet = s.progress.next - s.progress.count - 1;
    // Bounded so that the bytes the reader has yet to tell fit the tick's count.
    constexpr int64_t kMostQuiet = int64_t{1} << 30;
    if (quiet > kMostQuiet) quiet = kMostQuiet;
    s.reader.quiet = quiet > 0 && !s.bytes_alone ? quiet : 0;
}

}  // namespace

void progress_start(ConversionState& s, int64_t size) {
    s.progress.size = size;
    s.progress.count = 0;
    s.progress.sum = 0;
    s.progress.next = 0;
    s.progress.percent = 0;
    s.reader.tick = tick_input;
    report(s);
}

// Once per input byte: the common case is one add and one compare.
void progress_tick(ConversionState& s, int32_t n) {
    s.progress.count += n;
    if (s.progress.count < s.progress.next) return;
    s.progress.sum += s.progress.size;
    s.progress.next = s.progress.sum / kSteps;
    if (s.progress.percent >= kLastTickPercent) {
        // The rest comes from progress_finish; after 98 the ticks only wait.
        s.progress.count = 0;
        return;
    }
    s.progress.percent = static_cast<int16_t>(s.progress.percent + 2);
    report(s);
}

void progress_finish(ConversionState& s) {
    while (s.progress.percent < 100) {
        s.progress.percent = static_cast<int16_t>(s.progress.percent + 2);
        report(s);
    }
}
