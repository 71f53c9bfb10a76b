// Whole conversions run again and again with faults, cancels and mixed inputs,
// and what each one leaves behind.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "support/conversion.h"
#include "support/test_support.h"

namespace qt {

constexpr int kReportCount = 51;

// 0, 2 ... 100: what the host sees from a conversion that reaches its finish.
std::vector<int16_t> every_report();

// An intermediate file that reaches most of the filter: the leading token,
// layout tokens and a tab-stop chain, both running texts, attributes, line
// ends, tabs, indents, character codes, placeholders, a silent token, two
// unlisted tokens (one with a nested token), page breaks and a page long
// enough to close by itself. About 12 KB, so the reader refills its buffer.
std::string representative_input();
// Unlisted tokens in representative_input(), each one entry in the list.
constexpr int kRepresentativeReports = 2;

// What a conversion started from a Scene left behind.
struct Outcome {
    ConversionRun run;
    bool list_left = false;
    std::string list;                      // the exception list's bytes
    std::vector<std::string> stray_files;  // anything but in.tmp, out.wpc and EXCEPT.LST
    int queues_left = 0;
    int64_t heap_blocks_leaked = 0;
    FaultPlan calls;  // the platform calls the conversion made
};

// One conversion set-up, run as often as needed in the same directory. Each
// run starts from the same files: the input, no document, and the exception
// list holding `old_list` (or no list at all when `list_exists` is false).
class Scene {
  public:
    // By default the list exists with earlier_list_section() in it and the
    // option is "/PE=" with the list's path.
    explicit Scene(std::string input);

    std::string input;
    std::string option;
    bool list_exists = true;
    std::string old_list;

    // `faults` is armed for the QLXT call only (its counts are ignored);
    // cancel_at is the index of the report that returns -1.
    Outcome run(const FaultPlan& faults = {}, int cancel_at = -1) const;
    std::string list_path() const { return dir_.file("EXCEPT.LST"); }
    const TempDir& dir() const { return dir_; }

  private:
    TempDir dir_;
};

// A list as an earlier conversion left it: one section with one entry.
std::string earlier_list_section();
// The section header a conversion of this scene writes before its entries.
std::string section_header(const Scene& scene);

// gtest checks every run must pass, whatever happened in it: no descriptor,
// heap block, queue or stray file left, and the old list content kept.
void expect_nothing_left(const Scene& scene, const Outcome& o, const std::string& where);

// The reports seen are a prefix of every_report(), short of the finish.
void expect_unfinished_progress(const Outcome& o, const std::string& where);

// Every problem the document checker finds, one per line; "" when none.
std::string document_problems(const Bytes& document);

}  // namespace qt
