// Whole conversions of the three core workloads, each beside its floor in
// the same run: the floor reads the same input in 8192-byte requests, sums
// its bytes and (for documents) writes as many 1024-byte blocks as the
// conversion's document has. "ratio" is the conversion's time over the
// floor's; "floor_bytes_per_second" is the floor's own throughput.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "floor.h"
#include "inputs.h"
#include "qlx26t.h"

namespace {

int16_t go_on(int16_t) {
    return 0;
}

struct Workload {
    std::string input;
    bool writes_blocks;  // the floor of a document writes its blocks
};

Workload page_filling_text() {
    return {bench::text_input(bench::kPageFillingTextBytes), true};
}
Workload dense_tokens() {
    return {bench::dense_token_input(256 << 10), true};
}
Workload token_content() {
    return {bench::token_content_input(16 << 20), false};
}

// A new file each time: writing over one with O_TRUNC would have the file
// system write the whole of it back at its close, slowing whatever runs next.
void write_file(const std::string& path, const std::string& bytes) {
    unlink(path.c_str());
    FILE* f = fopen(path.c_str(), "wb");
    if (f == nullptr) return;
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

long file_blocks(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size / 1024) : 0;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void run_core(benchmark::State& state, Workload (*make)()) {
    const Workload w = make();
    char pattern[] = "/tmp/qlx26t-core-XXXXXX";
    const std::string dir = mkdtemp(pattern);
    const std::string in = dir + "/in.tmp", out = dir + "/out.wpc", floor_out = dir + "/floor.wpc";

    // One conversion first: its status must be a success, and its document
    // gives the floor's block count.
    write_file(in, w.input);
    if (int16_t status = QLXT(in.c_str(), out.c_str(), "", "", go_on); status != 0) {
        state.SkipWithError(("conversion gave status " + std::to_string(status)).c_str());
        return;
    }
    const long blocks = w.writes_blocks ? file_blocks(out) : 0;

    // Each turn times one conversion and one floor from the same start: the
    // input just written, and no document yet, since replacing one would
    // add the file system's cost of freeing its blocks (over a millisecond
    // for (a) here) to whichever of the two met it. Taken in turns, both see
    // the same load.
    double converted_seconds = 0, floor_seconds = 0;
    for (auto _ : state) {
        write_file(in, w.input);  // the filter deletes its input
        unlink(out.c_str());
        auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(QLXT(in.c_str(), out.c_str(), "", "", go_on));
        double elapsed = seconds_since(start);
        converted_seconds += elapsed;
        state.SetIterationTime(elapsed);

        write_file(in, w.input);
        unlink(floor_out.c_str());
        start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(floor_read_sum_write(in.c_str(), floor_out.c_str(), blocks));
        floor_seconds += seconds_since(start);
    }
    floor_seconds /= static_cast<double>(state.iterations());

    const double bytes = static_cast<double>(w.input.size());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * w.input.size()));
    state.counters["floor_bytes_per_second"] = bytes / floor_seconds;
    state.counters["ratio"] =
        converted_seconds / static_cast<double>(state.iterations()) / floor_seconds;
    state.counters["blocks"] = static_cast<double>(file_blocks(out));
    unlink(in.c_str());
    unlink(out.c_str());
    unlink(floor_out.c_str());
    rmdir(dir.c_str());
}

void BM_PageFillingText(benchmark::State& state) {
    run_core(state, page_filling_text);
}
void BM_DenseTokens(benchmark::State& state) {
    run_core(state, dense_tokens);
}
void BM_TokenContent(benchmark::State& state) {
    run_core(state, token_content);
}
BENCHMARK(BM_PageFillingText)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DenseTokens)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TokenContent)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
