// Where an intermediate stream can be cut into documents of its own, and
// what each piece must repeat at its start to look as it would have in one
// document: the layout in force and the running texts already met. The
// stream is read through format/'s scanner alone, item by item as the
// filter reads it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "format/stream_scan.h"

namespace qlxconv {

// A stretch of the stream, [begin, end).
struct ByteRange {
    size_t begin = 0;
    size_t end = 0;
};

// The layout tokens last met before some point; a range with begin == end
// means none was met. A tab-stop range is a whole chain, as the filter reads
// it from one ESC on.
struct LayoutInForce {
    ByteRange margins;
    ByteRange pitch;
    ByteRange tab_stops;
};

// The first start of one running text up to the end token that closed it,
// with the layout in force where it began.
struct RunningTextSpan {
    ByteRange bytes;
    LayoutInForce layout;
    bool closed = false;  // an end token was met
};

enum class CutKind : uint8_t {
    kLineEnd,  // right after a hard line end
    kWord,     // after a soft line end, or at the start of a word
    // After a page break inside a word that runs on past a page, or inside
    // a stretch of text with no other place to cut in reach: a word a
    // document cannot hold has no other place to be cut.
    kInsideWord,
};

struct CutPoint {
    size_t offset = 0;
    CutKind kind = CutKind::kLineEnd;
};

struct SplitScan {
    std::vector<CutPoint> cuts;  // ascending offsets, none at 0 or past document_end
    // Every layout token (tab stops: every chain) of each kind, in stream order.
    std::vector<ByteRange> margins;
    std::vector<ByteRange> pitches;
    std::vector<ByteRange> tab_stops;
    std::vector<RunningTextSpan> running_texts;  // at most one of each kind, in stream order
    size_t document_end = 0;  // where the filter stops reading: a byte 255, or the size
    // Where the last item began: what a stretch of the stream cut off at its
    // end says of the place after it may not hold for the whole stream.
    size_t last_item = 0;
};

SplitScan scan_for_split(std::span<const uint8_t> stream);
// All but the cut points, for a stream of any size read from a feed in one pass.
SplitScan scan_layout_for_split(ByteFeed feed);

// The bytes of a range of the stream, wherever the stream is kept.
using StreamBytes = std::function<std::string(ByteRange)>;

// Whether a piece may start at offset by the rules the cut points follow:
// not inside a running text, not where its first bytes would read as the
// leading document token, and before the end of the document.
bool may_cut_at(const SplitScan& scan, const StreamBytes& stream, size_t offset);

// The layout tokens last met before offset.
LayoutInForce layout_before(const SplitScan& scan, size_t offset);

// The bytes a piece starting at offset (a cut point) must begin with: the
// running texts met before it and the layout in force there.
std::string piece_preamble(const SplitScan& scan, std::span<const uint8_t> stream, size_t offset);
std::string piece_preamble(const SplitScan& scan, const StreamBytes& stream, size_t offset);

// The bytes a piece ending at offset must end with: the running texts that
// first start after it. A running text belongs to the whole document, so the
// pieces before the place that defines it carry it too; at the end of a
// piece it can touch neither the body text nor its layout.
std::string piece_postscript(const SplitScan& scan, std::span<const uint8_t> stream, size_t offset);
std::string piece_postscript(const SplitScan& scan, const StreamBytes& stream, size_t offset);

}  // namespace qlxconv
