// The one record of everything a conversion knows. Every operation of the
// filter takes it by reference as its first argument; QLXT owns the
// process-wide instance and resets it with `s = ConversionState{}` at every
// call, so the member initialisers below are the start values.
#pragma once

#include <cstdint>

struct QueueTable;  // input/queue.h: library-wide, outlives conversions
using ProgressCallback = int16_t (*)(int16_t percent);

constexpr int kPathBufferSize = 80;  // paths: at most 79 bytes and a terminator
constexpr int kMaxPathLength = kPathBufferSize - 1;
constexpr int kMaxTabStops = 249;

struct ConversionState {
    // ---- entry: argument buffers of QLXT --------------------------------
    char version_arg[10] = {};                // "/V" + at most 7 characters + NUL
    char location_arg[kPathBufferSize] = {};  // "/T=" + at most 76 characters + NUL
    char output_path_buf[kPathBufferSize] = {};
    char extra_option_buf[kPathBufferSize] = {};
    const char* argv[6] = {};

    // ---- entry: options --------------------------------------------------
    uint16_t option_flags = 1;
    char intermediate_path[kPathBufferSize] = "QLX99INT.TMP";
    char exception_list_path[kPathBufferSize] = "EXCEPT.LST";
    char definitions_list_path[kPathBufferSize] = "QLXDEF.LST";

    // ---- entry: driver ---------------------------------------------------
    int16_t abort_requested = 0;
    int16_t first_status = 0;  // Status codes; written only by state/status.cpp
    int16_t pending_status = 0;
    const char* output_path = "";
    int out_fd = -1;
    int in_fd = -1;
    uint8_t* token_name_buf = nullptr;  // 256 bytes from the heap

    // ---- entry: progress -------------------------------------------------
    // Sums are 64-bit so that 51 reports come out for any file size.
    ProgressCallback progress_callback = nullptr;
    int16_t progress_percent = 0;
    int64_t progress_size = 0;
    int64_t progress_count = 0;
    int64_t progress_sum = 0;
    int64_t progress_next = 0;

    // ---- entry: exception list -------------------------------------------
    int exception_fd = -1;
    int16_t exception_banner_written = 0;

    // ---- input: reader -----------------------------------------------------
    int reader_fd = -1;
    uint8_t* input_buffer = nullptr;
    int16_t input_buffer_size = 0;
    int32_t input_pos = 0;  // indexes into input_buffer
    int32_t input_end = 0;
    uint8_t* pushback_stack = nullptr;
    int16_t pushback_capacity = 0;
    int16_t pushback_depth = 0;
    int16_t overflow_queue = -1;
    int16_t eof_count = 0;
    // Called at every read_byte that reaches the file; entry/ installs the
    // progress tick here, so the reader needs to know nothing of progress.
    void (*input_tick)(ConversionState& s) = nullptr;

    // ---- input: overflow queues ------------------------------------------
    QueueTable* queue_table = nullptr;  // QLXT points it at the library-wide table

    // ---- tokens: text tokens ---------------------------------------------
    int16_t column = 1;
    int16_t indent_column = 1;
    int16_t in_running_text_1 = 0;
    int16_t in_running_text_2 = 0;
    int16_t running_text_1_seen = 0;
    int16_t running_text_2_seen = 0;
    int16_t text_started = 0;

    // ---- tokens: layout ----------------------------------------------------
    int16_t left_margin = 1;
    int16_t tab_count = 0;
    int16_t tab_positions[kMaxTabStops] = {};

    // ---- wangpc: writer ----------------------------------------------------
    uint8_t* format_line = nullptr;  // 256 bytes
    int16_t line_width = 75;
    uint8_t pitch_code = 0x31;
    int16_t format_line_pending = 1;
    int16_t new_page_pending = 0;
    uint16_t attr_value = 0;
    int16_t attr_pending = 0;
    uint8_t* body_runs = nullptr;  // 256 bytes
    int16_t body_runs_end = 2;
    int16_t run_list_length = 2;
    int16_t run_char_count = 0;
    uint8_t* running_text_1_runs = nullptr;  // 256 bytes each
    uint8_t* running_text_2_runs = nullptr;
    int16_t running_text_1_runs_end = 0;
    int16_t running_text_2_runs_end = 0;
    uint8_t running_text_1_run_count = 0;
    uint8_t running_text_2_run_count = 0;
    uint8_t* running_text_1_buf = nullptr;  // 1048 bytes each
    uint8_t* running_text_2_buf = nullptr;
    int16_t running_text_1_end = 0;
    int16_t running_text_2_end = 0;
    uint8_t* text_block = nullptr;  // 1024 bytes
    int16_t text_cursor = 0;
    int16_t block_number = 1;
    uint8_t* page_index = nullptr;  // 128 little-endian words, as in the file
    int16_t page_index_count = 5;
    int16_t record_count = 1;
    uint8_t* block_map = nullptr;  // 512 bytes
    uint8_t page_tag = 0xFE;
    int16_t page_break_stage = 0;
    uint16_t last_emitted_char = 0;
    uint8_t one_char_buf = 0;
    int16_t finish_running = 0;  // 1 while finish_document writes the last records
};
