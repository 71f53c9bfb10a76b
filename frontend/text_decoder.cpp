/*
 * Runs bytes through iconv into UTF-8, counting characters and failures. A sequence cut by the end
 * of one feed is kept and put before the next one's bytes, so finish belongs after the last feed,
 * to account for what is still kept.
 */
#include "text_decoder.h"

#include <errno.h>

#include <algorithm>

#include "characters.h"

namespace frontend {

namespace {

const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);
constexpr char32_t kReplacementChar = 0xFFFD;

size_t characters_in(std::string_view utf8) {
    size_t n = 0;
    for (unsigned char b : utf8) n += (b & 0xC0) != 0x80 ? 1 : 0;
    return n;
}

}  // namespace

// A unit of 0 becomes 1: skipping nothing would hold convert at the same bad bytes forever.
TextDecoder::TextDecoder(const char* charset, size_t unit)
    : cd_(iconv_open("UTF-8", charset)), unit_(unit == 0 ? 1 : unit) {}

TextDecoder::~TextDecoder() {
    if (cd_ != kNoConverter) iconv_close(cd_);
}

bool TextDecoder::ready() const {
    return cd_ != kNoConverter;
}

void TextDecoder::feed(std::string_view bytes, std::string& out) {
    if (pending_.empty()) return convert(bytes, out);
    std::string joined = pending_ + std::string(bytes);
    pending_.clear();
    convert(joined, out);
}

void TextDecoder::convert(std::string_view bytes, std::string& out) {
    char* in = const_cast<char*>(bytes.data());
    size_t in_left = bytes.size();
    char buf[4096];
    while (in_left > 0) {
        char* to = buf;
        size_t room = sizeof buf;
        size_t r = iconv(cd_, &in, &in_left, &to, &room);
        std::string_view made(buf, static_cast<size_t>(to - buf));
        decoded_ += characters_in(made);
        out.append(made);
        // What iconv made before stopping is already appended; a full buffer only means another
        // round from where it stopped.
        if (r != static_cast<size_t>(-1) || errno == E2BIG) continue;
        if (errno == EINVAL) {
            pending_.assign(in, in_left);
            return;
        }
        // With a unit of 2, decoding resumes two bytes on; the minimum keeps in_left from wrapping
        // below zero.
        size_t skip = std::min(unit_, in_left);
        in += skip;
        in_left -= skip;
        ++undecodable_;
        append_utf8(kReplacementChar, out);
    }
}

void TextDecoder::finish(std::string& out) {
    if (pending_.empty()) return;
    pending_.clear();
    ++undecodable_;
    append_utf8(kReplacementChar, out);
}

}  // namespace frontend
