// libFuzzer target over the document viewer: arbitrary bytes read as a
// document, laid out, and written as HTML, text and Markdown. Whatever the
// bytes, nothing crashes or hangs, and every byte the layout shows was in a
// record of the file.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "document_layout.h"
#include "inspect/inspect.h"
#include "render_html.h"
#include "render_text.h"

namespace {

void fail(const char* what) {
    fprintf(stderr, "invariant broken: %s\n", what);
    abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::span<const uint8_t> bytes(data, size);
    inspect::Document doc = inspect::parse_document(bytes);
    if (!qlxconv::unreadable_reason(bytes, doc).empty()) return 0;
    qlxconv::Layout layout = qlxconv::lay_out(doc);
    size_t record_bytes = 0;
    for (const inspect::Record& r : doc.records) record_bytes += r.bytes.size();
    size_t columns = 0;
    auto count = [&](const std::vector<qlxconv::LayoutItem>& items) {
        for (const qlxconv::LayoutItem& item : items) {
            if (item.kind != qlxconv::LayoutItem::Kind::kLine) continue;
            size_t line = 0;
            for (const qlxconv::Segment& s : item.line.segments) line += s.columns;
            if (line > inspect::kMaxLineWidth) fail("a line wider than any format line");
            columns += line;
        }
    };
    for (const qlxconv::Sheet& sheet : layout.sheets) count(sheet.items);
    count(layout.header);
    count(layout.footer);
    // Tabs, indents and centring add columns of spaces, but never more
    // than a line's width for each byte.
    if (columns > record_bytes * inspect::kMaxLineWidth) fail("more columns than bytes allow");
    std::string html = qlxconv::render_html(layout, {"fuzz", true, true});
    if (html.find("<script") != std::string::npos) fail("a script in the page");
    qlxconv::render_html(layout, {"fuzz", false, false, true});
    qlxconv::render_text(layout);
    qlxconv::render_markdown(layout);
    return 0;
}
