// The one record of everything a conversion knows. Every operation of the
// filter takes it by reference as its first argument; QLXT owns the
// process-wide instance and resets it with `s = ConversionState{}` at every
// call, so the member initialisers below are the start values.
//
// Each group belongs to the folder named in its comment. The token handlers
// also set a few of the writer's fields, marked "set by tokens/": that is how
// they ask for a format line, a new page or a new attribute run. The fields at
// the top level are the driver's and are read everywhere.
#pragma once

#include <cstdint>

#include "format/geometry.h"
#include "format/options.h"
#include "format/start_layout.h"

struct ConversionState;
struct QueueTable;  // input/queue.h: library-wide, outlives conversions
using ProgressCallback = int16_t (*)(int16_t percent);
using InputTick = void (*)(ConversionState& s, int32_t bytes);

// entry/qlxt.cpp: the argument buffers and the vector built from them.
struct EntryArguments {
    char version[10] = {};                // "/V" + at most 7 characters + NUL
    char location[kPathBufferSize] = {};  // "/T=" + at most 76 characters + NUL
    char output_path[kPathBufferSize] = {};
    char extra_option[kPathBufferSize] = {};
    const char* argv[6] = {};
};

// entry/options.cpp
struct Options {
    uint16_t flags = 1;  // kOption* bits
    char intermediate_path[kPathBufferSize] = "QLX99INT.TMP";
    char exception_list_path[kPathBufferSize] = "EXCEPT.LST";
    char definitions_list_path[kPathBufferSize] = "QLXDEF.LST";
};

static_assert(same_text(Options{}.intermediate_path, kDefaultIntermediate) &&
              same_text(Options{}.exception_list_path, kDefaultExceptionList) &&
              same_text(Options{}.definitions_list_path, kDefaultDefinitionsList));

// entry/progress.cpp. Sums are 64-bit so that 51 reports come out for any
// file size.
struct Progress {
    ProgressCallback callback = nullptr;
    int16_t percent = 0;
    int64_t size = 0;
    int64_t count = 0;
    int64_t sum = 0;
    int64_t next = 0;
};

// entry/exception_list.cpp
struct ExceptionList {
    int fd = -1;
    bool banner_written = false;
};

// input/reader.cpp: the file buffer and the push-back stack in front of it.
struct Reader {
    int fd = -1;
    uint8_t* buffer = nullptr;
    int16_t buffer_size = 0;
    int32_t pos = 0;  // indexes into buffer
    int32_t end = 0;
    uint8_t* pushback_stack = nullptr;
    int16_t pushback_capacity = 0;
    int16_t pushback_depth = 0;
    int16_t overflow_queue = -1;
    int16_t eof_count = 0;
    // Called at every read_byte that reaches the file, and once for each
    // stretch of bytes taken at once; entry/ installs the progress tick here,
    // so the reader needs to know nothing of progress.
    InputTick tick = nullptr;
    // Bytes the tick can be given at once and report nothing: the tick sets
    // it at every call. Until it runs out, bytes are taken without calling
    // the tick and told to it at its next call (`untold`).
    int64_t quiet = 0;
    int32_t untold = 0;
};

// tokens/: where the text stands.
struct TextPosition {
    int16_t column = 1;
    int16_t indent_column = 1;
    bool started = false;  // a text character has reached the body
};

// tokens/layout.cpp
struct LayoutSettings {
    int16_t left_margin = kStartLeftMargin;
    int16_t tab_count = kStartTabStops;
    int16_t tab_positions[kMaxTabStops] = {};
};

// wangpc/runs.cpp: an attribute run list as it is built. `count` is the
// number of bytes in the open run.
struct RunList {
    uint8_t* bytes = nullptr;  // 256 bytes
    int16_t end = 0;
    int16_t count = 0;
};

// One of the two running texts. tokens/ switches its collection on and off
// (and the finish switches it off for good); wangpc/ owns the buffers.
struct RunningText {
    bool active = false;      // its text is being collected in place of the body's
    bool seen = false;        // taken once per conversion
    uint8_t* text = nullptr;  // 1048 bytes
    int16_t end = 0;
    RunList runs;
};

// wangpc/: the format line, the open page and the document tables.
struct Writer {
    uint8_t* format_line = nullptr;        // 256 bytes
    int16_t line_width = kStartLineWidth;  // set by tokens/
    uint8_t pitch_code = kStartPitchCode;  // set by tokens/
    int16_t format_line_pending = 1;  // set by tokens/; also counts the line's bytes into a run
    bool new_page_pending = false;    // set by tokens/
    uint16_t attr_value = 0;          // set by tokens/
    bool attr_pending = false;        // set by tokens/
    RunList body{nullptr, 2, 0};
    uint8_t* text_block = nullptr;  // 1024 bytes
    int16_t text_cursor = 0;
    int16_t block_number = 1;
    uint8_t* page_index = nullptr;  // 128 little-endian words, as in the file
    int16_t page_index_count = 5;
    int16_t record_count = 1;
    uint8_t* block_map = nullptr;  // 512 bytes
    uint8_t page_tag = kFirstPageTag;
    int16_t page_break_stage = 0;
    uint16_t last_emitted_char = 0;
    uint8_t one_char_buf = 0;
    bool finishing = false;  // finish_document is writing the last records
};

struct ConversionState {
    // ---- entry: driver -----------------------------------------------------
    // The status words; written only by state/status.cpp.
    bool abort_requested = false;
    int16_t first_status = 0;
    int16_t pending_status = 0;
    const char* output_path = "";
    int out_fd = -1;
    int in_fd = -1;
    uint8_t* token_name_buf = nullptr;  // 256 bytes from the heap
    // No stretches: every byte is taken by read_byte and emit_char alone.
    // Only for holding the stretches against the path they shorten.
    bool bytes_alone = false;

    EntryArguments args;
    Options options;
    Progress progress;
    ExceptionList exceptions;

    // ---- input -------------------------------------------------------------
    Reader reader;
    QueueTable* queue_table = nullptr;  // QLXT points it at the library-wide table

    // ---- tokens ------------------------------------------------------------
    TextPosition text;
    LayoutSettings layout;

    // ---- tokens and wangpc: running text 1 and running text 2 --------------
    RunningText running[2];

    // ---- wangpc --------------------------------------------------------------
    Writer writer;
};
