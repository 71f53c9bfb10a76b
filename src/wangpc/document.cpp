#include "wangpc/document.h"

#include <cstring>

#include "platform/platform.h"
#include "state/conversion_state.h"
#include "state/status.h"
#include "wangpc/runs.h"

namespace {

constexpr uint8_t kDefaultFormatLine[] = {0x86, 0x31};  // then 72 spaces and 0x83
constexpr int kDefaultLineWidth = 75;

uint8_t* take(size_t bytes) {
    return static_cast<uint8_t*>(heap_alloc(bytes));
}

// A placeholder write that stores nothing (a full disk) would shift every
// later placeholder towards the header area, so it ends the start like a
// failed write does.
int16_t write_placeholder(ConversionState& s, const uint8_t* bytes, size_t n) {
    switch (file_write(s.out_fd, bytes, n)) {
        case WriteResult::kWritten:
            return kOk;
        case WriteResult::kWroteNothing:
            return record_status(s, kWroteNothing, Grade::kStopAtOnce);
        case WriteResult::kFailed:
            break;
    }
    return record_status(s, kWriteFailed, Grade::kStopAtOnce);
}

void put_default_format_line(ConversionState& s) {
    std::memset(s.format_line, 0, kFormatLineSize);
    std::memcpy(s.format_line, kDefaultFormatLine, sizeof kDefaultFormatLine);
    std::memset(s.format_line + 2, 0x20, kDefaultLineWidth - 3);
    s.format_line[kDefaultLineWidth - 1] = 0x83;
}

}  // namespace

int16_t start_document(ConversionState& s) {
    if ((s.format_line = take(kFormatLineSize)) == nullptr)
        return record_status(s, kOutOfMemory, Grade::kStopAtOnce);
    s.line_width = kDefaultLineWidth;
    s.pitch_code = 0x31;
    put_default_format_line(s);
    s.format_line_pending = 1;

    if ((s.running_text_2_runs = take(kRunListSize)) == nullptr)
        return record_status(s, kOutOfMemory, Grade::kStopAtOnce);
    std::memset(s.running_text_2_runs, 0, kRunListSize);
    s.running_text_2_runs_end = 0;
    s.running_text_2_run_count = 0;
    if ((s.running_text_1_runs = take(kRunListSize)) == nullptr)
        return record_status(s, kOutOfMemory, Grade::kStopAtOnce);
    std::memset(s.running_text_1_runs, 0, kRunListSize);
    s.running_text_1_runs_end = 0;
    s.running_text_1_run_count = 0;

    // The zeroed run list doubles as the document header area.
    static_assert(kRunListSize == kHeaderAreaSize);
    if ((s.body_runs = take(kRunListSize)) == nullptr)
        return record_status(s, kOutOfMemory, Grade::kStopAtOnce);
    std::memset(s.body_runs, 0, kRunListSize);
    if (int16_t status = write_placeholder(s, s.body_runs, kHeaderAreaSize)) return status;
    reset_body_runs(s);

    if ((s.page_index = take(2 * kPageIndexWords)) == nullptr)
        return record_status(s, kOutOfMemory, Grade::kStopAtOnce);
    std::memset(s.page_index, 0xFF, 2 * kPageIndexWords);
    if (int16_t status = write_placeholder(s, s.page_index, 2 * kPageIndexWords)) return status;
    s.record_count = 1;
    s.block_number = 1;
    for (int word = 0; word < kFirstPageWord; ++word) set_page_word(s, word, 0);
    s.page_index_count = kFirstPageWord;

    if ((s.block_map = take(kBlockMapSize)) == nullptr)
        return record_status(s, kOutOfMemory, Grade::kStopAtOnce);
    std::memset(s.block_map, 0xFF, kBlockMapSize);
    if (int16_t status = write_placeholder(s, s.block_map, kBlockMapSize)) return status;
    s.block_map[0] = 0x00;
    s.page_tag = 0xFE;

    if ((s.running_text_2_buf = take(kRunningTextSize)) == nullptr)
        return record_status(s, kOutOfMemory, Grade::kStopAtOnce);
    if ((s.running_text_1_buf = take(kRunningTextSize)) == nullptr)
        return record_status(s, kOutOfMemory, Grade::kStopAtOnce);
    s.running_text_2_end = 0;
    s.running_text_1_end = 0;

    if ((s.text_block = take(kBlockSize)) == nullptr)
        return record_status(s, kOutOfMemory, Grade::kStopAtOnce);
    std::memset(s.text_block, 0, kBlockSize);
    s.text_block[kBlockTextBytes] = 0xFF;
    s.text_block[kBlockTextBytes + 1] = 0xFF;
    s.text_cursor = 0;

    s.new_page_pending = 0;
    s.page_break_stage = 0;
    return kOk;
}

void release_writer_buffers(ConversionState& s) {
    uint8_t** buffers[] = {&s.format_line,        &s.running_text_2_runs, &s.running_text_1_runs,
                           &s.body_runs,          &s.page_index,          &s.block_map,
                           &s.running_text_2_buf, &s.running_text_1_buf,  &s.text_block};
    for (uint8_t** buffer : buffers) {
        heap_free(*buffer);
        *buffer = nullptr;
    }
}
