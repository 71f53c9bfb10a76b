// Drives the document writer through the driver's text rule and the token
// handlers' effects, on a conversion state of its own, and judges the
// documents it produces.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "inspect/inspect.h"
#include "state/conversion_state.h"
#include "support/test_support.h"

namespace qt {

class WriterSession {
  public:
    WriterSession();  // creates the document in a temporary directory and starts it
    ~WriterSession();
    WriterSession(const WriterSession&) = delete;
    WriterSession& operator=(const WriterSession&) = delete;

    ConversionState& state() { return *state_; }
    int16_t start_status() const { return start_status_; }

    // Printable input bytes as the driver hands them over.
    WriterSession& text(std::string_view bytes);
    // A token row's own character: the text-start rule, no column move.
    WriterSession& character(uint16_t c);
    // The page-break handler's effect.
    WriterSession& page_break();
    // An attribute token of the given value.
    WriterSession& attribute(uint16_t value);
    WriterSession& start_running_text(int which);  // 1 or 2
    WriterSession& end_running_text();
    WriterSession& main_char(uint16_t c);  // an inline exception mark's character

    // finish_document, release, close; the document's bytes.
    Bytes finish();
    int16_t finish_status() const { return finish_status_; }
    const std::string& path() const { return path_; }

  private:
    TempDir dir_;
    std::string path_;
    std::unique_ptr<ConversionState> state_;
    int16_t start_status_ = -1;
    int16_t finish_status_ = -1;
    bool finished_ = false;
};

// The document passes check_document; the violations are the failure message.
::testing::AssertionResult WellFormed(const Bytes& document);

inspect::Document parse(const Bytes& document);

// Bytes from a list of pieces: strings, byte lists and byte vectors
// (`rep` for repeated bytes).
struct Piece {
    Piece(std::string_view s) : bytes(s.begin(), s.end()) {}
    Piece(const char* s) : Piece(std::string_view(s)) {}
    Piece(const std::string& s) : Piece(std::string_view(s)) {}
    Piece(std::initializer_list<uint8_t> b) : bytes(b) {}
    Piece(Bytes b) : bytes(std::move(b)) {}
    Bytes bytes;
};
Bytes cat(std::initializer_list<Piece> pieces);
Bytes rep(size_t count, uint8_t byte);

// Block 0 as the finish leaves it: zero header area; page-index words 0, 1,
// 2 ... as given and 0xFFFF after them; block map 0x00, then the tags of
// blocks 1, 2 ..., 0xFF up to byte 510 and the last tag in byte 511.
Bytes header_block(std::initializer_list<uint16_t> index_words,
                   std::initializer_list<uint8_t> block_tags);

// One text block as the file holds it: `content` from byte 0, zeros up to
// byte 1021, then the link.
Bytes block(const Bytes& content, uint16_t link = 0xFFFF);
// The default format line: 0x86, 0x31, 72 spaces, 0x83.
Bytes default_format_line();

// A failure message that shows both documents in review form.
::testing::AssertionResult SameDocument(const Bytes& expected, const Bytes& actual);

}  // namespace qt
