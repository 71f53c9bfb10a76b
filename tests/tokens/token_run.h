// A conversion in the making: the real reader over a temporary intermediate
// file, a started document, and the driver's main loop, so that token tests can
// look at the state between tokens and at the finished document afterwards.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "inspect/inspect.h"
#include "state/conversion_state.h"
#include "support/test_support.h"

namespace qt {

class TokenRun {
  public:
    explicit TokenRun(std::string_view input, uint16_t option_flags = 1);
    ~TokenRun();
    TokenRun(const TokenRun&) = delete;
    TokenRun& operator=(const TokenRun&) = delete;

    // The driver's main loop up to the end of the input. Returns a failure
    // that stops at once, or 0.
    int16_t run();
    // Finishes the document, closes it and reads it back.
    inspect::Document finish();
    Bytes document_bytes() const { return read_file(out_path_); }

    ConversionState s;

  private:
    void release();

    TempDir dir_;
    std::string out_path_;
    bool finished_ = false;
};

// The text of the first record of that kind without its format lines, in the
// checker's printable form; "" when there is none.
std::string plain_text(const inspect::Document& doc, inspect::RecordKind kind, int page = 1);

}  // namespace qt
