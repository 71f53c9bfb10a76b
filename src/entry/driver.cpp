#include "entry/driver.h"

#include "entry/exception_list.h"
#include "entry/options.h"
#include "entry/progress.h"
#include "input/file_access.h"
#include "input/lexer.h"
#include "input/reader.h"
#include "platform/platform.h"
#include "state/conversion_state.h"
#include "tokens/dispatch.h"
#include "wangpc/block_store.h"
#include "wangpc/document.h"
#include "wangpc/emit.h"

namespace {

constexpr int kTokenNameBufSize = 256;
constexpr int16_t kPageIndexLimit = 127;

void close_files(ConversionState& s) {
    file_close(s.in_fd);
    s.in_fd = -1;
    file_close(s.out_fd);
    s.out_fd = -1;
    close_exception_list(s);
}

void release_buffers(ConversionState& s) {
    heap_free(s.token_name_buf);
    s.token_name_buf = nullptr;
    release_writer_buffers(s);
}

// Opens the files, sets up the reader and the writer. kOk, or the status
// to return at once, with everything it held released.
int16_t set_up(ConversionState& s, const char* const* argv, int16_t argc) {
    int16_t status = parse_options(s, static_cast<int16_t>(argc - 2), argv + 2);
    if (status != kOk) return status;
    s.output_path = argv[1];

    if (s.option_flags & kOptionReportTokens) {
        status = open_exception_list(s, s.exception_list_path);
        if (status != kOk) return status;
    }

    progress_start(s, file_size(s.intermediate_path));

    // Creating the document would empty the intermediate file, and the failure
    // path would then delete it: the user's input would be lost.
    if (file_same(s.output_path, s.intermediate_path)) {
        close_files(s);
        return kCannotCreateOutput;
    }
    s.out_fd = open_file(s.output_path, kOpenCreate);
    if (s.out_fd < 0) {
        close_files(s);
        return kCannotCreateOutput;
    }
    s.in_fd = open_file(s.intermediate_path, kOpenRead);
    if (s.in_fd < 0) {
        close_files(s);
        file_delete(s.output_path);
        return kCannotOpenInput;
    }

    status = reader_setup(s, s.in_fd, kInputBufferRequest);
    if (status != kOk) {
        close_files(s);
        return status == kReadError ? kReadError : kOutOfMemory;
    }
    read_leading_token(s);

    s.token_name_buf = static_cast<uint8_t*>(heap_alloc(kTokenNameBufSize));
    status = s.token_name_buf == nullptr ? int16_t{kOutOfMemory} : start_document(s);
    if (status != kOk) {
        reader_teardown(s);
        release_buffers(s);
        close_files(s);
        return status;
    }

    s.text_started = 0;
    s.pending_status = kOk;
    return kOk;
}

// The main loop. kOk when the input ended, was cut off or the conversion is
// winding down; otherwise a fatal status from the dispatcher, returned at once.
int16_t convert_bytes(ConversionState& s) {
    while (s.abort_requested != 1) {
        int16_t b = read_byte(s);
        if (b == -1 || b == 255) break;
        if (b >= 0x20 && b <= 0x7F) {
            apply_text_start_rule(s);
            emit_char(s, static_cast<uint16_t>(b));
            s.column = static_cast<int16_t>(s.column + 1);
        } else if (b == kEsc) {
            int16_t status = dispatch_token(s);
            if (status == kReadPastEnd) {
                s.pending_status = kStrayByte;
            } else if (status != kOk) {
                return status;
            }
        } else {
            s.pending_status = kStrayByte;
        }
        if (s.page_index_count >= kPageIndexLimit) {
            s.pending_status = kPageIndexFull;
            break;
        }
    }
    return kOk;
}

// A fatal status recorded during the run is the result even when a warning is
// pending: a host must never keep a truncated document believing it converted.
int16_t compute_result(ConversionState& s) {
    if (!is_fatal(s.first_status) && s.pending_status != kOk) s.first_status = s.pending_status;
    if (s.first_status == kReadPastEnd) s.first_status = kStrayByte;
    return s.first_status;
}

}  // namespace

int16_t run_conversion(ConversionState& s, int16_t argc, const char* const* argv) {
    int16_t status = set_up(s, argv, argc);
    if (status != kOk) return status;

    status = convert_bytes(s);
    if (status != kOk) {
        // The document is left as written so far and the intermediate file is kept.
        reader_teardown(s);
        release_buffers(s);
        close_files(s);
        return status;
    }

    reader_teardown(s);
    finish_document(s);
    release_buffers(s);
    close_files(s);
    progress_finish(s);
    file_delete(s.intermediate_path);
    return compute_result(s);
}
