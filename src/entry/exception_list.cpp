/*
 * Reports tokens that have no row in the token table, either as entries appended to a file or as
 * text in the document itself. The option flags choose the form afresh at each call. An entry is
 * opened with the token's letters, the token is skipped, and then the entry is closed. The file
 * descriptor and the banner flag live in the conversion state, so opening the list must come
 * before the first file entry.
 */
#include "entry/exception_list.h"

#include <cstring>

#include "entry/options.h"
#include "format/exception_banner.h"
#include "input/file_access.h"
#include "input/lexer.h"
#include "platform/platform.h"
#include "state/conversion_state.h"
#include "state/status.h"
#include "wangpc/emit.h"

namespace {

// A pointer, so lengths are taken from kBannerLineEnd; sizeof(kLineEnd) would give the size of a
// pointer.
constexpr const char* kLineEnd = kBannerLineEnd;
constexpr uint8_t kEntryClose[] = {'>', 0x0D, 0x0A};

enum class Form { kNone, kFile, kInline };

Form report_form(const ConversionState& s) {
    // The inline bit counts only together with the report bit; alone it yields kNone.
    if ((s.options.flags & kOptionReportTokens) == 0) return Form::kNone;
    if ((s.options.flags & kOptionReportInline) != 0) return Form::kInline;
    return Form::kFile;
}

// kOk to go on, kExceptionListWriteFailed to stop at once. A write that wrote
// nothing is recorded and the entry goes on, so that the token is still
// consumed whole.
[[nodiscard]] int16_t list_write(ConversionState& s, const void* bytes, size_t n) {
    switch (file_write(s.exceptions.fd, bytes, n)) {
        case WriteResult::kWritten:
            return kOk;
        case WriteResult::kWroteNothing:
            record_status(s, kWriteFailed, Grade::kWindDown);
            return kOk;
        case WriteResult::kFailed:
            break;
    }
    return record_status(s, kExceptionListWriteFailed, Grade::kStopAtOnce);
}

[[nodiscard]] int16_t write_banner(ConversionState& s) {
    // Set before writing, so a banner whose write wrote nothing is not repeated by the next entry.
    s.exceptions.banner_written = true;
    const char* path = s.output_path != nullptr ? s.output_path : "";
    struct Piece {
        const void* bytes;
        size_t n;
    };
    const Piece pieces[] = {
        {kBannerTitle, sizeof(kBannerTitle)},         {kLineEnd, sizeof(kBannerLineEnd) - 1},
        {kBannerFileLabel, sizeof(kBannerFileLabel)}, {path, std::strlen(path)},
        {kLineEnd, sizeof(kBannerLineEnd) - 1},       {kLineEnd, sizeof(kBannerLineEnd) - 1},
    };
    for (const Piece& p : pieces) {
        if (int16_t status = list_write(s, p.bytes, p.n); status != kOk) return status;
    }
    return kOk;
}

[[nodiscard]] int16_t open_entry(ConversionState& s, Form form) {
    const uint8_t* name = s.token_name_buf;
    if (form == Form::kInline) {
        emit_main_char(s, '<');
        for (int i = 0; i < kTokenNameLength; ++i) emit_main_char(s, name[i]);
        return kOk;
    }
    if (form != Form::kFile) return kOk;
    // The banner waits for the first entry, so a run without unlisted tokens appends nothing to
    // the list.
    if (!s.exceptions.banner_written) {
        if (int16_t status = write_banner(s); status != kOk) return status;
    }
    // Letters ABC give the four bytes <ABC here, and close_entry completes the line as <ABC> with
    // CR LF.
    uint8_t opening[1 + kTokenNameLength] = {'<', name[0], name[1], name[2]};
    return list_write(s, opening, sizeof(opening));
}

[[nodiscard]] int16_t close_entry(ConversionState& s, Form form) {
    if (form == Form::kInline) {
        emit_main_char(s, '>');
        emit_main_char(s, ' ');
        return kOk;
    }
    if (form != Form::kFile) return kOk;
    return list_write(s, kEntryClose, sizeof(kEntryClose));
}

}  // namespace

int16_t open_exception_list(ConversionState& s, const char* path) {
    if (report_form(s) == Form::kFile) {
        close_exception_list(s);
        s.exceptions.fd = open_file(path, kOpenAppend);
        if (s.exceptions.fd == -1)
            return record_status(s, kCannotOpenExceptionList, Grade::kStopAtOnce);
    }
    s.exceptions.banner_written = false;
    return kOk;
}

void close_exception_list(ConversionState& s) {
    // A negative descriptor means no list is open, so inline runs and repeated calls pass through
    // harmlessly.
    if (s.exceptions.fd < 0) return;
    file_close(s.exceptions.fd);
    s.exceptions.fd = -1;
}

// The token is consumed with everything nested in it.
int16_t log_exception_token(ConversionState& s) {
    Form form = report_form(s);
    if (int16_t status = open_entry(s, form); status != kOk) return status;
    // Runs for kNone too, since otherwise the token's remaining bytes would be read as document
    // text.
    skip_token(s);
    return close_entry(s, form);
}
