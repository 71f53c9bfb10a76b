#include "wangpc/block_store.h"

#include <cstring>

#include "platform/platform.h"
#include "state/conversion_state.h"
#include "state/status.h"
#include "wangpc/file_format.h"
#include "wangpc/format_line.h"
#include "wangpc/runs.h"

namespace {

// The bytes of the last block stay behind the cursor: text overwrites them in
// order, and flush_block clears what it did not reach. A full block, the
// common case, needs no clearing at all, and a stretch may be copied in with
// whole wide stores that reach past its end (within the block's text).
void reset_text_block(ConversionState& s) {
    s.writer.text_block[kBlockTextBytes] = 0xFF;
    s.writer.text_block[kBlockTextBytes + 1] = 0xFF;
    s.writer.text_cursor = 0;
}

void set_block_tag(ConversionState& s, int block, uint8_t tag) {
    if (block > 0 && block < kLastTagByte) s.writer.block_map[block] = tag;
}

// A page's text so far: the stage counts its full blocks. Called only
// before a close is pending, so the stage is at most kLastStage.
int page_text_bytes(int stage, int cursor) {
    return stage * kBlockTextBytes + cursor;
}

bool page_is_full(const ConversionState& s) {
    return !page_stores_byte(page_text_bytes(s.writer.page_break_stage, s.writer.text_cursor),
                             s.writer.body.end);
}

// Makes the block ready for one more record byte: continues into the next
// block or closes the page first when that is due. False when the page would
// have to close but no further page may be opened.
bool make_room(ConversionState& s) {
    for (;;) {
        if (s.writer.new_page_pending) {
            if (!may_open_page(s)) return false;
            close_page(s);
            return true;
        }
        if (s.writer.text_cursor >= kBlockTextBytes) {
            // The new block's first byte is held to the page rule like any
            // other: a run list already at its limit must close the page.
            if (++s.writer.page_break_stage < kFullStage) {
                continue_block(s);
                continue;
            }
            s.writer.new_page_pending = true;
            continue;
        }
        if (!page_is_full(s)) return true;
        s.writer.page_break_stage = kFullStage;
        s.writer.new_page_pending = true;
    }
}

// A record carries exactly one marker: none is added after a page break's.
void end_page_marker(ConversionState& s) {
    if (s.writer.text_cursor > 0 && s.writer.text_block[s.writer.text_cursor - 1] == kEndOfPage)
        return;
    if (s.writer.text_cursor >= kBlockTextBytes) continue_block(s);
    s.writer.text_block[s.writer.text_cursor++] = kEndOfPage;
    count_run_char(s, s.writer.body);
}

void close_run_list(ConversionState& s) {
    // A run ended by a 256-byte cut already has its length byte.
    if (s.writer.body.count > 0)
        append_run_byte(s.writer.body, static_cast<uint8_t>((s.writer.body.count - 1) & 0xFF));
    append_run_byte(s.writer.body, kRunListEnd);
    write_reversed_bytes(s, s.writer.body.bytes, s.writer.body.end);
}

void open_page_with_format_line(ConversionState& s) {
    build_format_line(s);
    s.writer.format_line_pending = format_line_length(s);
    int16_t stored = store_line_bytes(s, s.writer.format_line, s.writer.format_line_pending);
    s.writer.format_line_pending = 0;
    count_run_chars(s, s.writer.body, stored);
}

// Writes a collected running text as a record of its own, right after the
// record before it, which this closes. Its page-index word is `word`.
void write_running_record(ConversionState& s, int word, RunningText& r) {
    close_page(s);
    set_page_word(s, word, static_cast<uint16_t>(s.writer.block_number));
    store_text_bytes(s, r.text, r.end);
    for (int16_t i = 0; i < r.runs.end; ++i) append_run_byte(s.writer.body, r.runs.bytes[i]);
    s.writer.body.count = r.runs.count;
    r.runs.end = 0;
    end_page_marker(s);
}

[[nodiscard]] int16_t write_table(ConversionState& s, int64_t offset, const uint8_t* bytes,
                                  size_t n) {
    switch (file_write_at(s.out_fd, bytes, n, offset)) {
        case WriteResult::kWritten:
            return kOk;
        case WriteResult::kWroteNothing:
            return record_status(s, kWroteNothing, Grade::kWindDown);
        case WriteResult::kFailed:
            break;
    }
    return record_status(s, kWriteFailed, Grade::kWindDown);
}

}  // namespace

bool may_open_page(const ConversionState& s) {
    return s.writer.finishing || s.writer.page_index_count < kLastPageWord;
}

bool body_page_has_room(const ConversionState& s, int16_t n) {
    if (n <= 0) return s.writer.body.end <= kBodyRunsCloseAt;
    int first = page_text_bytes(s.writer.page_break_stage, s.writer.text_cursor);
    return page_stores_byte(first + n - 1, s.writer.body.end);
}

int16_t store_text_bytes(ConversionState& s, const uint8_t* bytes, int16_t n) {
    if (n <= 0 || bytes[0] == 0x00) return 0;
    int16_t stored = 0;
    for (; stored < n; ++stored) {
        if (!make_room(s)) break;
        s.writer.text_block[s.writer.text_cursor++] = bytes[stored];
    }
    return stored;
}

int16_t store_line_bytes(ConversionState& s, const uint8_t* bytes, int16_t n) {
    if (n <= 0 || bytes[0] == 0x00 || body_block_room(s) < n) return store_text_bytes(s, bytes, n);
    store_plain_text(s, bytes, n);
    return n;
}

// As much as the block holds at a time, continuing the block where the
// byte-at-a-time order would.
void write_reversed_bytes(ConversionState& s, const uint8_t* bytes, int16_t n) {
    for (int k = n; k >= 1;) {
        if (s.writer.text_cursor >= kBlockTextBytes) continue_block(s);
        int room = kBlockTextBytes - s.writer.text_cursor;
        int chunk = k < room ? k : room;
        uint8_t* out = s.writer.text_block + s.writer.text_cursor;
        for (int i = 0; i < chunk; ++i) out[i] = bytes[k - 1 - i];
        s.writer.text_cursor = static_cast<int16_t>(s.writer.text_cursor + chunk);
        k -= chunk;
    }
}

void continue_block(ConversionState& s) {
    uint16_t next = static_cast<uint16_t>(s.writer.block_number + 1);
    s.writer.text_block[kBlockTextBytes] = static_cast<uint8_t>(next & 0xFF);
    s.writer.text_block[kBlockTextBytes + 1] = static_cast<uint8_t>(next >> 8);
    flush_block(s);
    if (page_word(s, s.writer.page_index_count) == kNoBlock)
        set_page_word(s, s.writer.page_index_count, static_cast<uint16_t>(s.writer.block_number));
    set_block_tag(s, s.writer.block_number, s.writer.page_tag);
    ++s.writer.block_number;
}

void close_page(ConversionState& s) {
    s.writer.new_page_pending = false;
    end_page_marker(s);
    close_run_list(s);
    reset_body_runs(s);
    flush_block(s);
    if (page_word(s, s.writer.page_index_count) == kNoBlock)
        set_page_word(s, s.writer.page_index_count, static_cast<uint16_t>(s.writer.block_number));
    set_block_tag(s, s.writer.block_number, s.writer.page_tag);
    --s.writer.page_tag;
    ++s.writer.page_index_count;
    ++s.writer.record_count;
    ++s.writer.block_number;
    if (s.writer.page_break_stage == kFullStage) {
        s.writer.page_break_stage = 0;
        open_page_with_format_line(s);
    }
    s.writer.page_break_stage = 0;
}

void flush_block(ConversionState& s) {
    if (s.writer.text_cursor < kBlockTextBytes)
        std::memset(s.writer.text_block + s.writer.text_cursor, 0,
                    static_cast<size_t>(kBlockTextBytes - s.writer.text_cursor));
    // One positioned write stands for the seek and the write.
    switch (file_write_at(s.out_fd, s.writer.text_block, kBlockSize,
                          static_cast<int64_t>(s.writer.block_number) * kBlockSize)) {
        case WriteResult::kWritten:
            break;
        case WriteResult::kWroteNothing:
            record_status(s, kWroteNothing, Grade::kWindDown);
            break;
        case WriteResult::kFailed:
            record_status(s, kWriteFailed, Grade::kWindDown);
            break;
    }
    reset_text_block(s);
}

int16_t finish_document(ConversionState& s) {
    if (s.writer.text_block == nullptr) return kOk;  // the writer never started
    s.writer.finishing = true;
    // Markers and closes below belong to the records being closed, never to a
    // running text the input left open; and the last page is closed here, not
    // because it is full.
    s.running[0].active = false;
    s.running[1].active = false;
    s.writer.page_break_stage = 0;
    bool running_text_1 = s.running[0].end > 0;
    bool running_text_2 = s.running[1].end > 0;

    end_page_marker(s);
    int body_words_end = s.writer.page_index_count + 1;
    if (running_text_2) write_running_record(s, kRunningText2Word, s.running[1]);
    if (running_text_1) write_running_record(s, kRunningText1Word, s.running[0]);
    close_run_list(s);
    flush_block(s);

    if (!running_text_1 && !running_text_2 && page_word(s, s.writer.page_index_count) == kNoBlock)
        set_page_word(s, s.writer.page_index_count, static_cast<uint16_t>(s.writer.block_number));
    // Running-text records are reached through words 2 and 3 only, however
    // many blocks they take.
    for (int word = body_words_end; word <= kLastPageWord; ++word) set_page_word(s, word, kNoBlock);
    set_page_word(s, 0, static_cast<uint16_t>(s.writer.record_count));
    set_block_tag(s, s.writer.block_number, s.writer.page_tag);
    s.writer.block_map[kLastTagByte] = s.writer.page_tag;

    int16_t status = write_table(s, kPageIndexOffset, s.writer.page_index, kPageIndexWords * 2);
    if (status != kOk) return status;
    status = write_table(s, kBlockMapOffset, s.writer.block_map, kBlockMapSize);
    if (status != kOk) return status;
    file_seek(s.out_fd, 0, Whence::kEnd);
    return kOk;
}
