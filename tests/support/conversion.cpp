/*
 * Runs one conversion through QLXT and measures what it leaves; the callback has no context
 * argument, so convert lends it the report list through a global, and calls cannot nest.
 */
#include "support/conversion.h"

#include "platform/platform.h"
#include "qlx26t.h"

namespace qt {

namespace {

std::vector<int16_t>* g_reports = nullptr;
int g_cancel_at = -1;

int16_t collect(int16_t percent) {
    g_reports->push_back(percent);
    // The report just stored has index size() - 1, so 0 cancels at the first report and -1 matches
    // none.
    return static_cast<int>(g_reports->size()) - 1 == g_cancel_at ? -1 : 0;
}

}  // namespace

std::string input_path(const TempDir& dir) {
    return dir.file("in.tmp");
}
std::string output_path(const TempDir& dir) {
    return dir.file("out.wpc");
}

ConversionRun convert(const TempDir& dir, std::string_view input, const ConversionCall& call) {
    ConversionRun run;
    if (call.write_input) write_file(input_path(dir), input);
    // Both baselines are taken after the input is written, so only what follows counts as a leak.
    int descriptors = open_descriptor_count();
    int64_t heap = heap_live_bytes();
    g_reports = &run.reports;
    g_cancel_at = call.cancel_at_report;
    run.status = QLXT(input_path(dir).c_str(), output_path(dir).c_str(), call.version.c_str(),
                      call.extra_option.c_str(), collect);
    g_reports = nullptr;
    run.descriptors_leaked = open_descriptor_count() - descriptors;
    run.heap_bytes_leaked = heap_live_bytes() - heap;
    run.input_left = exists(input_path(dir));
    run.document_left = exists(output_path(dir));
    if (run.document_left) run.document = read_file(output_path(dir));
    return run;
}

}  // namespace qt
