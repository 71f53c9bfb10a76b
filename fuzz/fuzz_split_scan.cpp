// libFuzzer target over the stream scanner of qlxconv --split, held against
// the filter's own reading of the same bytes (tests/support/filter_reading).
// For any input it checks that the document ends where the filter stops
// reading; that the cut points lie strictly inside the document, in order;
// that a piece starting at a cut point (its preamble, then the stream up to
// the document's end) is read by the filter after its preamble item for item
// as the whole stream is from the cut point on, so that it shows the same
// text and no stray byte the whole stream lacks; and that what a piece
// repeats at its end leaves the scanner in body text.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "split/split_scan.h"
#include "support/filter_reading.h"

namespace {

constexpr size_t kMaxCutsChecked = 64;  // a preamble per cut would make long inputs slow

[[noreturn]] void broken(const char* what) {
    fprintf(stderr, "invariant broken: %s\n", what);
    abort();
}

std::span<const uint8_t> bytes(const std::string& s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// "a b" after the bytes: the b starts a word only when they left the
// scanner in plain body text.
bool ends_in_body_text(const std::string& bytes_before) {
    std::string probe = bytes_before + "a b";
    qlxconv::SplitScan again = qlxconv::scan_for_split(bytes(probe));
    return !again.cuts.empty() && again.cuts.back().offset == probe.size() - 1 &&
           again.cuts.back().kind == qlxconv::CutKind::kWord;
}

struct Item {
    ItemKind kind;
    size_t begin;  // counted from where the reading is taken up
    size_t end;
    uint16_t code;
    bool operator==(const Item&) const = default;
};

struct ReadingFrom {
    std::vector<Item> items;
    bool cut_short = false;  // at the page limit: the last item may be unfinished
};

// The filter's items from offset from on; a stretch of text the offset falls
// in counts from there. Any other item it falls in would be read otherwise
// by a piece that began there.
ReadingFrom items_from(const qt::FilterReading& reading, size_t from) {
    ReadingFrom out;
    out.cut_short = reading.page_limit;
    for (const StreamItem& i : reading.items) {
        if (i.kind == ItemKind::kEnd) {
            out.items.push_back({i.kind, i.begin - from, i.begin - from, 0});
        } else if (i.end > from) {
            if (i.begin < from && i.kind != ItemKind::kText)
                broken("a token or stray byte runs across a cut point or a preamble's end");
            out.items.push_back({i.kind, std::max(i.begin, from) - from, i.end - from, i.code});
        }
    }
    return out;
}

// Where both readings were taken to, their items are the same.
bool same_reading(const ReadingFrom& a, const ReadingFrom& b) {
    size_t n = std::min(a.items.size(), b.items.size());
    if (a.cut_short || b.cut_short) {
        n = n > 0 ? n - 1 : 0;
    } else if (a.items.size() != b.items.size()) {
        return false;
    }
    return std::equal(a.items.begin(), a.items.begin() + static_cast<long>(n), b.items.begin());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::span<const uint8_t> stream(data, size);
    std::string_view text(reinterpret_cast<const char*>(data), size);
    qlxconv::SplitScan scan = qlxconv::scan_for_split(stream);
    qt::FilterReading whole = qt::filter_reading(text);
    if (!whole.page_limit && whole.items.back().begin != scan.document_end)
        broken("the document ends elsewhere than the filter stops reading");
    if (scan.document_end > size) broken("document end past the input");

    size_t previous = 0;
    for (const qlxconv::CutPoint& c : scan.cuts) {
        if (c.offset <= previous) broken("cut points not strictly ascending from 0");
        if (c.offset >= scan.document_end) broken("cut point at or past the document end");
        previous = c.offset;
    }
    size_t step = scan.cuts.size() / kMaxCutsChecked + 1;
    for (size_t i = 0; i < scan.cuts.size(); i += step) {
        std::string preamble = qlxconv::piece_preamble(scan, stream, scan.cuts[i].offset);
        if (!ends_in_body_text(preamble)) broken("preamble does not end in body text");
        std::string postscript = qlxconv::piece_postscript(scan, stream, scan.cuts[i].offset);
        if (!ends_in_body_text(postscript)) broken("postscript does not end in body text");
        // The rule page ends are held to takes every cut point the scan finds.
        qlxconv::StreamBytes in_stream = [stream](qlxconv::ByteRange r) {
            r.end = std::min(r.end, stream.size());
            return std::string(reinterpret_cast<const char*>(stream.data()) + r.begin,
                               r.end - r.begin);
        };
        if (!qlxconv::may_cut_at(scan, in_stream, scan.cuts[i].offset))
            broken("a cut point the rule for page ends refuses");
    }

    // Each piece is a conversion of its own: the first cut point, the last
    // and one halfway keep the runs fast.
    std::vector<size_t> read_at;
    if (!scan.cuts.empty()) read_at = {0, scan.cuts.size() / 2, scan.cuts.size() - 1};
    read_at.erase(std::unique(read_at.begin(), read_at.end()), read_at.end());
    for (size_t index : read_at) {
        size_t cut = scan.cuts[index].offset;
        std::string piece = qlxconv::piece_preamble(scan, stream, cut);
        size_t preamble_size = piece.size();
        piece.append(text.substr(cut, scan.document_end - cut));
        if (!same_reading(items_from(qt::filter_reading(piece), preamble_size),
                          items_from(whole, cut)))
            broken("a piece reads otherwise from its cut point than the whole stream");
    }
    return 0;
}
