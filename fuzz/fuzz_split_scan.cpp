// libFuzzer target over the stream scanner of qlxconv --split. For any input
// it checks that the cut points lie strictly inside the document, in order,
// and that what a piece repeats at its start and its end is made of whole
// tokens that leave the stream outside any token and running text: text
// after it is text again.
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>

#include "split_scan.h"

namespace {

constexpr size_t kMaxCutsChecked = 64;  // a preamble per cut would make long inputs slow

[[noreturn]] void broken(const char* what) {
    fprintf(stderr, "invariant broken: %s\n", what);
    abort();
}

std::span<const uint8_t> bytes(const std::string& s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// "a b" after the bytes: the b starts a word only when they left the
// scanner in plain body text.
bool ends_in_body_text(const std::string& bytes_before) {
    std::string probe = bytes_before + "a b";
    qlxconv::SplitScan again = qlxconv::scan_for_split(bytes(probe));
    return !again.cuts.empty() && again.cuts.back().offset == probe.size() - 1 &&
           again.cuts.back().kind == qlxconv::CutKind::kWord;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::span<const uint8_t> stream(data, size);
    qlxconv::SplitScan scan = qlxconv::scan_for_split(stream);
    if (scan.document_end > size) broken("document end past the input");
    size_t previous = 0;
    for (const qlxconv::CutPoint& c : scan.cuts) {
        if (c.offset <= previous) broken("cut points not strictly ascending from 0");
        if (c.offset >= scan.document_end) broken("cut point at or past the document end");
        previous = c.offset;
    }
    size_t step = scan.cuts.size() / kMaxCutsChecked + 1;
    for (size_t i = 0; i < scan.cuts.size(); i += step) {
        std::string preamble = qlxconv::piece_preamble(scan, stream, scan.cuts[i].offset);
        if (!ends_in_body_text(preamble)) broken("preamble does not end in body text");
        std::string postscript = qlxconv::piece_postscript(scan, stream, scan.cuts[i].offset);
        if (!ends_in_body_text(postscript)) broken("postscript does not end in body text");
    }
    return 0;
}
