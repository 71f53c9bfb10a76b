// libFuzzer target over the walk of pandoc's JSON document into the model.
// Any input must give either a model that holds to the rules below or one
// line of error and no model; a broken rule aborts with its name.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "characters.h"
#include "pandoc_reader.h"

namespace {

// The reader's own bounds, restated so that a change to them is a decision.
constexpr int kMaxIndent = 8;
constexpr int kTextColumns = 72;

[[noreturn]] void broken(const char* rule) {
    std::fprintf(stderr, "invariant broken: %s\n", rule);
    std::abort();
}

void check(bool holds, const char* rule) {
    if (!holds) broken(rule);
}

void check_block(const frontend::Block& b) {
    check(b.indent >= 0 && b.indent <= kMaxIndent, "indent within its bound");
    if (b.kind == frontend::BlockKind::kTabStops) {
        int last = 0;
        for (int c : b.tab_columns) {
            check(c > last && c < kTextColumns, "tab stops ascending inside the line");
            last = c;
        }
        return;
    }
    check(b.tab_columns.empty(), "tab stops only on a tab-stop block");
    if (b.kind != frontend::BlockKind::kParagraph) {
        check(b.content.empty() && b.marker.empty(), "content only in a paragraph");
        return;
    }
    check(frontend::is_valid_utf8(b.marker), "marker is UTF-8");
    for (const frontend::Inline& i : b.content) {
        if (i.kind != frontend::InlineKind::kText) {
            check(i.text.empty(), "text only in a text run");
            continue;
        }
        check(!i.text.empty(), "no empty text run");
        check(frontend::is_valid_utf8(i.text), "text is UTF-8");
        check(i.text.find_first_of("\n\t") == std::string::npos,
              "line ends and tabs only as breaks and tab runs");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view json(reinterpret_cast<const char*>(data), size);
    frontend::PandocRead r = frontend::read_pandoc_json(json);
    if (!r.ok) {
        check(!r.error.empty(), "a failure says why");
        check(r.error.find('\n') == std::string::npos, "an error is one line");
        check(r.document.blocks.empty() && r.document.shown_as_text.empty(),
              "a failure leaves no model");
        return 0;
    }
    check(r.error.empty(), "no error on success");
    for (const frontend::Block& b : r.document.blocks) check_block(b);
    for (const frontend::ShownAsText& t : r.document.shown_as_text) {
        check(frontend::is_valid_utf8(t.element) && t.element.find('\n') == std::string::npos,
              "an element shown by its text is named on one line");
    }
    check(frontend::is_valid_utf8(r.document.header) && frontend::is_valid_utf8(r.document.footer),
          "running texts are UTF-8");
    return 0;
}
