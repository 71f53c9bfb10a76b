#include "input_hints.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

namespace qlxconv {

namespace {

constexpr unsigned char kEsc = 0x1B, kGs = 0x1D, kRs = 0x1E;
constexpr unsigned char kEndOfDocument = 255;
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

// Follows tokens the way the filter's lexer nests them: ESC GS opens one,
// RS closes the innermost; an ESC not followed by GS takes the next byte
// with it.
struct Scanner {
    InputFacts facts;
    int depth = 0;
    bool after_esc = false;
    unsigned char head[4] = {};
    size_t head_length = 0;

    void feed(const unsigned char* p, size_t n) {
        for (size_t i = 0; i < n; ++i, ++facts.size) {
            unsigned char b = p[i];
            if (head_length < sizeof head) head[head_length++] = b;
            bool sampled = facts.size < kSampleBytes;
            if (after_esc) {
                after_esc = false;
                if (b == kGs) ++depth;
                continue;
            }
            if (b == kEsc) {
                after_esc = true;
                continue;
            }
            if (depth > 0) {
                if (b == kRs) --depth;
                continue;
            }
            if (b == kEndOfDocument && facts.end_byte_offset < 0)
                facts.end_byte_offset = facts.size;
            if (sampled && b < 0x20 && !is_text_control(b)) ++facts.control_bytes;
        }
    }

    InputFacts finish() {
        facts.sampled = facts.size < kSampleBytes ? facts.size : kSampleBytes;
        for (const MarkEntry& m : kMarks) {
            if (head_length >= m.length && memcmp(head, m.bytes, m.length) == 0) {
                facts.mark = m.mark;
                break;
            }
        }
        return facts;
    }
};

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
    Scanner s;
    s.feed(data, size);
    return s.finish();
}

bool scan_input(const std::string& path, InputFacts& facts, std::string& error) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = strerror(errno);
        return false;
    }
    Scanner s;
    // The filter's own request size: a large input costs no more memory than a small one.
    static unsigned char buf[8192];
    for (;;) {
        ssize_t got = read(fd, buf, sizeof buf);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            error = strerror(errno);
            close(fd);
            return false;
        }
        if (got == 0) break;
        s.feed(buf, static_cast<size_t>(got));
        // Past the head and the first 255, the rest cannot change a thing.
        if (s.facts.end_byte_offset >= 0 && s.facts.size >= kSampleBytes) break;
    }
    // The size of the whole file, also when the loop stopped early.
    off_t end = lseek(fd, 0, SEEK_END);
    close(fd);
    facts = s.finish();
    if (end > facts.size) facts.size = end;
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
