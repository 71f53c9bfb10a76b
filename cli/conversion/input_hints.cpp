#include "conversion/input_hints.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <span>
#include "format/stream_scan.h"

namespace qlxconv {

namespace {

// The head that decides whether a file looks binary, and the share of
// control bytes in it that makes it so.
constexpr long long kSampleBytes = 64 * 1024;
constexpr long long kBinaryPercent = 1;

// Line ends, tabs and form feeds are what a plain text file is made of;
// they are dropped by the filter (and reported as stray bytes), but they do
// not make a file binary.
bool is_text_control(unsigned char b) {
    return b == '\t' || b == '\n' || b == '\f' || b == '\r';
}

struct MarkEntry {
    ByteOrderMark mark;
    const char* bytes;
    size_t length;
    const char* name;
};

// Longest first: the UTF-32 little-endian mark begins with the UTF-16 one.
constexpr MarkEntry kMarks[] = {
    {ByteOrderMark::kUtf32Le, "\xFF\xFE\x00\x00", 4, "UTF-32 (little-endian)"},
    {ByteOrderMark::kUtf32Be, "\x00\x00\xFE\xFF", 4, "UTF-32 (big-endian)"},
    {ByteOrderMark::kUtf16Le, "\xFF\xFE", 2, "UTF-16 (little-endian)"},
    {ByteOrderMark::kUtf16Be, "\xFE\xFF", 2, "UTF-16 (big-endian)"},
};

ByteOrderMark mark_of(const unsigned char* head, size_t length) {
    for (const MarkEntry& m : kMarks) {
        if (length >= m.length && memcmp(head, m.bytes, m.length) == 0) return m.mark;
    }
    return ByteOrderMark::kNone;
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

const char* mark_name(ByteOrderMark mark) {
    for (const MarkEntry& m : kMarks) {
        if (m.mark == mark) return m.name;
    }
    return "";
}

}  // namespace

bool InputFacts::looks_binary() const {
    return sampled > 0 && control_bytes * 100 > sampled * kBinaryPercent;
}

InputFacts scan_bytes(const unsigned char* data, size_t size) {
    InputFacts facts;
    StreamScanner scanner(std::span<const uint8_t>(data, size));
    take_items(scanner, facts);
    facts.size = static_cast<long long>(size);
    facts.mark = mark_of(data, size);
    return facts;
}

namespace {

// The file through the scanner a window at a time, its first bytes kept
// aside for the byte-order mark.
struct FileFeed {
    int fd = -1;
    int error = 0;
    unsigned char head[4] = {};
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

bool scan_input(const std::string& path, InputFacts& facts, std::string& error) {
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
    f.mark = mark_of(feed.head, feed.head_length);
    facts = f;
    return true;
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
                        " byte-order mark: it is not an intermediate file; turn it into 8-bit "
                        "text first (for example with iconv -t CP437)");
    } else if (f.looks_binary()) {
        lines.push_back(
            input + " does not look like an intermediate file: " + std::to_string(f.control_bytes) +
            " of its first " + std::to_string(f.sampled) +
            " bytes are control bytes outside tokens (is it a binary file?)");
    }
    return lines;
}

}  // namespace qlxconv
