// libFuzzer target that holds the format's model of how pages fill
// (format/page_fill.h), which --split cuts intermediate inputs by, against
// the filter: for every input, the filter's document has exactly the body
// pages the model predicts, each with its text and run-list sizes, and
// status 11 exactly where the model meets the page limit. The same holds
// for the piece --split would write from a cut point on: its preamble
// scanned apart from the stream after it, as --split reads the two.
//
// Input layout: byte 0 chooses what is converted, the rest makes the stream.
//   bit 0  the rest is a generator's choices (tests/support/page_fill_check),
//          else the stream itself
//   bit 1  unlisted tokens marked in the text (/PC)
//   bit 2  a piece from a cut point on, the cut point chosen by byte 1
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>

#include "split/split_scan.h"
#include "support/page_fill_check.h"

namespace {

constexpr uint8_t kGenerated = 0x01;
constexpr uint8_t kMarkInline = 0x02;
constexpr uint8_t kPiece = 0x04;

std::span<const uint8_t> bytes(const std::string& s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    uint8_t control = data[0];
    std::span<const uint8_t> rest(data + 2, size - 2);
    std::string stream = (control & kGenerated) != 0
                             ? qt::generated_stream(rest)
                             : std::string(reinterpret_cast<const char*>(rest.data()), rest.size());
    std::string option = (control & kMarkInline) != 0 ? "/PC" : "";
    std::string fault;
    if ((control & kPiece) == 0) {
        fault = qt::page_fill_difference(stream, option);
    } else {
        qlxconv::SplitScan scan = qlxconv::scan_for_split(bytes(stream));
        if (scan.cuts.empty()) return 0;
        size_t cut = scan.cuts[data[1] % scan.cuts.size()].offset;
        std::string preamble = qlxconv::piece_preamble(scan, bytes(stream), cut);
        fault = qt::page_fill_difference(preamble + stream.substr(cut), option, preamble.size());
    }
    if (!fault.empty()) {
        fprintf(stderr, "invariant broken: %s", fault.c_str());
        abort();
    }
    return 0;
}
