// The options that shape one conversion, shared by convert and batch.
#pragma once

#include <string>
#include <vector>

#include "format/options.h"

namespace qlxconv {

// The filter keeps at most this much of an extra option it is handed as it
// stands; qlxconv's own options give it short names instead.
constexpr size_t kMaxExtraOption = kMaxPathLength;

enum class ExtraOption { kNone, kExceptions, kInlineExceptions, kRaw };

// How a source that is not an intermediate file becomes one.
struct SourceOptions {
    std::string from;  // a format name; empty: guessed from the name, then the content
    std::string header;
    std::string footer;
    bool header_given = false;  // --header "" clears a header the source brings
    bool footer_given = false;
    int left_margin = -1;  // -1: the filter's default
    int right_margin = -1;
    int pitch = -1;
    bool reflow = false;
    // pandoc may read the files the document names (--trust-input).
    bool trust_input = false;
};

struct ConversionOptions {
    bool consume = false;
    ExtraOption extra = ExtraOption::kNone;
    std::string exceptions_path;  // empty: the filter's default list
    std::string raw_option;       // --option, as it stands
    std::string host_version;
    int progress = -1;  // 1 --progress, 0 --no-progress, -1 decide by the terminal
    bool verbose = false;
    bool split = false;  // convert in pieces rather than stop at the page limit
    bool quiet = false;  // no progress, no warnings; failures are still reported
    std::string library;
    SourceOptions source;
};

// The extra option as the user gave it, in the filter's form ("" for none).
std::string extra_option_string(const ConversionOptions& o);

// The extra option the filter is handed: an exception list in the file form
// becomes private_list, a name inside the private directory, since the
// user's list is appended to only once the run has ended.
std::string filter_extra_option(const ConversionOptions& o, const std::string& private_list);

// The path the filter will make of an option's path value: a value that
// ends in a directory and one more character ("logs/x") gets the default
// file name in place of that character.
std::string filter_option_path(const std::string& value, const std::string& default_name);

// The exception list the filter will write, or "" when there is none. A
// relative default lands in the current directory.
std::string exception_list_path(const ConversionOptions& o);

// Checks that the options can work. 0, or kExitUsage with a message.
int check_conversion_options(const ConversionOptions& o, std::string& error);

}  // namespace qlxconv
