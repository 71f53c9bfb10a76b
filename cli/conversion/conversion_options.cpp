/*
 * Builds the one option string the filter gets and works out from it whether an exception list is
 * written, and where. The list's path, the filter's option and the checks all start from
 * extra_option_string, so a raw option and the named choices meet the same rules.
 * exception_list_path gives the place the user asked for, while filter_extra_option points the
 * filter at a private file instead.
 */
#include "conversion/conversion_options.h"

#include "exit_codes.h"
#include "format/options.h"
#include "qlx26t.h"

namespace qlxconv {

namespace {}  // namespace

std::string extra_option_string(const ConversionOptions& o) {
    switch (o.extra) {
        case ExtraOption::kNone:
            return "";
        case ExtraOption::kExceptions:
            return o.exceptions_path.empty() ? "/PE" : "/PE=" + o.exceptions_path;
        case ExtraOption::kInlineExceptions:
            return "/PC";
        case ExtraOption::kRaw:
            return o.raw_option;
    }
    return "";
}

std::string filter_option_path(const std::string& value, const std::string& default_name) {
    // The last character of such a value gives way to default_name; what stands before it is kept.
    if (names_default_file(value.c_str(), value.size()))
        return value.substr(0, value.size() - 1) + default_name;
    return value;
}

std::string exception_list_path(const ConversionOptions& o) {
    // Which form the filter picks: "/PE=" sets the path, "/PE..." uses the
    // default, "/PC" writes no file; the same rows an --option goes through.
    std::string option = extra_option_string(o);
    // The longer form is tested first, since "/PE=list.txt" also begins with "/PE". sizeof counts
    // the closing zero byte, hence the minus one.
    if (option_matches(option.c_str(), kOptionListToFile))
        return filter_option_path(option.substr(sizeof kOptionListToFile - 1),
                                  kDefaultExceptionList);
    if (option_matches(option.c_str(), kOptionList)) return kDefaultExceptionList;
    return "";
}

std::string filter_extra_option(const ConversionOptions& o, const std::string& private_list) {
    if (!exception_list_path(o).empty()) return "/PE=" + private_list;
    return extra_option_string(o);
}

int check_conversion_options(const ConversionOptions& o, std::string& error) {
    // An empty raw option would otherwise pass for no option at all.
    if (o.extra == ExtraOption::kRaw && o.raw_option.empty()) {
        error = "--option needs a non-empty option such as /PE or /PC";
        return kExitUsage;
    }
    std::string extra = extra_option_string(o);
    if (option_matches(extra.c_str(), kOptionIntermediate)) {
        // The filter would read that file instead of INPUT, and then delete it.
        error = "--option " + extra +
                " would make the filter read and then delete that file instead of INPUT; "
                "give the file as INPUT (with --consume to have it removed once converted)";
        return kExitUsage;
    }
    // With an exception list the user's path is replaced by the private one before the filter sees
    // it, so its length does not count here.
    if (exception_list_path(o).empty() && extra.size() > kMaxExtraOption) {
        error = "the option " + extra + " is " + std::to_string(extra.size()) +
                " bytes; the filter takes at most " + std::to_string(kMaxExtraOption);
        return kExitUsage;
    }
    return 0;
}

}  // namespace qlxconv
