// libFuzzer target that holds the front end's page prediction against the
// filter: a document model from random text or Markdown, its stream from
// StreamWriter, converted through QLXT and read back with src/inspect/.
// Any broken promise aborts with a message so that libFuzzer keeps the input.
//
// Input layout: byte 0 chooses the reader and the layout, byte 1 (when bit 5
// is set) where tab-stop changes go, the rest is the source.
//   bit 0     0 text, 1 Markdown
//   bit 1     text: --reflow
//   bit 2     a header and footer as well
//   bits 3-4  margins: the filter's start layout, 1-30, 10-69 or 1-158
//   bit 5     a change of tab stops before some of the blocks
//   bit 6     Markdown: strict CommonMark rather than GitHub's
//
// Promised for every source: the writer's shortcuts write the stream its
// word-by-word path writes. And for every source whose stream converts with
// status 0:
// - the filter makes exactly the body pages the writer counted (a page the
//   filter found full itself adds one: the writer's break still follows);
// - every page ends where the writer put a break, with the writer's slack
//   to spare: its text and the run list as it stood before the close, that
//   list grown by frontend::kPageSlack, still pass the page rule. A writer
//   whose rule lets a page come closer to the edge than it says fails here
//   before the filter would ever find a page full;
// - the viewer shows each of those pages as ended by a break, never joined;
// - and, without the writer's page breaks, the same stream fills pages the
//   filter closes itself, each with a whole run list, every one of which but
//   the last the viewer joins (where no tab-stop change, of bit 5 or a
//   Markdown table's, asks for a format line at a page's end: there the
//   viewer cannot tell the two apart).
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "format/geometry.h"
#include "format/stream_bytes.h"
#include "format/tokens.h"
#include "fuzz_files.h"
#include "fuzz_sources.h"
#include "inspect/inspect.h"
#include "qlx26t.h"
#include "stream_writer.h"
#include "view/document_layout.h"

namespace {

constexpr int kMarginsShift = 3;
constexpr uint8_t kTabStopsBit = 0x20;

struct Margins {
    int left;
    int right;
};
constexpr Margins kMargins[] = {{-1, -1}, {1, 30}, {10, 69}, {1, 158}};

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

int16_t no_cancel(int16_t) {
    return 0;
}

// The body pages of the document the filter makes of a stream; false when
// it gives a status other than 0.
bool convert(const std::string& stream, std::vector<inspect::Record>& pages) {
    fuzz_files::RunDirectory dir;
    std::string in = dir.path + "/in.tmp", out = dir.path + "/out.wpc";
    if (!fuzz_files::write_bytes(in, stream)) fail("cannot write the stream");
    int status = QLXT(in.c_str(), out.c_str(), "", "", no_cancel);
    std::vector<uint8_t> document = fuzz_files::read_bytes(out);
    unlink(in.c_str());
    unlink(out.c_str());
    if (status != 0) return false;
    pages.clear();
    for (inspect::Record& r : inspect::parse_document(document).records)
        if (r.kind == inspect::RecordKind::kBodyPage) pages.push_back(std::move(r));
    return true;
}

// The stream less every page-break token the writer wrote.
std::string without_page_breaks(const std::string& stream) {
    const FormatToken& brk = token_named("HNP");
    std::string token{static_cast<char>(kEsc), static_cast<char>(kGs)};
    token.append(brk.name, kTokenNameLength);
    token += static_cast<char>(kRs);
    std::string out;
    for (size_t at = 0;;) {
        size_t next = stream.find(token, at);
        out.append(stream, at, next == std::string::npos ? std::string::npos : next - at);
        if (next == std::string::npos) return out;
        at = next + token.size();
    }
}

// Tab-stop changes before some blocks, where and which from `seed`.
void add_tab_stop_changes(frontend::SourceDocument& d, uint8_t seed) {
    size_t every = 1 + seed % 7;
    std::vector<frontend::Block> blocks;
    for (size_t i = 0; i < d.blocks.size(); ++i) {
        if (i % every == every - 1) {
            frontend::Block t;
            t.kind = frontend::BlockKind::kTabStops;
            int c = 1 + static_cast<int>((i * 7 + seed) % 30);
            t.tab_columns = {c, 2 * c};
            blocks.push_back(std::move(t));
        }
        blocks.push_back(std::move(d.blocks[i]));
    }
    d.blocks = std::move(blocks);
}

// The writer's shortcuts (a paragraph that fits written whole, the rest of
// one that fits written without a look at each word) make exactly what its
// word-by-word path makes, down to the warnings.
void check_word_by_word(const frontend::SourceDocument& d, const frontend::Stream& fast) {
    frontend::CharacterEncoder encoder;
    frontend::StreamWriter w(encoder);
    w.word_by_word();
    frontend::send_document(d, w);
    frontend::Stream slow = w.finish();
    if (slow.bytes != fast.bytes) fail("the writer's shortcuts write another stream");
    if (slow.pages != fast.pages || slow.page_ends != fast.page_ends)
        fail("the writer's shortcuts end pages elsewhere");
    std::string said_slow, said_fast;
    for (const frontend::Warning& x : slow.warnings.list())
        said_slow += frontend::describe(x) + "\n";
    for (const frontend::Warning& x : fast.warnings.list())
        said_fast += frontend::describe(x) + "\n";
    if (said_slow != said_fast) fail("the writer's shortcuts warn otherwise");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    uint8_t mode = data[0];
    bool tab_stops = (mode & kTabStopsBit) != 0;
    size_t skip = tab_stops ? 2 : 1;
    std::string source(reinterpret_cast<const char*>(data + skip), size - skip);
    frontend::SourceDocument d = fuzz_sources::read_source(mode, source);
    const Margins& m = kMargins[(mode >> kMarginsShift) & 3];
    if (m.left >= 0) {
        d.layout.left_margin = m.left;
        d.layout.right_margin = m.right;
    }
    if (tab_stops) add_tab_stop_changes(d, data[1]);
    // A Markdown table changes the tab stops too, before and after its rows.
    bool stops_change = std::any_of(d.blocks.begin(), d.blocks.end(), [](const auto& b) {
        return b.kind == frontend::BlockKind::kTabStops;
    });
    frontend::Stream stream = frontend::write_stream(d);
    check_word_by_word(d, stream);

    std::vector<inspect::Record> pages;
    if (!convert(stream.bytes, pages)) fail("the filter did not convert the stream cleanly");
    if (static_cast<int>(pages.size()) != stream.pages)
        fail("the filter made other pages than the writer counted");
    for (size_t k = 0; k < pages.size(); ++k) {
        const inspect::Record& page = pages[k];
        if (!page.run_list_complete) fail("a page without a whole run list");
        int text = static_cast<int>(page.text.size());
        int runs = static_cast<int>(page.run_list.size()) - kRunListCloseBytes;
        if (!page_stores_byte(text, runs + frontend::kPageSlack))
            fail("a page came closer to the page rule's edge than the writer's slack");
        const inspect::Record* next = k + 1 < pages.size() ? &pages[k + 1] : nullptr;
        if (qlxconv::closed_because_full(page, next))
            fail("the viewer joins a page the writer ended to the next");
    }

    if (stops_change) return 0;
    std::vector<inspect::Record> full;
    if (!convert(without_page_breaks(stream.bytes), full)) return 0;  // past the page index
    for (size_t k = 0; k + 1 < full.size(); ++k) {
        if (!full[k].run_list_complete)
            fail("the filter closed a full page without a whole run list");
        if (!qlxconv::closed_because_full(full[k], &full[k + 1]))
            fail("the viewer shows a page the filter found full as ended by a break");
    }
    return 0;
}
