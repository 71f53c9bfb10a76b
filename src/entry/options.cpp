#include "entry/options.h"

#include <cstring>

#include "state/conversion_state.h"
#include "state/status.h"

namespace {

using OptionHandler = int16_t (*)(ConversionState& s, const char* option);

struct OptionRow {
    const char* name;
    uint16_t bits;
    OptionHandler handler;
};

// Copies the value after a path option's name into a path buffer and, when
// the value ends in a directory followed by one character, replaces that
// character by the default file name. Returns false, leaving the buffer as
// it was, when the result would not fit: a cut path would name another file.
bool set_path(char* buffer, const char* value, const char* default_name) {
    size_t len = std::strlen(value);
    if (len > kMaxPathLength) return false;
    char path[kPathBufferSize];
    std::memcpy(path, value, len + 1);
    if (len >= 2 && (path[len - 2] == '\\' || path[len - 2] == '/')) {
        size_t name_len = std::strlen(default_name);
        if (len - 1 + name_len > kMaxPathLength) return false;
        std::memcpy(path + len - 1, default_name, name_len + 1);
    }
    std::memcpy(buffer, path, sizeof path);
    return true;
}

int16_t set_exception_list_path(ConversionState& s, const char* option) {
    if (set_path(s.options.exception_list_path, option + 4, "EXCEPT.LST")) return kOk;
    return record_status(s, kCannotOpenExceptionList, Grade::kStopAtOnce);
}

int16_t set_intermediate_path(ConversionState& s, const char* option) {
    if (set_path(s.options.intermediate_path, option + 3, "QLX99INT.TMP")) return kOk;
    return record_status(s, kCannotOpenInput, Grade::kStopAtOnce);
}

// Nothing reads the definitions list, so a value that does not fit is cut.
int16_t set_definitions_list_path(ConversionState& s, const char* option) {
    char value[kPathBufferSize];
    std::strncpy(value, option + 3, kMaxPathLength);
    value[kMaxPathLength] = '\0';
    set_path(s.options.definitions_list_path, value, "QLXDEF.LST");
    return kOk;
}

int16_t swap_start_bit(ConversionState& s, const char*) {
    s.options.flags = static_cast<uint16_t>((s.options.flags & ~kOptionStart) | kOptionI);
    return kOk;
}

// The version text is accepted and read by nothing.
int16_t accept_version(ConversionState&, const char*) {
    return kOk;
}

// clang-format off
constexpr OptionRow option_table[] = {
    //  name    bits                                       handler
    {"/PE=", kOptionReportTokens,                        set_exception_list_path},
    {"/PE",  kOptionReportTokens,                        nullptr},
    {"/PC",  kOptionReportTokens | kOptionReportInline,  nullptr},
    {"/T=",  kOptionIntermediatePath,                    set_intermediate_path},
    {"/B",   kOptionStart,                               nullptr},
    {"/N",   kOptionN,                                   nullptr},
    {"/I",   kOptionI,                                   swap_start_bit},
    {"/D",   kOptionD,                                   nullptr},
    {"/O",   kOptionO,                                   nullptr},
    {"/V",   kOptionVersion,                             accept_version},
    {"/F=",  kOptionDefinitionsPath,                     set_definitions_list_path},
};
// clang-format on

// Only the first three characters are case-folded; every name has all its
// letters among them.
bool matches(const char* option, const char* name) {
    for (size_t i = 0; name[i] != '\0'; ++i) {
        char c = option[i];
        if (c == '\0') return false;
        if (i < 3 && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != name[i]) return false;
    }
    return true;
}

}  // namespace

int16_t parse_options(ConversionState& s, int16_t count, const char* const* options) {
    s.options.flags = kOptionStart;
    for (int16_t i = 0; i < count; ++i) {
        for (const OptionRow& row : option_table) {
            if (!matches(options[i], row.name)) continue;
            s.options.flags |= row.bits;
            if (row.handler != nullptr) {
                int16_t status = row.handler(s, options[i]);
                if (status != kOk) return status;
            }
            break;
        }
    }
    return kOk;
}

int16_t path_option_refusal(const char* option) {
    if (matches(option, "/PE=")) return kCannotOpenExceptionList;
    if (matches(option, "/T=")) return kCannotOpenInput;
    return kOk;
}
