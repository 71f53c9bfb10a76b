/*
 * Sets up the writer's state and lays down the start of the output file. start_document allocates
 * each buffer, gives it its starting contents and writes three placeholders one after another:
 * header area, page index, block map. The writes go out in sequence, so their order fixes where
 * each table lies, and finish_document later overwrites the index and the map in place. A failure
 * returns at once and keeps the buffers taken so far, which release_writer_buffers then frees.
 */
#include "wangpc/document.h"

#include <cstring>

#include "platform/platform.h"
#include "state/conversion_state.h"
#include "state/status.h"
#include "wangpc/runs.h"

namespace {

constexpr uint8_t kDefaultFormatLine[] = {kFormatLineStart, kStartPitchCode};  // then spaces, 0x83
constexpr int kDefaultLineWidth = kStartLineWidth;

uint8_t* take(size_t bytes) {
    return static_cast<uint8_t*>(heap_alloc(bytes));
}

// A placeholder write that stores nothing (a full disk) would shift every
// later placeholder towards the header area, so it ends the start like a
// failed write does.
[[nodiscard]] int16_t write_placeholder(ConversionState& s, const uint8_t* bytes, size_t n) {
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
    std::memset(s.writer.format_line, 0, kFormatLineSize);
    std::memcpy(s.writer.format_line, kDefaultFormatLine, sizeof kDefaultFormatLine);
    // Spaces fill index 2 up to width - 2, leaving width - 1 for the end byte; the zeros behind it
    // end the line for format_line_length.
    std::memset(s.writer.format_line + 2, 0x20, kDefaultLineWidth - 3);
    s.writer.format_line[kDefaultLineWidth - 1] = kFormatLineEnd;
}

}  // namespace

int16_t start_document(ConversionState& s) {
    if ((s.writer.format_line = take(kFormatLineSize)) == nullptr)
        return record_status(s, kOutOfMemory, Grade::kStopAtOnce);
    s.writer.line_width = kDefaultLineWidth;
    s.writer.pitch_code = kStartPitchCode;
    put_default_format_line(s);
    // Any value above 0 makes emit_char put a format line ahead of the first character.
    s.writer.format_line_pending = 1;

    if ((s.running[1].runs.bytes = take(kRunListSize)) == nullptr)
        return record_status(s, kOutOfMemory, Grade::kStopAtOnce);
    std::memset(s.running[1].runs.bytes, 0, kRunListSize);
    // Unlike the body's list, a running text's starts without the opening pair, because
    // write_running_record appends it behind the body's own.
    s.running[1].runs.end = 0;
    s.running[1].runs.count = 0;
    if ((s.running[0].runs.bytes = take(kRunListSize)) == nullptr)
        return record_status(s, kOutOfMemory, Grade::kStopAtOnce);
    std::memset(s.running[0].runs.bytes, 0, kRunListSize);
    s.running[0].runs.end = 0;
    s.running[0].runs.count = 0;

    // The zeroed run list doubles as the document header area.
    static_assert(kRunListSize == kHeaderAreaSize);
    if ((s.writer.body.bytes = take(kRunListSize)) == nullptr)
        return record_status(s, kOutOfMemory, Grade::kStopAtOnce);
    std::memset(s.writer.body.bytes, 0, kRunListSize);
    // Must come before reset_body_runs, which puts the start pair into this same buffer; the
    // header area has to go out as zeros.
    if (int16_t status = write_placeholder(s, s.writer.body.bytes, kHeaderAreaSize)) return status;
    reset_body_runs(s);

    if ((s.writer.page_index = take(2 * kPageIndexWords)) == nullptr)
        return record_status(s, kOutOfMemory, Grade::kStopAtOnce);
    std::memset(s.writer.page_index, 0xFF, 2 * kPageIndexWords);
    if (int16_t status = write_placeholder(s, s.writer.page_index, 2 * kPageIndexWords))
        return status;
    s.writer.record_count = 1;
    // flush_block writes at block_number * kBlockSize, so the first text block lands one block
    // into the file and leaves block 0 alone.
    s.writer.block_number = 1;
    // Changes only the copy in memory; the file keeps the 0xFF placeholder until finish_document
    // writes the table.
    for (int word = 0; word < kFirstPageWord; ++word) set_page_word(s, word, 0);
    s.writer.page_index_count = kFirstPageWord;

    if ((s.writer.block_map = take(kBlockMapSize)) == nullptr)
        return record_status(s, kOutOfMemory, Grade::kStopAtOnce);
    std::memset(s.writer.block_map, 0xFF, kBlockMapSize);
    if (int16_t status = write_placeholder(s, s.writer.block_map, kBlockMapSize)) return status;
    // set_block_tag ignores block 0, so its entry is set here.
    s.writer.block_map[0] = 0x00;
    s.writer.page_tag = kFirstPageTag;

    if ((s.running[1].text = take(kRunningTextSize)) == nullptr)
        return record_status(s, kOutOfMemory, Grade::kStopAtOnce);
    if ((s.running[0].text = take(kRunningTextSize)) == nullptr)
        return record_status(s, kOutOfMemory, Grade::kStopAtOnce);
    s.running[1].end = 0;
    s.running[0].end = 0;

    // Allocated last: finish_document takes a null text_block to mean the writer never started, so
    // a non-null one implies the other buffers exist.
    if ((s.writer.text_block = take(kBlockSize)) == nullptr)
        return record_status(s, kOutOfMemory, Grade::kStopAtOnce);
    std::memset(s.writer.text_block, 0, kBlockSize);
    // These two bytes stay 0xFF in a record's last block; continue_block replaces them with the
    // next block's number, low byte first, so block 1 gets 02 00.
    s.writer.text_block[kBlockTextBytes] = 0xFF;
    s.writer.text_block[kBlockTextBytes + 1] = 0xFF;
    s.writer.text_cursor = 0;

    s.writer.new_page_pending = false;
    s.writer.page_break_stage = 0;
    return kOk;
}

void release_writer_buffers(ConversionState& s) {
    // Holds the addresses of the pointers, so that the loop can null the fields themselves.
    uint8_t** buffers[] = {
        &s.writer.format_line, &s.running[1].runs.bytes, &s.running[0].runs.bytes,
        &s.writer.body.bytes,  &s.writer.page_index,     &s.writer.block_map,
        &s.running[1].text,    &s.running[0].text,       &s.writer.text_block};
    for (uint8_t** buffer : buffers) {
        heap_free(*buffer);
        *buffer = nullptr;
    }
}
