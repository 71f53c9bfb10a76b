// libFuzzer target over qlxconv's unpacking of gzip inputs (GunzipStep), the
// way convert reads a .gz: byte 0 of an input is the size of the pieces the
// rest is handed over in (1 to 256). Unpacking in pieces must give what
// unpacking it whole gives, to the byte and to the reason of a refusal;
// only input that starts as gzip is ever taken whole; what is taken whole
// unpacks again from the same bytes with zlib's own one-call reader when it
// is one member.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "conversion/compressed_input.h"

namespace {

[[noreturn]] void broken(const char* what) {
    fprintf(stderr, "invariant broken: %s\n", what);
    abort();
}

// What came out, without keeping it: a decompression may be large.
struct Digest final : qlxconv::ByteSink {
    uint64_t hash = 14695981039346656037ull;
    size_t size = 0;
    std::string head;  // the first bytes, for the one-member check
    bool put(std::string_view b) override {
        for (unsigned char c : b) hash = (hash ^ c) * 1099511628211ull;
        size += b.size();
        if (head.size() < kHeadKept) head.append(b.substr(0, kHeadKept - head.size()));
        return true;
    }
    static constexpr size_t kHeadKept = 1 << 16;
};

struct Outcome {
    bool ok = false;
    std::string error;
    Digest out;
};

Outcome unpack(std::string_view in, size_t piece) {
    qlxconv::GunzipStep step;
    Outcome o;
    for (size_t at = 0; at < in.size(); at += piece) {
        if (!step.take(in.substr(at, piece), o.out, o.error)) return o;
    }
    o.ok = step.finish(o.out, o.error);
    return o;
}

// zlib's reader of one whole member, for inputs that hold exactly one.
bool one_member(std::string_view in, std::string& out) {
    z_stream z{};
    if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) return false;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = static_cast<uInt>(in.size());
    out.assign(Digest::kHeadKept, '\0');
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    int r = inflate(&z, Z_FINISH);
    bool whole = r == Z_STREAM_END && z.avail_in == 0;
    out.resize(z.total_out);
    inflateEnd(&z);
    return whole;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    size_t piece = static_cast<size_t>(data[0]) + 1;
    std::string_view in(reinterpret_cast<const char*>(data + 1), size - 1);
    Outcome whole = unpack(in, in.size() + 1);
    Outcome pieces = unpack(in, piece);
    if (whole.ok != pieces.ok || whole.error != pieces.error) broken("pieces change the outcome");
    if (whole.out.size != pieces.out.size || whole.out.hash != pieces.out.hash)
        broken("pieces change what is unpacked");
    if (whole.ok != whole.error.empty()) broken("a refusal without a reason, or a reason for none");
    if (whole.ok && (in.size() < 2 || in.substr(0, 2) != "\x1f\x8b"))
        broken("taken whole, but it is no gzip");
    std::string reference;
    if (one_member(in, reference)) {
        if (!whole.ok) broken("one whole member refused");
        if (whole.out.size < Digest::kHeadKept && reference != whole.out.head)
            broken("one member unpacked otherwise than by zlib");
    }
    return 0;
}
