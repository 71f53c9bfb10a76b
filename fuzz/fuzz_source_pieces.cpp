// libFuzzer target over the reading of text and Markdown in bounded pieces,
// held against the reading of the whole source at once. Any broken promise
// aborts with a message so that libFuzzer keeps the input.
//
// Input layout: byte 0 chooses the reader (its bits as in fuzz_frontend:
// bit 0 Markdown, bit 1 text with --reflow), byte 1 the piece bound (1 to
// 256 bytes), byte 2 the bound no piece passes (16 to 4096 bytes); the rest
// is the source.
//
// Promised for every source: cut only where a block may end, pieces of any
// size give the stream (and the warnings) the whole source gives; and with
// blocks longer than the second bound cut inside too, a text's model holds
// the very text of the whole reading; and a text's width is the same
// whether the width pass takes its shortcut or not.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

#include "characters.h"
#include "fuzz_sources.h"
#include "markdown_reader.h"
#include "source_pieces.h"
#include "stream_writer.h"
#include "text_reader.h"

namespace {

constexpr size_t kNoLimit = std::numeric_limits<size_t>::max();

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

bool read(uint8_t mode, const std::string& source, frontend::DocumentSink& sink,
          frontend::PieceBounds bounds) {
    frontend::BytesInMemory in(source);
    if (mode & fuzz_sources::kMarkdownBit) return frontend::read_markdown(in, sink, bounds);
    frontend::TextOptions o;
    o.reflow = (mode & fuzz_sources::kReflowBit) != 0;
    return frontend::read_text(in, o, sink, bounds);
}

std::string composed(uint8_t mode, const std::string& source, frontend::PieceBounds bounds) {
    frontend::CharacterEncoder encoder;
    frontend::StreamWriter writer(encoder);
    if (!read(mode, source, writer, bounds)) fail("reading from memory failed");
    frontend::Stream s = writer.finish();
    for (const frontend::Warning& w : s.warnings.list()) s.bytes += "\n" + frontend::describe(w);
    return s.bytes;
}

std::string model_text(uint8_t mode, const std::string& source, frontend::PieceBounds bounds) {
    frontend::DocumentCollector c;
    if (!read(mode, source, c, bounds)) fail("reading from memory failed");
    return frontend::plain_text(c.document);
}

frontend::SourceLayout text_layout(uint8_t mode, const std::string& source) {
    frontend::DocumentCollector c;
    if (!read(mode, source, c, frontend::kWholeSource)) fail("reading from memory failed");
    return c.document.layout;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    uint8_t mode = data[0];
    size_t piece = 1 + data[1];
    size_t most = 16 + 16 * static_cast<size_t>(data[2]);
    std::string source(reinterpret_cast<const char*>(data + 3), size - 3);
    bool markdown = (mode & fuzz_sources::kMarkdownBit) != 0;

    // The width pass counts text without a backspace a byte at a time; one
    // bold letter on a line of its own sends the whole text through the
    // per-character path, which must find the same width.
    if (!markdown && (mode & fuzz_sources::kReflowBit) == 0) {
        frontend::SourceLayout plain = text_layout(mode, source);
        frontend::SourceLayout struck = text_layout(mode, source + "\na\ba");
        if (plain.left_margin != struck.left_margin || plain.right_margin != struck.right_margin)
            fail("the width pass's shortcut finds another width");
    }
    // The whole source decoded at once, by the decoder of whole sources.
    std::string whole = frontend::to_utf8(source);
    if (composed(mode, source, {piece, kNoLimit}) != composed(mode, whole, frontend::kWholeSource))
        fail("pieces give another stream than the whole source");
    if (!markdown &&
        model_text(mode, source, {piece, most}) != model_text(mode, whole, frontend::kWholeSource))
        fail("a text cut inside its lines lost or gained text");
    return 0;
}
