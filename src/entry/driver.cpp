#include "entry/driver.h"

#include "entry/exception_list.h"
#include "entry/options.h"
#include "entry/progress.h"
#include "format/geometry.h"
#include "input/file_access.h"
#include "input/lexer.h"
#include "input/reader.h"
#include "platform/platform.h"
#include "state/conversion_state.h"
#include "state/status.h"
#include "tokens/dispatch.h"
#include "tokens/text_char.h"
#include "wangpc/block_store.h"
#include "wangpc/document.h"

namespace {

constexpr int kTokenNameBufSize = 256;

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
[[nodiscard]] int16_t set_up(ConversionState& s, const char* const* argv, int16_t argc) {
    int16_t status = parse_options(s, static_cast<int16_t>(argc - 2), argv + 2);
    if (status != kOk) return status;
    s.output_path = argv[1];

    if (s.options.flags & kOptionReportTokens) {
        status = open_exception_list(s, s.options.exception_list_path);
        if (status != kOk) return status;
    }

    progress_start(s, file_size(s.options.intermediate_path));

    // Creating the document would empty the intermediate file, and the failure
    // path would then delete it: the user's input would be lost.
    if (file_same(s.output_path, s.options.intermediate_path)) {
        close_files(s);
        return record_status(s, kCannotCreateOutput, Grade::kStopAtOnce);
    }
    s.out_fd = open_file(s.output_path, kOpenCreate);
    if (s.out_fd < 0) {
        close_files(s);
        return record_status(s, kCannotCreateOutput, Grade::kStopAtOnce);
    }
    s.in_fd = open_file(s.options.intermediate_path, kOpenRead);
    if (s.in_fd < 0) {
        close_files(s);
        file_delete(s.output_path);
        return record_status(s, kCannotOpenInput, Grade::kStopAtOnce);
    }

    status = reader_setup(s, s.in_fd, kInputBufferRequest);
    if (status != kOk) {
        close_files(s);
        return status;
    }
    read_leading_token(s);

    s.token_name_buf = static_cast<uint8_t*>(heap_alloc(kTokenNameBufSize));
    if (s.token_name_buf == nullptr)
        status = record_status(s, kOutOfMemory, Grade::kStopAtOnce);
    else
        status = start_document(s);
    if (status != kOk) {
        reader_teardown(s);
        release_buffers(s);
        close_files(s);
        return status;
    }

    s.text.started = false;
    clear_pending_status(s);
    return kOk;
}

// After an ESC. An unlisted token is logged at once, before anything else is
// read; a failed write to the exception list stops the conversion at once.
[[nodiscard]] int16_t convert_token(ConversionState& s) {
    switch (dispatch_token(s)) {
        case TokenResult::kHandled:
            return kOk;
        case TokenResult::kNotAToken:
            return record_status(s, kStrayByte, Grade::kWarning);
        case TokenResult::kUnlisted:
            break;
    }
    return log_exception_token(s);
}

bool loop_stops(const ConversionState& s) {
    return s.abort_requested || s.writer.page_index_count >= kPageIndexLimit;
}

// Printable bytes taken as one stretch while each of them would only be
// stored and counted: the turns the loop would make for them, short of every
// point where something else happens (text_run_room, take_printable_run).
// They are copied straight into the block as they are found.
int32_t take_text_run(ConversionState& s, int32_t quiet, TextRoom& room) {
    int32_t most = known_text_room(s, room);
    if (quiet < most) most = quiet;
    if (most <= 0) return 0;
    int32_t n = take_printable_run(s, most, plain_text_slot(s));
    put_text_run_in_place(s, static_cast<int16_t>(n));
    room.bytes -= n;
    return n;
}

// A printable byte where a stretch stopped short of it at a 256-byte cut or
// a pending attribute, as its turn of the loop would take it.
bool take_body_char(ConversionState& s, int32_t quiet) {
    if (quiet < 1) return false;
    uint8_t next = s.reader.buffer[s.reader.pos];
    if (next < kFirstTextByte || next > kLastTextByte || !put_body_text_char(s, next)) return false;
    take_quiet_bytes(s, 1);
    return true;
}

// Stretches of text and the simple tokens between them, for as long as each
// is what the loop's next turns would do with the same bytes, in the same
// order. Nothing here reads a byte but through the quiet bytes or gives one
// back, so these shrink by exactly what is taken. The text room is worked out
// once and carried from a stretch to the token after it and on: only a byte
// after a cut, an attribute or a character that went the whole way changes
// the writer otherwise. A stretch neither closes a page nor fails a write,
// so the loop's own check is needed only after a token.
void take_stretches(ConversionState& s) {
    if (loop_stops(s)) return;
    int32_t quiet = quiet_limit(s);
    TextRoom room;
    for (;;) {
        quiet -= take_text_run(s, quiet, room);
        if (take_body_char(s, quiet)) {
            --quiet;
            room = TextRoom{};
            continue;
        }
        int32_t taken = take_simple_token(s, quiet, room);
        if (taken == 0) return;
        quiet -= taken;
        if (loop_stops(s)) return;
    }
}

}  // namespace

// The main loop. kOk when the input ended, was cut off or the conversion is
// winding down; otherwise a failure of the exception list, returned at once.
int16_t convert_bytes(ConversionState& s) {
    while (!s.abort_requested) {
        int16_t b = read_byte(s);
        if (b == -1 || b == kEndOfDocument) break;
        if (b >= kFirstTextByte && b <= kLastTextByte) {
            // A byte that needs only a store and a count is a run of one.
            auto byte = static_cast<uint8_t>(b);
            if (text_run_room(s) > 0) {
                put_text_run(s, &byte, 1);
            } else {
                put_text_char(s, byte);
            }
            take_stretches(s);
        } else if (b == kEsc) {
            int16_t status = convert_token(s);
            if (status != kOk) return status;
            take_stretches(s);
        } else {
            record_status(s, kStrayByte, Grade::kWarning);
        }
        if (s.writer.page_index_count >= kPageIndexLimit) {
            record_status(s, kPageIndexFull, Grade::kWarning);
            break;
        }
    }
    return kOk;
}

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
    // Its failures are in the status words already; the result comes from them.
    (void)finish_document(s);
    release_buffers(s);
    close_files(s);
    progress_finish(s);
    file_delete(s.options.intermediate_path);
    return final_status(s);
}
