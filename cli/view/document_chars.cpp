/*
 * Turns a stored text byte into UTF-8: printable ASCII is copied, and other bytes go through the
 * character map to a code page 437 code, then through a table iconv fills on first use.
 */
#include "view/document_chars.h"

#include <iconv.h>

#include <array>

#include "format/char_map.h"

namespace qlxconv {

namespace {

// UTF-8 of every code page 437 code from 128 up, converted once.
const std::array<std::string, 128>& high_code_utf8() {
    static const std::array<std::string, 128> table = [] {
        std::array<std::string, 128> t{};
        iconv_t cd = iconv_open("UTF-8", "CP437");
        // Without a converter every entry stays empty, so append_document_char refuses all bytes
        // outside printable ASCII.
        if (cd == reinterpret_cast<iconv_t>(-1)) return t;
        for (int k = 0; k < 128; ++k) {
            // For k = 2 this is 0x82, é in code page 437, stored as C3 A9.
            char in = static_cast<char>(0x80 + k);
            char buf[8];
            char* in_p = &in;
            size_t in_left = 1;
            char* out_p = buf;
            size_t out_left = sizeof buf;
            if (iconv(cd, &in_p, &in_left, &out_p, &out_left) != static_cast<size_t>(-1))
                t[k].assign(buf, out_p);
        }
        iconv_close(cd);
        return t;
    }();
    return table;
}

}  // namespace

bool append_document_char(uint8_t byte, std::string& out) {
    if (byte >= 0x20 && byte < 0x7F) {
        out += static_cast<char>(byte);
        return true;
    }
    int code = char_map_source(byte);
    if (code < 0) return false;
    const std::string& utf8 = high_code_utf8()[code - kFirstHighCode];
    // Empty marks a code iconv could not convert.
    if (utf8.empty()) return false;
    out += utf8;
    return true;
}

}  // namespace qlxconv
