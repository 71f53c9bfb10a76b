// libFuzzer target over qlxconv's scan of an input: the file reader and the
// reader of bytes in memory give the same facts, the facts hold for those
// bytes (the 255 is where the filter itself stops, the control bytes are
// among the filter's stray bytes), and the hints say each fact once.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>

#include "conversion/input_hints.h"
#include "support/filter_reading.h"

namespace {

[[noreturn]] void broken(const char* what) {
    fprintf(stderr, "invariant broken: %s\n", what);
    abort();
}

const std::string& file_path() {
    static const std::string path = [] {
        std::string dir = "/tmp/qlx-hints-XXXXXX";
        if (mkdtemp(dir.data()) == nullptr) broken("no temporary directory");
        return dir + "/in.int";
    }();
    return path;
}

bool same_facts(const qlxconv::InputFacts& a, const qlxconv::InputFacts& b) {
    return a.size == b.size && a.end_byte_offset == b.end_byte_offset && a.mark == b.mark &&
           a.sampled == b.sampled && a.control_bytes == b.control_bytes &&
           a.nul_bytes == b.nul_bytes && a.compression == b.compression &&
           a.scanned_as == b.scanned_as;
}

// A source's head: the same through both readers; every byte of the head
// sampled; its control bytes below 32, its NULs among them; and where no 255,
// no byte from 128 up and none a text holds of a terminal's (a backspace, an
// ESC) lies in the head, the stream's very count.
void check_source(const uint8_t* data, size_t size, const qlxconv::InputFacts& stream) {
    using qlxconv::ScanAs;
    qlxconv::InputFacts f = qlxconv::scan_bytes(data, size, ScanAs::kSource);
    qlxconv::InputFacts from_file;
    std::string error;
    if (!qlxconv::scan_input(file_path(), from_file, error, ScanAs::kSource))
        broken("the file could not be read as a source");
    if (!same_facts(f, from_file)) broken("the file and memory readers disagree on a source");
    if (f.size != static_cast<long long>(size) || f.end_byte_offset != -1) broken("source size");
    if (f.sampled != std::min<long long>(f.size, 64 * 1024))
        broken("a source's head is not all sampled");
    if (f.nul_bytes > f.control_bytes || f.control_bytes > f.sampled) broken("source counts");
    if (f.mark != stream.mark || f.compression != stream.compression) broken("head facts");
    bool not_plain = false;
    for (long long i = 0; i < f.sampled; ++i)
        not_plain = not_plain || data[i] >= 0x80 || data[i] == '\b' || data[i] == 0x1B;
    if (!not_plain && stream.sampled == f.sampled && f.control_bytes != stream.control_bytes)
        broken("a plain head counted otherwise as a source than as a stream");
}

bool is_text_control(uint8_t b) {
    return b == '\t' || b == '\n' || b == '\f' || b == '\r';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qlxconv::InputFacts f = qlxconv::scan_bytes(data, size);
    if (f.size != static_cast<long long>(size)) broken("size");

    {
        std::ofstream(file_path(), std::ios::binary)
            .write(reinterpret_cast<const char*>(data), static_cast<long>(size));
    }
    qlxconv::InputFacts from_file;
    std::string error;
    if (!qlxconv::scan_input(file_path(), from_file, error)) broken("the file could not be read");
    if (!same_facts(f, from_file)) broken("the file reader and the memory reader disagree");
    check_source(data, size, f);
    unlink(file_path().c_str());

    qt::FilterReading filter =
        qt::filter_reading(std::string_view(reinterpret_cast<const char*>(data), size));
    const StreamItem& end = filter.items.back();
    if (!filter.page_limit) {
        long long stop = end.end_byte ? static_cast<long long>(end.begin) : -1;
        if (f.end_byte_offset != stop) broken("the 255 is not where the filter stops");
    }
    long long stray = 0;
    for (const StreamItem& i : filter.items) {
        if (i.kind == ItemKind::kStray && static_cast<long long>(i.begin) < f.sampled &&
            !is_text_control(data[i.begin]))
            ++stray;
    }
    if (!filter.page_limit && stray != f.control_bytes)
        broken("control bytes other than the filter's stray bytes");

    bool marked = f.mark != qlxconv::ByteOrderMark::kNone;
    if (marked && (size < 2 || (data[0] != 0xFF && data[0] != 0xFE && data[0] != 0)))
        broken("a mark where none is");
    size_t lines = qlxconv::input_hints(f, "in.int").size();
    size_t expected = (f.end_byte_offset >= 0 ? 1 : 0) + (marked || f.looks_binary() ? 1 : 0);
    if (lines != expected) broken("hints");
    return 0;
}
