#include "entry/options.h"

#include <cstring>

#include "format/options.h"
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
    if (names_default_file(path, len)) {
        size_t name_len = std::strlen(default_name);
        if (len - 1 + name_len > kMaxPathLength) return false;
        std::memcpy(path + len - 1, default_name, name_len + 1);
    }
    std::memcpy(buffer, path, sizeof path);
    return true;
}

int16_t set_exception_list_path(ConversionState& s, const char* option) {
    if (set_path(s.options.exception_list_path, option + sizeof kOptionListToFile - 1,
                 kDefaultExceptionList))
        return kOk;
    return record_status(s, kCannotOpenExceptionList, Grade::kStopAtOnce);
}

int16_t set_intermediate_path(ConversionState& s, const char* option) {
    if (set_path(s.options.intermediate_path, option + sizeof kOptionIntermediate - 1,
                 kDefaultIntermediate))
        return kOk;
    return record_status(s, kCannotOpenInput, Grade::kStopAtOnce);
}

// Nothing reads the definitions list, so a value that does not fit is cut.
int16_t set_definitions_list_path(ConversionState& s, const char* option) {
    char value[kPathBufferSize];
    std::strncpy(value, option + sizeof kOptionDefinitions - 1, kMaxPathLength);
    value[kMaxPathLength] = '\0';
    set_path(s.options.definitions_list_path, value, kDefaultDefinitionsList);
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
    {kOptionListToFile,   kOptionReportTokens,                        set_exception_list_path},
    {kOptionList,         kOptionReportTokens,                        nullptr},
    {kOptionListInline,   kOptionReportTokens | kOptionReportInline,  nullptr},
    {kOptionIntermediate, kOptionIntermediatePath,                    set_intermediate_path},
    {"/B",   kOptionStart,                               nullptr},
    {"/N",   kOptionN,                                   nullptr},
    {"/I",   kOptionI,                                   swap_start_bit},
    {"/D",   kOptionD,                                   nullptr},
    {"/O",   kOptionO,                                   nullptr},
    {"/V",   kOptionVersion,                             accept_version},
    {kOptionDefinitions,  kOptionDefinitionsPath,                     set_definitions_list_path},
};
// clang-format on

}  // namespace

int16_t parse_options(ConversionState& s, int16_t count, const char* const* options) {
    s.options.flags = kOptionStart;
    for (int16_t i = 0; i < count; ++i) {
        for (const OptionRow& row : option_table) {
            if (!option_matches(options[i], row.name)) continue;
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
    if (option_matches(option, kOptionListToFile)) return kCannotOpenExceptionList;
    if (option_matches(option, kOptionIntermediate)) return kCannotOpenInput;
    return kOk;
}
