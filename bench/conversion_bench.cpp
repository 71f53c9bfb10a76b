// Throughput of whole conversions and of the per-byte reader path.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "entry/progress.h"
#include "input/reader.h"
#include "inputs.h"
#include "platform/platform.h"
#include "qlx26t.h"
#include "state/conversion_state.h"

namespace {

// The callback handed to QLXT; it answers 0 whatever it is given.
int16_t go_on(int16_t) {
    return 0;
}

// A temporary directory for one benchmark run. The destructor's rmdir removes only an empty
// directory, so whoever puts files in it must unlink them before it goes out of scope.
struct Scratch {
    std::string dir;
    Scratch() {
        // mkdtemp writes the name it chose over the X's, so this has to be a writable array.
        char pattern[] = "/tmp/qlx26t-bench-XXXXXX";
        dir = mkdtemp(pattern);
    }
    ~Scratch() { rmdir(dir.c_str()); }
};

void write_input(const std::string& path, const std::string& bytes) {
    int fd = file_open(path.c_str(), OpenMode::kCreateTruncate, Share::kNone);
    file_write(fd, bytes.data(), bytes.size());
    file_close(fd);
}

// Shared by the two conversion benchmarks, which differ only in their input. Writing the input is
// kept out of the measured time; the rate counts input bytes.
void convert(benchmark::State& state, const std::string& input) {
    Scratch scratch;
    std::string in = scratch.dir + "/in.tmp", out = scratch.dir + "/out.wpc";
    for (auto _ : state) {
        state.PauseTiming();
        write_input(in, input);  // the filter deletes it
        state.ResumeTiming();
        int16_t status = QLXT(in.c_str(), out.c_str(), "", "", go_on);
        benchmark::DoNotOptimize(status);
    }
    unlink(out.c_str());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
}

void BM_ConvertText(benchmark::State& state) {
    convert(state, bench::text_input(static_cast<size_t>(state.range(0))));
}
BENCHMARK(BM_ConvertText)->Arg(4 << 10)->Arg(64 << 10)->Arg(256 << 10);

void BM_ConvertTokens(benchmark::State& state) {
    convert(state, bench::token_input(static_cast<size_t>(state.range(0))));
}
BENCHMARK(BM_ConvertTokens)->Arg(4 << 10)->Arg(64 << 10)->Arg(256 << 10);

// read_byte over a whole file, with its progress ticks: the per-byte path.
void BM_ReadByte(benchmark::State& state) {
    Scratch scratch;
    std::string in = scratch.dir + "/in.tmp";
    std::string input = bench::text_input(static_cast<size_t>(state.range(0)));
    write_input(in, input);
    for (auto _ : state) {
        // Reader and progress state start afresh in each pass, and set-up and teardown are timed
        // along with the reading.
        ConversionState s;
        int fd = file_open(in.c_str(), OpenMode::kReadOnly, Share::kNone);
        progress_start(s, static_cast<int64_t>(input.size()));
        if (reader_setup(s, fd, kInputBufferRequest) != 0)
            state.SkipWithError("reader set-up failed");
        int64_t sum = 0;
        // The int16_t holds byte values 0 to 255 and still leaves -1 free to mark the end. The sum
        // gives the loop a result that the optimiser may not drop.
        for (int16_t b = read_byte(s); b != -1; b = read_byte(s)) sum += b;
        benchmark::DoNotOptimize(sum);
        reader_teardown(s);
        file_close(fd);
    }
    // Must come before Scratch's destructor, which could not remove a directory that still holds
    // the file.
    unlink(in.c_str());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
}
BENCHMARK(BM_ReadByte)->Arg(256 << 10);

}  // namespace

BENCHMARK_MAIN();
