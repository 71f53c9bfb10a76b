// The document model as an intermediate stream the filter reads.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "characters.h"
#include "format/geometry.h"
#include "model.h"

namespace frontend {

enum class WarningKind : uint8_t {
    kStandIn,         // a code page 437 code the document shows as a stand-in
    kTransliterated,  // a character spelled with others ("..." for an ellipsis)
    kReplaced,        // a character with no form at all, written as '?'
    kDropped,         // a control character of the source
    kRunningTextCut,  // a header or footer longer than the filter keeps
    kPageLimit,       // text after the last page the document can list
    kShownAsText,     // a source element given by its text alone
};

struct Warning {
    WarningKind kind = WarningKind::kTransliterated;
    size_t count = 0;
    int first_line = 0;         // 0: not on a line of the body (a header, say)
    std::string first_example;  // what the first occurrence was, as UTF-8
    // Characters of first_line before the first occurrence; 0: it is at the
    // line's start, or nobody counted (kPageLimit counts them).
    size_t first_column = 0;
};

// One entry per kind, in the order the kinds first occurred.
class Warnings {
  public:
    void add(WarningKind kind, int line, std::string_view example, size_t count = 1,
             size_t column = 0);
    const std::vector<Warning>& list() const { return list_; }
    size_t count(WarningKind kind) const;

  private:
    std::vector<Warning> list_;
};

// "3 characters transliterated (first at line 4: '…')".
std::string describe(const Warning& w);

struct Stream {
    std::string bytes;  // nothing when the writer handed the stream on as it went
    Warnings warnings;
    int pages = 0;  // body pages the filter will make of it
    // Where each page the writer ended ends: the offset in the whole stream
    // right after its page break, ascending.
    std::vector<size_t> page_ends;
};

// The most body pages a document lists and the filter still closes itself:
// one more and it stops with a warning in the middle of the last page.
inline constexpr int kMaxPages = kMaxClosedPages;

// What the writer leaves unused of every page it ends, over and above what
// its own upper bound on the run list already spares: the page's text and
// that bound grown by this many bytes still pass the filter's page rule.
inline constexpr int kPageSlack = 8;

// Writes a document as a reader hands it over. The stream carries no
// control byte of the source and no byte 255, and ends every page itself
// before the filter would find it full, so that no word and no attribute is
// cut by a page end.
// Where a writer hands the stream on in pieces, rather than holding it whole.
using StreamOut = std::function<void(std::string_view)>;

class StreamWriter final : public DocumentSink {
  public:
    // max_pages: the pages written before the rest is left out with a
    // warning; a caller that splits the stream into several documents
    // lifts it.
    explicit StreamWriter(CharacterEncoder& encoder, int max_pages = kMaxPages, StreamOut out = {});
    ~StreamWriter();
    StreamWriter(const StreamWriter&) = delete;
    StreamWriter& operator=(const StreamWriter&) = delete;

    void begin(SourceDocument& head) override;
    void add(Block&& b) override;
    void note(ShownAsText&& s) override;
    bool wants_more() const override;  // false once the page limit left the rest out
    // Every word held against the page, where text known to fit it is
    // otherwise written whole: the same stream, for holding the two ways
    // against each other. Before the first block.
    void word_by_word();
    // Once, after the last block.
    Stream finish();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

Stream write_stream(const SourceDocument& d, CharacterEncoder& encoder);
Stream write_stream(const SourceDocument& d);

}  // namespace frontend
