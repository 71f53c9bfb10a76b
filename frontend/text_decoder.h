// Text in UTF-16 or UTF-32 turned into UTF-8 through iconv, a piece at a
// time, for sources whose byte-order mark says they are in one of them.
#pragma once

#include <iconv.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace frontend {

class TextDecoder {
  public:
    // charset: iconv's name ("UTF-16LE"); unit: the bytes of its code unit,
    // which a sequence that does not decode is passed over by.
    TextDecoder(const char* charset, size_t unit);
    ~TextDecoder();
    TextDecoder(const TextDecoder&) = delete;
    TextDecoder& operator=(const TextDecoder&) = delete;

    bool ready() const;  // false: iconv does not know the charset
    // Appends the UTF-8 of bytes to out; a sequence cut by the end of bytes
    // waits for the next piece, one that does not decode becomes U+FFFD.
    void feed(std::string_view bytes, std::string& out);
    // At the end: a sequence left incomplete does not decode either.
    void finish(std::string& out);

    size_t decoded() const { return decoded_; }          // characters
    size_t undecodable() const { return undecodable_; }  // sequences replaced by U+FFFD

  private:
    void convert(std::string_view bytes, std::string& out);

    iconv_t cd_;
    size_t unit_;
    std::string pending_;  // the start of a sequence the last piece cut
    size_t decoded_ = 0;
    size_t undecodable_ = 0;
};

}  // namespace frontend
