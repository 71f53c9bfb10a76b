#include "conversion/input_hints.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <span>
#include <string_view>
#include "format/stream_bytes.h"
#include "format/stream_scan.h"
#include "host/host_files.h"

namespace qlxconv {

namespace {

// The head that decides whether a file looks binary, and the share of
// control bytes in it that makes it so.
constexpr long long kSampleBytes = 64 * 1024;
constexpr long long kBinaryPercent = 1;
// A text may hold the odd control byte, and one full of colour changes many.
constexpr long long kSourceBinaryPercent = 5;

// Line ends, tabs and form feeds are what a plain text file is made of;
// they are dropped by the filter (and reported as stray bytes), but they do
// not make a file binary.
bool is_text_control(unsigned char b) {
    return b == '\t' || b == '\n' || b == '\f' || b == '\r';
}

struct MarkEntry {
    ByteOrderMark mark;
    std::string_view bytes;
    const char* name;
    const char* charset;
};

// Longest first: the UTF-32 little-endian mark begins with the UTF-16 one.
constexpr MarkEntry kMarks[] = {
    {ByteOrderMark::kUtf32Le, {"\xFF\xFE\x00\x00", 4}, "UTF-32 (little-endian)", "UTF-32LE"},
    {ByteOrderMark::kUtf32Be, {"\x00\x00\xFE\xFF", 4}, "UTF-32 (big-endian)", "UTF-32BE"},
    {ByteOrderMark::kUtf16Le, "\xFF\xFE", "UTF-16 (little-endian)", "UTF-16LE"},
    {ByteOrderMark::kUtf16Be, "\xFE\xFF", "UTF-16 (big-endian)", "UTF-16BE"},
};

struct CompressionEntry {
    Compression kind;
    std::string_view magic;
    const char* name;
    const char* unpack;
};

constexpr CompressionEntry kCompressions[] = {
    {Compression::kGzip, "\x1F\x8B", "gzip", "gunzip"},
    {Compression::kBzip2, "BZh", "bzip2", "bunzip2"},
    {Compression::kXz,
     {"\xFD"
      "7zXZ\x00",
      6},
     "xz",
     "unxz"},
    {Compression::kZstd, "\x28\xB5\x2F\xFD", "zstd", "unzstd"},
};

// The first bytes looked at for a mark or a compression.
constexpr size_t kHeadBytes = 16;

// "BZh" alone starts words too: a bzip2 stream goes on with its block size
// and the magic of its first block or of its end.
bool bzip2_goes_on(std::string_view head) {
    if (head.size() < 10 || head[3] < '1' || head[3] > '9') return false;
    std::string_view next = head.substr(4, 6);
    return next == "1AY&SY" || next == "\x17\x72\x45\x38\x50\x90";
}

std::string_view head_of(const unsigned char* data, size_t length) {
    return {reinterpret_cast<const char*>(data), std::min(length, kHeadBytes)};
}

ByteOrderMark mark_of(std::string_view head) {
    for (const MarkEntry& m : kMarks) {
        if (head.starts_with(m.bytes)) return m.mark;
    }
    return ByteOrderMark::kNone;
}

Compression compression_of(std::string_view head) {
    for (const CompressionEntry& c : kCompressions) {
        if (!head.starts_with(c.magic)) continue;
        if (c.kind == Compression::kBzip2 && !bzip2_goes_on(head)) continue;
        return c.kind;
    }
    return Compression::kNone;
}

void take_head(InputFacts& facts, std::string_view head) {
    facts.mark = mark_of(head);
    facts.compression = compression_of(head);
}

// The stream as the filter reads it: its stray bytes in the head of what it
// reads, and where it ends. An ESC that takes the byte after it along counts
// once. Returns the size of what the filter reads.
long long take_items(StreamScanner& scanner, InputFacts& facts) {
    for (;;) {
        StreamItem item = scanner.next_stray();
        if (item.kind == ItemKind::kEnd) {
            if (item.end_byte) facts.end_byte_offset = static_cast<long long>(item.begin);
            facts.sampled = std::min(static_cast<long long>(item.begin), kSampleBytes);
            return static_cast<long long>(item.end);
        }
        if (item.kind == ItemKind::kStray && static_cast<long long>(item.begin) < kSampleBytes &&
            !is_text_control(item.first))
            ++facts.control_bytes;
    }
}

// A source's head: the scanner starts again after each byte 255, which
// ends a stream but not a text.
void take_source_head(const unsigned char* data, size_t size, InputFacts& facts) {
    size_t sampled = std::min(size, static_cast<size_t>(kSampleBytes));
    facts.sampled = static_cast<long long>(sampled);
    for (size_t from = 0; from < sampled;) {
        StreamScanner scanner(std::span<const uint8_t>(data + from, sampled - from));
        for (;;) {
            StreamItem item = scanner.next();
            if (item.kind == ItemKind::kEnd) {
                from = item.end_byte ? from + item.end : sampled;
                break;
            }
            if (item.kind != ItemKind::kStray || item.first >= kFirstTextByte ||
                text_may_hold(item.first))
                continue;
            ++facts.control_bytes;
            if (item.first == 0) ++facts.nul_bytes;
        }
    }
}

const MarkEntry& mark_row(ByteOrderMark mark) {
    static constexpr MarkEntry kNoMark{ByteOrderMark::kNone, "", "", ""};
    for (const MarkEntry& m : kMarks) {
        if (m.mark == mark) return m;
    }
    return kNoMark;
}

const CompressionEntry& compression_row(Compression c) {
    static constexpr CompressionEntry kNoCompression{Compression::kNone, "", "", ""};
    for (const CompressionEntry& e : kCompressions) {
        if (e.kind == c) return e;
    }
    return kNoCompression;
}

}  // namespace

const char* mark_name(ByteOrderMark mark) {
    return mark_row(mark).name;
}
const char* mark_charset(ByteOrderMark mark) {
    return mark_row(mark).charset;
}
size_t mark_length(ByteOrderMark mark) {
    return mark_row(mark).bytes.size();
}
const char* compression_name(Compression c) {
    return compression_row(c).name;
}
const char* unpack_program(Compression c) {
    return compression_row(c).unpack;
}

bool InputFacts::looks_binary() const {
    if (mark != ByteOrderMark::kNone || sampled == 0) return false;
    if (scanned_as == ScanAs::kStream) return control_bytes * 100 > sampled * kBinaryPercent;
    return nul_bytes > 0 || control_bytes * 100 > sampled * kSourceBinaryPercent;
}

InputFacts scan_bytes(const unsigned char* data, size_t size, ScanAs as) {
    InputFacts facts;
    facts.scanned_as = as;
    if (as == ScanAs::kSource) {
        take_source_head(data, size, facts);
    } else {
        StreamScanner scanner(std::span<const uint8_t>(data, size));
        take_items(scanner, facts);
    }
    facts.size = static_cast<long long>(size);
    take_head(facts, head_of(data, size));
    return facts;
}

namespace {

// The file through the scanner a window at a time, its first bytes kept
// aside for the byte-order mark.
struct FileFeed {
    int fd = -1;
    int error = 0;
    unsigned char head[kHeadBytes] = {};
    size_t head_length = 0;

    static size_t read(void* context, uint8_t* into, size_t n) {
        auto* f = static_cast<FileFeed*>(context);
        ssize_t got;
        do got = ::read(f->fd, into, n);
        while (got < 0 && errno == EINTR);
        if (got < 0) {
            f->error = errno;
            return 0;
        }
        for (ssize_t i = 0; i < got && f->head_length < sizeof f->head; ++i)
            f->head[f->head_length++] = into[i];
        return static_cast<size_t>(got);
    }
};

}  // namespace

namespace {

bool scan_source(const std::string& path, InputFacts& facts, std::string& error) {
    std::vector<unsigned char> head;
    if (!read_file_start(path, kSampleBytes, head, error)) return false;
    facts = scan_bytes(head.data(), head.size(), ScanAs::kSource);
    facts.size = std::max(file_length(path), facts.size);
    return true;
}

bool scan_head(const std::string& path, InputFacts& facts, std::string& error) {
    std::vector<unsigned char> head;
    if (!read_file_start(path, kHeadBytes, head, error)) return false;
    facts = InputFacts{};
    facts.scanned_as = ScanAs::kHead;
    take_head(facts, head_of(head.data(), head.size()));
    facts.size = std::max(file_length(path), static_cast<long long>(head.size()));
    return true;
}

}  // namespace

bool scan_input(const std::string& path, InputFacts& facts, std::string& error, ScanAs as) {
    if (as == ScanAs::kSource) return scan_source(path, facts, error);
    if (as == ScanAs::kHead) return scan_head(path, facts, error);
    FileFeed feed;
    feed.fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (feed.fd < 0) {
        error = strerror(errno);
        return false;
    }
    InputFacts f;
    StreamScanner scanner(ByteFeed{&feed, FileFeed::read});
    f.size = take_items(scanner, f);
    // The size of the whole file, also where the document ended before it.
    off_t end = lseek(feed.fd, 0, SEEK_END);
    close(feed.fd);
    if (feed.error != 0) {
        error = strerror(feed.error);
        return false;
    }
    if (end > f.size) f.size = end;
    take_head(f, head_of(feed.head, feed.head_length));
    facts = f;
    return true;
}

bool text_may_hold(unsigned char b) {
    return is_text_control(b) || b == '\b' || b == kEsc;
}

std::vector<std::string> input_hints(const InputFacts& f, const std::string& input) {
    std::vector<std::string> lines;
    if (f.end_byte_offset >= 0) {
        long long rest = f.size - f.end_byte_offset - 1;
        lines.push_back(
            input + ": the document ended at the byte 255 at offset " +
            std::to_string(f.end_byte_offset) +
            " (the filter takes a 255 as the end of the document); the " + std::to_string(rest) +
            (rest == 1 ? " byte after it was" : " bytes after it were") + " not converted");
    }
    if (f.mark != ByteOrderMark::kNone) {
        lines.push_back(input + " starts with a " + mark_name(f.mark) +
                        " byte-order mark: it is not an intermediate file; give --from text to "
                        "read it as text");
    } else if (f.looks_binary()) {
        lines.push_back(
            input + " does not look like an intermediate file: " + std::to_string(f.control_bytes) +
            " of its first " + std::to_string(f.sampled) +
            " bytes are control bytes outside tokens (is it a binary file?)");
    }
    return lines;
}

std::string binary_refusal(const InputFacts& f, const std::string& input,
                           const std::string& format) {
    bool stream = format == "intermediate";
    return input + " does not look like " + (stream ? "an intermediate file" : format) + ": " +
           std::to_string(f.control_bytes) + " of its first " + std::to_string(f.sampled) +
           " bytes are control bytes" + (stream ? " outside tokens" : "") +
           " (is it a binary file?); give --from " + format + " to convert it anyway";
}

}  // namespace qlxconv
