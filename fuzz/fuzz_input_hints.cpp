// libFuzzer target over qlxconv's scan of an input file: any bytes give
// facts that hold for those bytes, and hints that can be printed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "input_hints.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qlxconv::InputFacts f = qlxconv::scan_bytes(data, size);
    if (f.size != static_cast<long long>(size)) abort();
    if (f.end_byte_offset >= f.size) abort();
    if (f.end_byte_offset >= 0 && data[f.end_byte_offset] != 255) abort();
    if (f.control_bytes > f.sampled || f.sampled > f.size) abort();
    bool marked = f.mark != qlxconv::ByteOrderMark::kNone;
    if (marked && (size < 2 || (data[0] != 0xFF && data[0] != 0xFE && data[0] != 0))) abort();
    size_t lines = qlxconv::input_hints(f, "in.int").size();
    size_t expected = (f.end_byte_offset >= 0 ? 1 : 0) + (marked || f.looks_binary() ? 1 : 0);
    if (lines != expected) abort();
    return 0;
}
