// What qlxconv can tell a user about an input the filter cannot tell them:
// that the document ended early at a byte 255, or that the file is not an
// intermediate file at all (text in UTF-16 or UTF-32, or binary data). The
// filter's status is not changed by any of it.
#pragma once

#include <string>
#include <vector>

namespace qlxconv {

enum class ByteOrderMark { kNone, kUtf16Le, kUtf16Be, kUtf32Le, kUtf32Be };
enum class Compression { kNone, kGzip, kBzip2, kXz, kZstd };

// A stream is looked at as the filter reads it. A source (text, Markdown)
// is not read by the filter at all: only its head is looked at, a byte 255
// is a byte like another, and its bytes from 128 up are characters, so only
// the bytes below 32 count as control bytes. Before the format is known,
// only the first bytes are looked at, for a compression or a byte-order
// mark (kHead).
enum class ScanAs { kStream, kSource, kHead };

struct InputFacts {
    long long size = 0;
    long long end_byte_offset = -1;  // the 255 where the filter stops reading; -1 for none
    ByteOrderMark mark = ByteOrderMark::kNone;
    long long sampled = 0;        // bytes of the head the filter reads, looked at for control bytes
    long long control_bytes = 0;  // among them, outside tokens, not TAB, LF, FF or CR
    long long nul_bytes = 0;      // among them, of a source: no text has one
    Compression compression = Compression::kNone;  // by the first bytes
    ScanAs scanned_as = ScanAs::kStream;
    // Not with a byte-order mark, which says the file is text. A stream
    // with more than a few control bytes, a source with a NUL or a high
    // share of them.
    bool looks_binary() const;
};

const char* mark_name(ByteOrderMark mark);     // "UTF-16 (little-endian)"
const char* mark_charset(ByteOrderMark mark);  // iconv's name of what follows the mark
size_t mark_length(ByteOrderMark mark);        // the mark's own bytes
const char* compression_name(Compression c);   // "xz"
const char* unpack_program(Compression c);     // "unxz": what unpacks it, keeping the file

// Reads the file once, as the filter's own rules read it (format/stream_scan.h),
// and no further than the filter would. False with a message when it cannot
// be read.
bool scan_input(const std::string& path, InputFacts& facts, std::string& error,
                ScanAs as = ScanAs::kStream);

// The same over bytes in memory, for the tests and the fuzzer.
InputFacts scan_bytes(const unsigned char* data, size_t size, ScanAs as = ScanAs::kStream);

// The control bytes a text is made of (tab, line ends, form feed) or that a
// terminal's writer leaves in one (a backspace of an overstrike, the ESC of
// a colour change): none of them makes a source look binary.
bool text_may_hold(unsigned char b);

// One line per thing worth saying, without "qlxconv: " and the line end.
std::vector<std::string> input_hints(const InputFacts& facts, const std::string& shown_input);

// Why an input that looks binary is not read as `format`, and what to do:
// one line, without "qlxconv: ".
std::string binary_refusal(const InputFacts& facts, const std::string& shown_input,
                           const std::string& format);

}  // namespace qlxconv
