// libFuzzer target holding the format's stream scanner against the filter:
// every text stretch, token and stray byte ends where the filter's own
// reader, lexer and handlers end it, and where the scanner says a byte 255
// ends the document, converting the input cut right after it gives the
// same status and the same document as converting all of it. Its passes
// over stretches are held against its byte-by-byte reading too, whole and
// fed in pieces of many sizes.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "format/stream_scan.h"
#include "qlx26t.h"
#include "support/filter_reading.h"

namespace {

[[noreturn]] void broken(const std::string& what) {
    fprintf(stderr, "invariant broken: %s\n", what.c_str());
    abort();
}

struct Paths {
    std::string dir, input, output;
};

const Paths& paths() {
    static const Paths p = [] {
        std::string dir = "/tmp/qlx-scan-XXXXXX";
        if (mkdtemp(dir.data()) == nullptr) broken("no temporary directory");
        return Paths{dir, dir + "/in.tmp", dir + "/out.wpc"};
    }();
    return p;
}

struct Converted {
    int16_t status;
    std::string document;
};

Converted convert(std::string_view input) {
    const Paths& p = paths();
    {
        std::ofstream(p.input, std::ios::binary)
            .write(input.data(), static_cast<long>(input.size()));
    }
    int16_t status = QLXT(p.input.c_str(), p.output.c_str(), "", "", nullptr);
    std::ifstream in(p.output, std::ios::binary);
    std::string document((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    unlink(p.input.c_str());
    unlink(p.output.c_str());
    return {status, document};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    if (std::string why = qt::reading_difference(input); !why.empty()) broken(why);
    if (std::string why = qt::scan_ways_difference(input); !why.empty()) broken(why);

    StreamScanner scanner(std::span<const uint8_t>(data, size));
    StreamItem item;
    do item = scanner.next();
    while (item.kind != ItemKind::kEnd);
    if (!item.end_byte) return 0;
    Converted whole = convert(input);
    Converted cut = convert(input.substr(0, item.end));
    if (whole.status != cut.status) broken("the bytes after the 255 change the status");
    if (whole.document != cut.document) broken("the bytes after the 255 change the document");
    return 0;
}
