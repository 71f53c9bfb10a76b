// libFuzzer target over the front end: random text (any bytes: UTF-8 or
// not) or random Markdown, composed into a stream, converted through QLXT
// and read back. Any broken promise aborts with a message so that libFuzzer
// keeps the input.
//
// Input layout: byte 0 chooses the reader, the rest is the source.
//   bit 0  0 text, 1 Markdown
//   bit 1  text: --reflow
//   bit 2  a header and footer from the command line as well
//   bit 6  Markdown: strict CommonMark rather than GitHub's
//
// Promised for every source: the stream, read as the filter reads it, is
// text and whole tokens only (no stray byte, no byte 255 that would end it);
// the filter converts it with status 0 into a document the checker accepts,
// with exactly the pages the writer ended, all of them when the page limit
// left text out; no page end falls inside a word short enough to fit a page;
// every character code page 437 holds reaches the document as itself;
// the model keeps the layout's bounds (indents, markers, tab stops); the
// Markdown reader's eight-bytes-at-a-time test of running text agrees with
// its byte-at-a-time one; and
// the text of the document is the model's text, each run composed on its
// own as the writer composes it, as the document can hold it,
// apart from whitespace (all of it, once the writer ended pages) and what
// the page limit left out.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "characters.h"
#include "format/char_map.h"
#include "format/geometry.h"
#include "format/stream_scan.h"
#include "fuzz_files.h"
#include "fuzz_sources.h"
#include "inspect/inspect.h"
#include "layout.h"
#include "markdown/words.h"
#include "qlx26t.h"
#include "round_trip_text.h"
#include "stream_writer.h"
#include "view/document_view.h"

namespace {

// A word this long may be cut by a page end: with an attribute change at
// every byte it would not fit a page's run list.
constexpr size_t kWordThatMayBeCut = 100;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

int16_t no_cancel(int16_t) {
    return 0;
}

void check_stream(const std::string& s) {
    StreamScanner scanner(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(s.data()), s.size()));
    for (StreamItem item = scanner.next();; item = scanner.next()) {
        if (item.kind == ItemKind::kEnd) {
            if (item.end_byte) fail("a byte 255 ends the stream early");
            return;
        }
        if (item.kind == ItemKind::kStray) fail("a stray byte in the stream");
        if (item.kind == ItemKind::kToken && !item.closed) fail("a token the stream leaves open");
    }
}

// The characters code page 437 holds and the filter keeps as themselves,
// read the other way (code to character) than the encoder reads them.
const std::set<char32_t>& carried_characters() {
    static const std::set<char32_t> set = [] {
        std::set<char32_t> s;
        for (char32_t c = 0x20; c < 0x7F; ++c) s.insert(c);
        for (int code = kFirstHighCode; code <= kLastHighCode; ++code) {
            if (!char_map_keeps(static_cast<uint16_t>(code))) continue;
            std::string utf8 = ft::cp437_utf8(code);
            size_t pos = 0;
            if (!utf8.empty()) s.insert(frontend::decode_utf8(utf8, pos));
        }
        return s;
    }();
    return set;
}

void check_carried(const std::string& utf8) {
    frontend::CharacterEncoder encoder;
    for (size_t pos = 0; pos < utf8.size();) {
        char32_t c = frontend::decode_utf8(utf8, pos);
        if (carried_characters().count(c) == 0) continue;
        if (encoder.encode(c).fidelity != frontend::Fidelity::kExact)
            fail("a character code page 437 holds is not written as itself");
    }
}

// The document's text is the expected one, or its start when the page
// limit left the rest out.
void check_text(const std::string& got, const std::string& expected, bool cut, const char* what) {
    std::string g = ft::without_space(got);
    std::string e = ft::without_space(ft::as_stored(expected));
    if (cut ? e.compare(0, g.size(), g) != 0 : g != e) fail(what);
}

// The layout's own promises about the model, whatever the source nests.
void check_layout(const frontend::SourceDocument& d) {
    for (const frontend::Block& b : d.blocks) {
        if (b.indent < 0 || b.indent > frontend::kMaxIndent) fail("an indent past its bound");
        if (!b.marker.empty() && b.kind != frontend::BlockKind::kParagraph)
            fail("a marker on a block that is not a paragraph");
    }
    if (d.layout.tab_columns.empty()) fail("a document without tab stops for its indents");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    uint8_t mode = data[0];
    std::string source(reinterpret_cast<const char*>(data + 1), size - 1);
    for (bool after_space : {false, true})
        if (frontend::markdown::shown_as_written(source, after_space) !=
            frontend::markdown::shown_as_written_bytewise(source, after_space))
            fail("running text is shown as written to a different byte eight at a time");
    frontend::SourceDocument d = fuzz_sources::read_source(mode, source);
    check_layout(d);
    frontend::Stream stream = frontend::write_stream(d);
    check_stream(stream.bytes);
    check_carried(frontend::plain_text(d));

    fuzz_files::RunDirectory dir;
    std::string in = dir.path + "/in.tmp", out = dir.path + "/out.wpc";
    if (!fuzz_files::write_bytes(in, stream.bytes)) fail("cannot write the stream");
    int status = QLXT(in.c_str(), out.c_str(), "", "", no_cancel);
    std::vector<uint8_t> document = fuzz_files::read_bytes(out);
    unlink(in.c_str());
    unlink(out.c_str());
    if (status != 0) fail("the filter did not convert the stream cleanly");
    if (!inspect::check_document(document).empty()) fail("the document breaks a layout rule");

    inspect::Document doc = inspect::parse_document(document);
    std::vector<std::string> pages;
    std::string body, header, footer;
    for (const inspect::Record& r : doc.records) {
        std::string text = qlxconv::record_text(r);
        if (r.kind == inspect::RecordKind::kBodyPage) {
            pages.push_back(text);
            body += text;
        }
        if (r.kind == inspect::RecordKind::kRunningText1) header = text;
        if (r.kind == inspect::RecordKind::kRunningText2) footer = text;
    }
    if (static_cast<int>(pages.size()) != stream.pages) fail("the filter ended a page itself");
    if (ft::page_end_inside_word(pages, kWordThatMayBeCut) >= 0) fail("a page end cuts a word");
    bool cut = stream.warnings.count(frontend::WarningKind::kPageLimit) > 0;
    // Only once the writer has begun the last page a document can close: its
    // pages may be empty (a source of page breaks), and a break met on that
    // last page before any text leaves it out too.
    if (cut && stream.pages < kMaxClosedPages - 1)
        fail("text was left out before the document was full");
    frontend::SourceDocument composed = ft::composed(d);
    check_text(body, frontend::plain_text(composed), cut, "the body text differs");
    bool header_cut = stream.warnings.count(frontend::WarningKind::kRunningTextCut) > 0;
    check_text(header, composed.header, header_cut, "the header differs");
    check_text(footer, composed.footer, header_cut, "the footer differs");
    return 0;
}
