// A reader over a file of given bytes, with a queue table of its own, for the
// tests of the input subsystem.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "entry/progress.h"
#include "input/file_access.h"
#include "input/queue.h"
#include "input/reader.h"
#include "platform/platform.h"
#include "state/conversion_state.h"
#include "support/test_support.h"

namespace qt {

// Large enough that progress_count is never reset after the first step, so it
// counts every tick.
constexpr int64_t kTickCountingSize = 1'000'000'000;

class InputTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fault_plan_reset();
        heap_set_budget(kDefaultHeapBudget);
        blocks_at_start_ = heap_live_blocks();
        s.queue_table = &queues;
        progress_start(s, kTickCountingSize);
        set_intermediate_path(dir.file("in.tmp"));
    }

    void TearDown() override {
        if (open_) reader_teardown(s);
        file_close(fd_);
        fault_plan_reset();
        heap_set_budget(kDefaultHeapBudget);
        clock_set(nullptr);
        EXPECT_EQ(queues.queue_count, 0);
        EXPECT_EQ(heap_live_blocks(), blocks_at_start_) << "heap blocks leaked";
    }

    void set_intermediate_path(const std::string& path) {
        ASSERT_LT(path.size(), sizeof s.options.intermediate_path);
        std::strcpy(s.options.intermediate_path, path.c_str());
    }

    // Writes the intermediate file and sets the reader up on it; the result of
    // reader_setup.
    int16_t open_input(std::string_view bytes, int16_t buffer_size = kInputBufferRequest) {
        if (open_) reader_teardown(s);
        file_close(fd_);
        write_file(s.options.intermediate_path, bytes);
        fd_ = open_file(s.options.intermediate_path, kOpenRead);
        EXPECT_GE(fd_, 0);
        int16_t r = reader_setup(s, fd_, buffer_size);
        open_ = r == 0;
        return r;
    }

    // Every tick so far, those the reader has taken and not yet told included.
    int64_t ticks() {
        tell_untold_ticks(s);
        return s.progress.count;
    }

    // Bytes up to the first -1; the -1 itself is not included.
    std::string read_to_end() {
        std::string got;
        for (int16_t b; (b = read_byte(s)) != -1;) got += static_cast<char>(b);
        return got;
    }

    // Names in the directory that look like spill files.
    std::vector<std::string> spill_files() const {
        std::vector<std::string> names;
        for (const auto& e : dir.entries())
            if (e.rfind("QZ", 0) == 0) names.push_back(e);
        return names;
    }

    TempDir dir;
    QueueTable queues;
    ConversionState s;

  private:
    int fd_ = -1;
    bool open_ = false;
    int64_t blocks_at_start_ = 0;
};

// Bytes that differ from block to block of a spill, so a block read back from
// the wrong offset shows.
inline std::string varied_bytes(size_t n, uint32_t seed = 12345) {
    std::string out(n, '\0');
    for (auto& c : out) {
        seed = seed * 1103515245u + 12345u;
        c = static_cast<char>(seed >> 16);
    }
    return out;
}

}  // namespace qt
