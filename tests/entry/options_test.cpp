/*
 * Checks how parse_options turns option strings into the flags and file paths held in a
 * ConversionState. A table covers the accepted options, each row run against a new state so that
 * nothing carries over to the next. The remaining tests cover values around the 79-character
 * limit: a path is kept whole or refused with a status, while the definitions list value is
 * shortened.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "entry/options.h"
#include "state/conversion_state.h"

namespace {

// One table row: the options passed together in order, then the flags, the two paths and the
// status expected afterwards. A row that names no status expects 0.
struct OptionCase {
    std::vector<const char*> options;
    uint16_t flags;
    const char* intermediate;
    const char* exceptions;
    int16_t status = 0;
};

// Flags add up bit by bit: /V0, /N and /PC give 0x0001 + 0x0100 + 0x0080 + 0x0028 = 0x01A9. In the
// path rows a one-character name after a separator gives way to the default file name, as /tmp/x
// becomes /tmp/QLX99INT.TMP, while a longer name such as DOC.TMP stays.
const OptionCase option_cases[] = {
    // each option alone: the bits it sets beside the start bit 0x0001
    {{"/PE"}, 0x0009, "QLX99INT.TMP", "EXCEPT.LST"},
    {{"/PC"}, 0x0029, "QLX99INT.TMP", "EXCEPT.LST"},
    {{"/T=x"}, 0x0011, "x", "EXCEPT.LST"},
    {{"/B"}, 0x0001, "QLX99INT.TMP", "EXCEPT.LST"},
    {{"/N"}, 0x0081, "QLX99INT.TMP", "EXCEPT.LST"},
    {{"/D"}, 0x0005, "QLX99INT.TMP", "EXCEPT.LST"},
    {{"/O"}, 0x0041, "QLX99INT.TMP", "EXCEPT.LST"},
    {{"/V3"}, 0x0101, "QLX99INT.TMP", "EXCEPT.LST"},
    {{"/F=x"}, 0x0201, "QLX99INT.TMP", "EXCEPT.LST"},
    // what QLXT always passes
    {{"/V0", "/N"}, 0x0181, "QLX99INT.TMP", "EXCEPT.LST"},
    {{"/V0", "/N", "/PE"}, 0x0189, "QLX99INT.TMP", "EXCEPT.LST"},
    {{"/V0", "/N", "/PC"}, 0x01A9, "QLX99INT.TMP", "EXCEPT.LST"},
    {{"/pc"}, 0x0029, "QLX99INT.TMP", "EXCEPT.LST"},
    {{"/PEX"}, 0x0009, "QLX99INT.TMP", "EXCEPT.LST"},
    {{"/pe=D:\\LOGS\\x"}, 0x0009, "QLX99INT.TMP", "D:\\LOGS\\EXCEPT.LST"},
    {{"/PE=/var/log/x"}, 0x0009, "QLX99INT.TMP", "/var/log/EXCEPT.LST"},
    {{"/PE=x.lst"}, 0x0009, "QLX99INT.TMP", "x.lst"},
    // the later of two path options wins
    {{"/T=C:\\WORK\\x", "/T=D:\\TMP\\x"}, 0x0011, "D:\\TMP\\QLX99INT.TMP", "EXCEPT.LST"},
    // the last character itself is never tested
    {{"/T=C:\\WORK\\"}, 0x0011, "C:\\WORK\\", "EXCEPT.LST"},
    {{"/T=C:\\WORK\\DOC.TMP"}, 0x0011, "C:\\WORK\\DOC.TMP", "EXCEPT.LST"},
    {{"/T=/tmp/x"}, 0x0011, "/tmp/QLX99INT.TMP", "EXCEPT.LST"},
    {{"/T=a"}, 0x0011, "a", "EXCEPT.LST"},
    {{"/T="}, 0x0011, "", "EXCEPT.LST"},
    // no equals sign, unknown options, the /I swap
    {{"/T", "/P", "/X"}, 0x0001, "QLX99INT.TMP", "EXCEPT.LST"},
    {{"/I"}, 0x0002, "QLX99INT.TMP", "EXCEPT.LST"},
    {{"/I", "/B"}, 0x0003, "QLX99INT.TMP", "EXCEPT.LST"},
    {{"/d", "/o", "/f=x"}, 0x0245, "QLX99INT.TMP", "EXCEPT.LST"},
    {{""}, 0x0001, "QLX99INT.TMP", "EXCEPT.LST"},
};

TEST(Options, TableOfCases) {
    for (const auto& c : option_cases) {
        ConversionState s;
        int16_t status = parse_options(s, static_cast<int16_t>(c.options.size()), c.options.data());
        // Only the last option of the row is printed, so a failure in a row with several options
        // is labelled by its final one.
        std::string label = c.options.empty() ? "" : c.options.back();
        EXPECT_EQ(status, c.status) << label;
        EXPECT_EQ(s.options.flags, c.flags) << label;
        EXPECT_STREQ(s.options.intermediate_path, c.intermediate) << label;
        EXPECT_STREQ(s.options.exception_list_path, c.exceptions) << label;
    }
}

// A path that does not fit its buffer is refused, never cut: a cut path names
// another file, which the filter would truncate or delete.
TEST(Options, PathsThatDoNotFitAreRefused) {
    // With "/x" the value has 72 characters and would fit as given. It overflows once the default
    // name replaces the x: 71 + 12 = 83 for QLX99INT.TMP and 71 + 10 = 81 for EXCEPT.LST, both
    // above 79.
    std::string dir(70, 'd');
    struct Refusal {
        std::string option;
        int16_t status;
    } refusals[] = {
        {"/T=" + std::string(80, 'a'), 3},
        {"/T=" + dir + "/x", 3},  // 72 + "QLX99INT.TMP" > 79
        {"/PE=" + std::string(80, 'a'), 6},
        {"/PE=" + dir + "/x", 6},
    };
    for (const auto& r : refusals) {
        ConversionState s;
        const char* options[] = {r.option.c_str()};
        EXPECT_EQ(parse_options(s, 1, options), r.status) << r.option;
        // A refused option leaves both default paths in place, with no part of the long value
        // copied.
        EXPECT_STREQ(s.options.intermediate_path, "QLX99INT.TMP");
        EXPECT_STREQ(s.options.exception_list_path, "EXCEPT.LST");
    }
}

TEST(Options, PathsThatJustFitAreKept) {
    // The limit counts the value without its "/T=" prefix: 79 characters are kept, and the 80 of
    // the test above are refused.
    std::string value(79, 'p');
    std::string option = "/T=" + value;
    ConversionState s;
    const char* options[] = {option.c_str()};
    EXPECT_EQ(parse_options(s, 1, options), 0);
    EXPECT_EQ(std::string(s.options.intermediate_path), value);
}

// Unlike the two paths, a long /F value is no error: the status stays 0 and the first 79 of the
// 100 characters are kept.
TEST(Options, DefinitionsListValueIsCut) {
    std::string option = "/F=" + std::string(100, 'f');
    ConversionState s;
    const char* options[] = {option.c_str()};
    EXPECT_EQ(parse_options(s, 1, options), 0);
    EXPECT_EQ(std::string(s.options.definitions_list_path), std::string(79, 'f'));
}

}  // namespace
