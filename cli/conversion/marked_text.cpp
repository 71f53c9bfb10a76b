/*
 * Streams a private copy through a decoding step that drops the byte-order mark and writes the
 * text back in place. The step's decoder counts what it could and could not decode, and those
 * counts are read after the rewrite to choose between success, a warning and a refusal.
 */
#include "conversion/marked_text.h"

#include <algorithm>

#include "exit_codes.h"
#include "host/host_files.h"
#include "host/messages.h"
#include "host/rewrite_file.h"
#include "qlx26t.h"
#include "text_decoder.h"

namespace qlxconv {

namespace {

class DecodeStep final : public ByteStep {
  public:
    // A mark is one code unit of the form it names.
    explicit DecodeStep(ByteOrderMark mark)
        : decoder_(mark_charset(mark), mark_length(mark)), mark_left_(mark_length(mark)) {}

    bool take(std::string_view in, ByteSink& out, std::string&) override {
        // The mark can be split between pieces: if a 4-byte mark arrives as 1 byte and then the
        // rest, the first call skips 1 and leaves 3 for the next.
        size_t skip = std::min(mark_left_, in.size());
        mark_left_ -= skip;
        text_.clear();
        decoder_.feed(in.substr(skip), text_);
        return out.put(text_);
    }
    bool finish(ByteSink& out, std::string&) override {
        text_.clear();
        decoder_.finish(text_);
        return out.put(text_);
    }
    const frontend::TextDecoder& decoder() const { return decoder_; }

  private:
    frontend::TextDecoder decoder_;
    size_t mark_left_;
    std::string text_;
};

}  // namespace

int decode_marked_copy(const std::string& shown, const std::string& copy, ByteOrderMark mark) {
    DecodeStep step(mark);
    // Tested before the rewrite, so an unknown charset leaves the copy as it was.
    if (!step.decoder().ready())
        return refuse(kExitHostIo,
                      "cannot decode " + shown + ": iconv does not know " + mark_charset(mark));
    std::string error;
    // Sequences it cannot decode are replaced, never refused: judged below.
    if (int s = rewrite_status(rewrite_through(copy, step, error), "decode", shown, copy, error))
        return s;
    const frontend::TextDecoder& d = step.decoder();
    std::string form = mark_name(mark);
    // Both counts matter: a file holding only its mark has 0 and 0 and passes as an empty text.
    if (d.decoded() == 0 && d.undecodable() > 0)
        return refuse(kExitDataError, shown + " starts with a " + form +
                                          " byte-order mark, but nothing after it is " + form +
                                          " text");
    if (d.undecodable() > 0)
        note(shown + ": warning: " + std::to_string(d.undecodable()) +
             (d.undecodable() == 1 ? " sequence that is not " : " sequences that are not ") + form +
             " replaced by U+FFFD");
    return 0;
}

}  // namespace qlxconv
