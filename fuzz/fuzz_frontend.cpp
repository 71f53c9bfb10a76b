// libFuzzer target over the front end: random text (any bytes: UTF-8 or
// not) or random Markdown, composed into a stream, converted through QLXT
// and read back. Any broken promise aborts with a message so that libFuzzer
// keeps the input.
//
// Input layout: byte 0 chooses the reader, the rest is the source.
//   bit 0  0 text, 1 Markdown
//   bit 1  text: --reflow
//   bit 2  a header and footer from the command line as well
//
// Promised for every source: the stream holds no byte 255 and no control
// byte outside its tokens; the filter converts it with status 0 into a
// document the checker accepts, with exactly the pages the writer ended;
// no page end falls inside a word short enough to fit a page; and the text
// of the document is the model's text as the document can hold it, apart
// from whitespace (all of it, once the writer ended pages) and what the
// page limit left out.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "document_view.h"
#include "inspect/inspect.h"
#include "markdown_reader.h"
#include "qlx26t.h"
#include "round_trip_text.h"
#include "stream_writer.h"
#include "text_reader.h"

namespace {

constexpr uint8_t kMarkdownBit = 0x01;
constexpr uint8_t kReflowBit = 0x02;
constexpr uint8_t kRunningTextBit = 0x04;
// A word this long may be cut by a page end: with an attribute change at
// every byte it would not fit a page's run list.
constexpr size_t kWordThatMayBeCut = 100;
constexpr uint8_t kTokenStart = 0x1B;
constexpr uint8_t kTokenEnd = 0x1E;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

int16_t no_cancel(int16_t) {
    return 0;
}

std::string g_dir;

void check_stream(const std::string& s) {
    bool in_token = false;
    for (unsigned char b : s) {
        if (b == 0xFF) fail("byte 255 in the stream");
        if (b == kTokenStart) in_token = true;
        if (!in_token && (b < 0x20 || b >= 0x7F)) fail("a raw control byte in the stream");
        if (b == kTokenEnd) in_token = false;
    }
}

bool write_bytes(const std::string& path, const std::string& bytes) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool ok = bytes.empty() ||
              write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    close(fd);
    return ok;
}

std::vector<uint8_t> read_bytes(const std::string& path) {
    std::vector<uint8_t> out;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return out;
    uint8_t chunk[8192];
    ssize_t got;
    while ((got = read(fd, chunk, sizeof chunk)) > 0) out.insert(out.end(), chunk, chunk + got);
    close(fd);
    return out;
}

// The document's text is the expected one, or its start when the page
// limit left the rest out.
void check_text(const std::string& got, const std::string& expected, bool cut, const char* what) {
    std::string g = ft::without_space(got);
    std::string e = ft::without_space(ft::as_stored(expected));
    if (cut ? e.compare(0, g.size(), g) != 0 : g != e) fail(what);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/qlx26t-front-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) fail("no temporary directory");
    g_dir = pattern;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    uint8_t mode = data[0];
    std::string source(reinterpret_cast<const char*>(data + 1), size - 1);
    frontend::Document d;
    if (mode & kMarkdownBit) {
        d = frontend::read_markdown(source);
    } else {
        frontend::TextOptions o;
        o.reflow = (mode & kReflowBit) != 0;
        d = frontend::read_text(source, o);
    }
    if (mode & kRunningTextBit) {
        d.header = source.substr(0, 40);
        d.footer = "Page";
    }
    frontend::Stream stream = frontend::write_stream(d);
    check_stream(stream.bytes);

    std::string in = g_dir + "/in.tmp", out = g_dir + "/out.wpc";
    if (!write_bytes(in, stream.bytes)) fail("cannot write the stream");
    int status = QLXT(in.c_str(), out.c_str(), "", "", no_cancel);
    std::vector<uint8_t> document = read_bytes(out);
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
    check_text(body, frontend::plain_text(d), cut, "the body text differs");
    bool header_cut = stream.warnings.count(frontend::WarningKind::kRunningTextCut) > 0;
    check_text(header, d.header, header_cut, "the header differs");
    check_text(footer, d.footer, header_cut, "the footer differs");
    return 0;
}
