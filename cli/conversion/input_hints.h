// What qlxconv can tell a user about an input the filter cannot tell them:
// that the document ended early at a byte 255, or that the file is not an
// intermediate file at all (text in UTF-16 or UTF-32, or binary data). The
// filter's status is not changed by any of it.
#pragma once

#include <string>
#include <vector>

namespace qlxconv {

enum class ByteOrderMark { kNone, kUtf16Le, kUtf16Be, kUtf32Le, kUtf32Be };

struct InputFacts {
    long long size = 0;
    long long end_byte_offset = -1;  // the 255 where the filter stops reading; -1 for none
    ByteOrderMark mark = ByteOrderMark::kNone;
    long long sampled = 0;        // bytes of the head the filter reads, looked at for control bytes
    long long control_bytes = 0;  // among them, outside tokens, not TAB, LF, FF or CR
    bool looks_binary() const;
};

// Reads the file once, as the filter's own rules read it (format/stream_scan.h),
// and no further than the filter would. False with a message when it cannot
// be read.
bool scan_input(const std::string& path, InputFacts& facts, std::string& error);

// The same over bytes in memory, for the tests and the fuzzer.
InputFacts scan_bytes(const unsigned char* data, size_t size);

// One line per thing worth saying, without "qlxconv: " and the line end.
std::vector<std::string> input_hints(const InputFacts& facts, const std::string& shown_input);

}  // namespace qlxconv
