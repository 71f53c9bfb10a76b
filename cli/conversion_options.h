// The options that shape one conversion, shared by convert and batch.
#pragma once

#include <string>
#include <vector>

namespace qlxconv {

// Limits of the filter's argument buffers, in bytes without the terminator.
constexpr size_t kMaxOutputPath = 79;
constexpr size_t kMaxLocation = 76;
constexpr size_t kMaxExtraOption = 79;
constexpr size_t kMaxHostVersion = 7;  // the filter keeps no more of it
constexpr size_t kMaxOptionPath = 79;  // a path an option sets ("/T=", "/PE=")

enum class ExtraOption { kNone, kExceptions, kInlineExceptions, kRaw };

struct ConversionOptions {
    bool consume = false;
    ExtraOption extra = ExtraOption::kNone;
    std::string exceptions_path;  // empty: the filter's default list
    std::string raw_option;       // --option, as it stands
    std::string host_version;
    int progress = -1;  // 1 --progress, 0 --no-progress, -1 decide by the terminal
    bool verbose = false;
    bool split = false;  // convert in pieces rather than stop at the page limit
    std::string library;
};

// The extra option string handed to the filter ("" for none).
std::string extra_option_string(const ConversionOptions& o);

// The path the filter will make of an option's path value: a value that
// ends in a directory and one more character ("logs/x") gets the default
// file name in place of that character.
std::string filter_option_path(const std::string& value, const std::string& default_name);

// The exception list the filter will write, or "" when there is none. A
// relative default lands in the current directory.
std::string exception_list_path(const ConversionOptions& o);

// Checks that the options fit the filter's buffers. 0, or the status the
// filter would give (3, 6), or kExitUsage, with a message.
int check_conversion_options(const ConversionOptions& o, std::string& error);

}  // namespace qlxconv
