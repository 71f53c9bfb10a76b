// The exported entry point. It owns the one process-wide ConversionState.
#include "qlx26t.h"

#include <cstring>

#include "entry/driver.h"
#include "entry/options.h"
#include "entry/qlxt.h"
#include "input/queue.h"
#include "platform/platform.h"
#include "state/conversion_state.h"
#include "state/status.h"

namespace {

// The public constants and the internal codes are the same numbers.
constexpr int kPublicCodes[][2] = {
    {QLXT_OK, kOk},
    {QLXT_CANNOT_CREATE_OUTPUT, kCannotCreateOutput},
    {QLXT_READ_ERROR, kReadError},
    {QLXT_CANNOT_OPEN_INPUT, kCannotOpenInput},
    {QLXT_WRITE_FAILED, kWriteFailed},
    {QLXT_READ_PAST_END, kReadPastEnd},
    {QLXT_CANNOT_OPEN_EXCEPTION_LIST, kCannotOpenExceptionList},
    {QLXT_EXCEPTION_LIST_WRITE_FAILED, kExceptionListWriteFailed},
    {QLXT_OUT_OF_MEMORY, kOutOfMemory},
    {QLXT_WROTE_NOTHING, kWroteNothing},
    {QLXT_PAGE_INDEX_FULL, kPageIndexFull},
    {QLXT_STRAY_BYTE, kStrayByte},
    {QLXT_CANCELLED, kCancelled},
};
constexpr bool public_codes_match() {
    for (const auto& pair : kPublicCodes)
        if (pair[0] != pair[1]) return false;
    return true;
}
static_assert(public_codes_match());

constexpr size_t kMaxVersionText = 7;
constexpr size_t kMaxLocation = kMaxPathLength - 3;  // behind "/T="

// The library's identity, kept in the binary where tools that list a module's
// strings find it.
[[gnu::used]] constexpr char kModuleName[] = "QLX26T";
[[gnu::used]] constexpr char kModuleDescription[] = "Quillerstrand conversion for Wang PC 3.0";

ConversionState g_state;
bool g_bytes_alone = false;

const char* or_empty(const char* text) {
    return text != nullptr ? text : "";
}

void copy_cut(char* buffer, const char* text, size_t max) {
    size_t len = std::strlen(text);
    if (len > max) len = max;
    std::memcpy(buffer, text, len);
    buffer[len] = '\0';
}

// Fills the argument buffers and the vector. kOk, or the status that refuses
// an argument too long for its buffer: a cut path would name another file.
[[nodiscard]] int16_t build_arguments(ConversionState& s, const char* location,
                                      const char* output_path, const char* version,
                                      const char* extra_option, int16_t& argc) {
    if (std::strlen(output_path) > kMaxPathLength)
        return record_status(s, kCannotCreateOutput, Grade::kStopAtOnce);
    if (std::strlen(location) > kMaxLocation)
        return record_status(s, kCannotOpenInput, Grade::kStopAtOnce);
    if (std::strlen(extra_option) > kMaxPathLength) {
        int16_t refusal = path_option_refusal(extra_option);
        if (refusal != kOk)
            return record_status(s, static_cast<Status>(refusal), Grade::kStopAtOnce);
    }

    std::memcpy(s.args.location, "/T=", 3);
    copy_cut(s.args.location + 3, location, kMaxLocation);
    copy_cut(s.args.output_path, output_path, kMaxPathLength);
    std::memcpy(s.args.version, "/V", 2);
    copy_cut(s.args.version + 2, *version != '\0' ? version : "0", kMaxVersionText);
    copy_cut(s.args.extra_option, extra_option, kMaxPathLength);

    argc = 0;
    s.args.argv[argc++] = "";
    s.args.argv[argc++] = s.args.output_path;
    s.args.argv[argc++] = s.args.version;
    s.args.argv[argc++] = "/N";
    if (*location != '\0') s.args.argv[argc++] = s.args.location;
    if (*extra_option != '\0') s.args.argv[argc++] = s.args.extra_option;
    return kOk;
}

}  // namespace

void qlxt_take_bytes_alone(bool alone) {
    g_bytes_alone = alone;
}

const ConversionState& qlxt_state() {
    return g_state;
}

extern "C" __attribute__((visibility("default"))) int16_t QLXT(const char* intermediate_location,
                                                               const char* output_path,
                                                               const char* version,
                                                               const char* extra_option,
                                                               ProgressCallback progress) {
    ConversionState& s = g_state;
    s = ConversionState{};
    s.bytes_alone = g_bytes_alone;
    s.queue_table = &library_queue_table();
    s.progress.callback = progress;

    int16_t argc = 0;
    int16_t status = build_arguments(s, or_empty(intermediate_location), or_empty(output_path),
                                     or_empty(version), or_empty(extra_option), argc);
    if (status != kOk) return status;

    status = run_conversion(s, argc, s.args.argv);
    // A cancel without a fatal status removes the document, even when a warning
    // is pending: the host asked for no document.
    if (s.abort_requested && !is_fatal(status)) {
        file_delete(s.args.output_path);
        return kCancelled;
    }
    return status;
}
