#include "inspect/inspect.h"

#include <string.h>

#include <algorithm>
#include <cstdio>

namespace inspect {

namespace {

uint16_t word_at(std::span<const uint8_t> bytes, size_t offset) {
    return static_cast<uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

template <typename... Args>
std::string format(const char* pattern, Args... args) {
    char buf[256];
    std::snprintf(buf, sizeof buf, pattern, args...);
    return buf;
}

std::string record_name(const Record& r) {
    if (r.kind == RecordKind::kBodyPage)
        return format("page %d (block %u)", r.page, static_cast<unsigned>(r.first_block));
    return format("%s record (block %u)", record_kind_name(r.kind),
                  static_cast<unsigned>(r.first_block));
}

// Follows the links from the record's first block. Stops at a link that leaves
// the file, comes back to a block of the chain, or reaches a block an earlier
// record read: every block is read once, so that crafted links cannot make
// the records outgrow the file. holder gives each block the record that read
// it, numbered from 1.
void read_chain(const Document& d, std::span<const uint8_t> bytes, Record& r,
                std::vector<uint16_t>& holder, std::vector<std::string>& problems) {
    const uint16_t self = static_cast<uint16_t>(d.records.size() + 1);
    size_t block = r.first_block;
    for (;;) {
        if (block == 0 || block >= d.block_count) {
            problems.push_back(format("%s: its chain reaches block %zu, outside the text blocks",
                                      record_name(r).c_str(), block));
            return;
        }
        if (holder[block] == self) {
            problems.push_back(
                format("%s: its chain comes back to block %zu", record_name(r).c_str(), block));
            return;
        }
        if (holder[block] != 0) {
            problems.push_back(format("%s: its chain reaches block %zu, which %s holds",
                                      record_name(r).c_str(), block,
                                      record_name(d.records[holder[block] - 1u]).c_str()));
            return;
        }
        holder[block] = self;
        r.blocks.push_back(static_cast<uint16_t>(block));
        const uint8_t* first = bytes.data() + block * kBlockSize;
        r.bytes.insert(r.bytes.end(), first, first + kBlockTextBytes);
        if (d.links[block] == kNoBlock) {
            // Padding follows the record's end, so the last block must hold some of it.
            if (std::all_of(first, first + kBlockTextBytes, [](uint8_t b) { return b == 0; }))
                problems.push_back(format("%s: its last block %zu holds none of the record",
                                          record_name(r).c_str(), block));
            return;
        }
        block = d.links[block];
    }
}

// The run list is stored reversed after the marker. Read backwards from the
// record's last byte: start pair, then attribute and length per run, then the
// end byte, which is found where the runs cover exactly the bytes before it.
void read_run_list(Record& r) {
    const std::vector<uint8_t>& b = r.bytes;
    size_t n = b.size();
    auto back = [&](size_t k) { return b[n - 1 - k]; };
    constexpr size_t kStart = sizeof kRunListStart;
    if (n < kStart + 1 || back(0) != kRunListStart[0] || back(1) != kRunListStart[1]) return;
    std::vector<RunEntry> runs;
    size_t covered = 0;
    size_t k = kStart;
    for (;;) {
        if (k >= n) return;
        if (back(k) == kRunListEnd && covered == n - 1 - k) break;
        if (k + 1 >= n) return;
        RunEntry e;
        e.attribute = back(k);
        e.length = static_cast<uint16_t>(back(k + 1) + 1);
        e.start = covered;
        covered += e.length;
        if (covered > n) return;
        runs.push_back(e);
        k += 2;
    }
    r.run_list_complete = true;
    r.runs = std::move(runs);
    r.run_list.assign(b.rbegin(), b.rbegin() + static_cast<std::ptrdiff_t>(k + 1));
    size_t covered_end = n - 1 - k;  // bytes of text and marker
    r.has_marker = covered_end > 0 && b[covered_end - 1] == kMarker;
    size_t text_end = r.has_marker ? covered_end - 1 : covered_end;
    r.text.assign(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(text_end));
}

// The index of the first byte b at or after from, or the end.
size_t find_byte(const std::vector<uint8_t>& t, size_t from, uint8_t b) {
    if (from >= t.size()) return t.size();
    const void* at = memchr(t.data() + from, b, t.size() - from);
    return at ? static_cast<size_t>(static_cast<const uint8_t*>(at) - t.data()) : t.size();
}

void read_format_lines(Record& r) {
    const std::vector<uint8_t>& t = r.text;
    for (size_t i = find_byte(t, 0, kFormatLineStart); i < t.size();
         i = find_byte(t, i + 1, kFormatLineStart)) {
        FormatLine f;
        f.offset = i;
        f.pitch = i + 1 < t.size() ? t[i + 1] : 0;
        size_t j = i + 2;
        while (j < t.size() && j - i < kMaxLineWidth && (t[j] == 0x20 || t[j] == kTabMark)) {
            if (t[j] == kTabMark) f.tab_stops.push_back(j - i);
            ++j;
        }
        if (j < t.size() && t[j] == kFormatLineEnd) {
            f.width = j - i + 1;
            f.well_formed =
                f.width >= kMinLineWidth && f.width <= kMaxLineWidth && t[i + 2] == 0x20;
            i = j;
        }
        r.format_lines.push_back(std::move(f));
    }
}

Record read_record(const Document& d, std::span<const uint8_t> bytes, RecordKind kind, int page,
                   uint16_t first_block, std::vector<uint16_t>& holder,
                   std::vector<std::string>& problems) {
    Record r;
    r.kind = kind;
    r.page = page;
    r.first_block = first_block;
    r.tag = first_block < kBlockMapSize ? d.block_map[first_block] : 0;
    read_chain(d, bytes, r, holder, problems);
    while (!r.bytes.empty() && r.bytes.back() == 0x00) r.bytes.pop_back();
    read_run_list(r);
    read_format_lines(r);
    return r;
}

using Problems = std::vector<std::string>;

void check_file(const Document& d, std::span<const uint8_t> bytes, Problems& out) {
    if (d.file_size % kBlockSize != 0)
        out.push_back(format("file length %zu is not a whole number of blocks", d.file_size));
    if (d.block_count < 2)
        out.push_back(
            format("file length %zu: a document has at least one text block", d.file_size));
    for (size_t i = 0; i < kHeaderAreaSize && i < bytes.size(); ++i) {
        if (bytes[i] == 0) continue;
        out.push_back(format("header area byte %zu is 0x%02X, not 0x00", i, bytes[i]));
        break;
    }
}

void check_page_index(const Document& d, Problems& out) {
    size_t pages = 0;
    while (kFirstPageWord + pages < kPageIndexWords &&
           d.page_index[kFirstPageWord + pages] != kNoBlock)
        ++pages;
    for (size_t w = kFirstPageWord + pages; w < kPageIndexWords; ++w) {
        if (d.page_index[w] == kNoBlock) continue;
        out.push_back(format("page index word %zu is %u after the last page's word", w,
                             static_cast<unsigned>(d.page_index[w])));
        break;
    }
    if (pages == 0) out.push_back("page index lists no body page");
    size_t expected = pages + (d.page_index[2] != 0) + (d.page_index[3] != 0);
    if (d.page_index[0] != expected)
        out.push_back(format("page index word 0 is %u, the document has %zu records",
                             static_cast<unsigned>(d.page_index[0]), expected));
    for (size_t w : {size_t{1}, size_t{4}}) {
        if (d.page_index[w] != 0)
            out.push_back(format("page index word %zu is %u, not 0", w,
                                 static_cast<unsigned>(d.page_index[w])));
    }
}

void check_record(const Record& r, Problems& out) {
    // Named only when a problem is said: most records have none.
    auto name = [&r] { return record_name(r); };
    if (r.kind == RecordKind::kBodyPage && r.blocks.size() > kMaxPageBlocks)
        out.push_back(format("%s takes %zu blocks, more than %zu", name().c_str(), r.blocks.size(),
                             kMaxPageBlocks));
    if (!r.run_list_complete) {
        out.push_back(name() + ": no run list whose runs cover the bytes before it");
        return;
    }
    if (!r.has_marker) out.push_back(name() + ": no end-of-page marker before the run list");
    if (r.run_list.size() > kRunListSize)
        out.push_back(format("%s: its run list takes %zu bytes, more than %zu", name().c_str(),
                             r.run_list.size(), kRunListSize));
    // The writer never stores 0x00 in record text: zeros there are padding of a
    // block that was not full although the record went on in the next one.
    if (find_byte(r.text, 0, 0x00) != r.text.size())
        out.push_back(name() + ": padding (0x00) inside its text, a block ends before it is full");
    size_t extra = 0;
    for (size_t at = find_byte(r.text, 0, kMarker); at < r.text.size();
         at = find_byte(r.text, at + 1, kMarker))
        ++extra;
    if (extra > 0)
        out.push_back(
            format("%s: %zu more end-of-page markers inside the text", name().c_str(), extra));
    for (const FormatLine& f : r.format_lines) {
        if (f.well_formed) continue;
        out.push_back(
            format("%s: malformed format line at text offset %zu", name().c_str(), f.offset));
    }
}

// Records in write order, each a run of consecutive blocks right after the one
// before, tagged 0xFE, 0xFD, ... on every block; the last tag again in 511.
void check_blocks(const Document& d, Problems& out) {
    size_t next_block = 1;
    uint8_t tag = kFirstTag;
    for (const Record& r : d.records) {
        auto name = [&r] { return record_name(r); };
        if (r.first_block != next_block)
            out.push_back(format("%s begins at block %u, the next free block is %zu",
                                 name().c_str(), static_cast<unsigned>(r.first_block), next_block));
        for (size_t i = 0; i < r.blocks.size(); ++i) {
            uint16_t b = r.blocks[i];
            if (i + 1 < r.blocks.size() && r.blocks[i + 1] != b + 1)
                out.push_back(format("%s: block %u links to block %u, not the next block",
                                     name().c_str(), static_cast<unsigned>(b),
                                     static_cast<unsigned>(r.blocks[i + 1])));
            if (b < kBlockMapSize && d.block_map[b] != tag)
                out.push_back(format("%s: block map byte %u is 0x%02X, the record's tag is 0x%02X",
                                     name().c_str(), static_cast<unsigned>(b), d.block_map[b],
                                     tag));
        }
        if (!r.blocks.empty()) next_block = r.blocks.back() + 1u;
        --tag;
    }
    if (!d.records.empty() && next_block != d.block_count)
        out.push_back(format("the file holds %zu blocks, the records end before block %zu",
                             d.block_count, next_block));
    if (d.block_map[0] != 0x00)
        out.push_back(format("block map byte 0 is 0x%02X, not 0x00", d.block_map[0]));
    uint8_t last_tag = static_cast<uint8_t>(tag + 1);
    if (!d.records.empty() && d.block_map[kBlockMapSize - 1] != last_tag)
        out.push_back(format("block map byte 511 is 0x%02X, the last record's tag is 0x%02X",
                             d.block_map[kBlockMapSize - 1], last_tag));
    for (size_t b = std::max<size_t>(next_block, 1); b + 1 < kBlockMapSize; ++b) {
        if (d.block_map[b] == 0xFF) continue;
        out.push_back(format("block map byte %zu is 0x%02X though no record has that block", b,
                             d.block_map[b]));
        break;
    }
}

}  // namespace

const char* record_kind_name(RecordKind kind) {
    switch (kind) {
        case RecordKind::kBodyPage:
            return "page";
        case RecordKind::kRunningText2:
            return "running text 2";
        case RecordKind::kRunningText1:
            return "running text 1";
    }
    return "?";
}

Document parse_document(std::span<const uint8_t> bytes) {
    Document d;
    d.file_size = bytes.size();
    d.block_count = bytes.size() / kBlockSize;
    if (d.block_count == 0) {
        d.problems.push_back(
            format("file length %zu: shorter than the header block", bytes.size()));
        return d;
    }
    for (size_t w = 0; w < kPageIndexWords; ++w)
        d.page_index[w] = word_at(bytes, kPageIndexOffset + 2 * w);
    std::copy_n(bytes.begin() + kBlockMapOffset, kBlockMapSize, d.block_map.begin());
    d.links.assign(d.block_count, kNoBlock);
    for (size_t b = 1; b < d.block_count; ++b)
        d.links[b] = word_at(bytes, b * kBlockSize + kBlockTextBytes);

    std::vector<uint16_t> holder(d.block_count, 0);
    for (size_t w = kFirstPageWord; w < kPageIndexWords && d.page_index[w] != kNoBlock; ++w)
        d.records.push_back(read_record(d, bytes, RecordKind::kBodyPage,
                                        static_cast<int>(w - kFirstPageWord + 1), d.page_index[w],
                                        holder, d.problems));
    if (d.page_index[3] != 0)
        d.records.push_back(read_record(d, bytes, RecordKind::kRunningText2, 0, d.page_index[3],
                                        holder, d.problems));
    if (d.page_index[2] != 0)
        d.records.push_back(read_record(d, bytes, RecordKind::kRunningText1, 0, d.page_index[2],
                                        holder, d.problems));
    return d;
}

std::vector<std::string> check_document(std::span<const uint8_t> bytes) {
    return check_document(parse_document(bytes), bytes);
}

std::vector<std::string> check_document(const Document& d, std::span<const uint8_t> bytes) {
    Problems out = d.problems;
    check_file(d, bytes, out);
    if (d.block_count == 0) return out;
    check_page_index(d, out);
    for (const Record& r : d.records) check_record(r, out);
    check_blocks(d, out);
    return out;
}

std::vector<uint8_t> text_without_format_lines(const Record& record) {
    std::vector<uint8_t> out;
    const std::vector<uint8_t>& t = record.text;
    out.reserve(t.size());
    auto line = record.format_lines.begin();
    for (size_t i = 0; i < t.size(); ++i) {
        while (line != record.format_lines.end() && line->offset < i) ++line;
        if (line != record.format_lines.end() && line->offset == i && line->width > 0) {
            i += line->width - 1;
            continue;
        }
        out.push_back(t[i]);
    }
    return out;
}

std::string record_plain_text(const Record& record) {
    std::string out;
    for (uint8_t c : text_without_format_lines(record)) {
        if (c == kFormatLineEnd) {
            out += '\n';
        } else if (c == kTabMark) {
            out += '\t';
        } else if (c == kMarker) {
            out += '\f';
        } else if (c >= 0x20 && c <= 0x7E) {
            out += static_cast<char>(c);
        } else {
            out += format("\\x%02X", c);
        }
    }
    return out;
}

std::string hex_dump(std::span<const uint8_t> bytes) {
    std::string out;
    for (size_t offset = 0; offset < bytes.size(); offset += 16) {
        if (offset % kBlockSize == 0)
            out += format("-- block %zu at %06zx\n", offset / kBlockSize, offset);
        size_t n = std::min<size_t>(16, bytes.size() - offset);
        auto row = bytes.subspan(offset, n);
        if (std::all_of(row.begin(), row.end(), [](uint8_t b) { return b == 0; })) continue;
        std::string hex, text;
        for (size_t i = 0; i < n; ++i) {
            hex += format(i == 8 ? "  %02x" : (i == 0 ? "%02x" : " %02x"), row[i]);
            text += row[i] >= 0x20 && row[i] <= 0x7E ? static_cast<char>(row[i]) : '.';
        }
        out += format("%06zx  %-48s  |%s|\n", offset, hex.c_str(), text.c_str());
    }
    out += format("-- size %zu\n", bytes.size());
    return out;
}

std::vector<uint8_t> parse_hex_dump(std::string_view text) {
    std::vector<uint8_t> bytes;
    size_t size = 0;
    while (!text.empty()) {
        size_t eol = text.find('\n');
        std::string line(text.substr(0, eol));
        text = eol == std::string_view::npos ? std::string_view() : text.substr(eol + 1);
        size_t block = 0, offset = 0;
        if (std::sscanf(line.c_str(), "-- block %zu at %zx", &block, &offset) == 2) {
            size = std::max(size, (block + 1) * kBlockSize);
            continue;
        }
        if (std::sscanf(line.c_str(), "-- size %zu", &size) == 1) continue;
        int used = 0;
        if (std::sscanf(line.c_str(), "%zx%n", &offset, &used) != 1) continue;
        std::string_view rest = std::string_view(line).substr(static_cast<size_t>(used));
        rest = rest.substr(0, rest.find('|'));
        std::string hex(rest);
        const char* p = hex.c_str();
        unsigned value = 0;
        int step = 0;
        for (size_t i = offset; std::sscanf(p, "%2x%n", &value, &step) == 1; ++i) {
            if (bytes.size() <= i) bytes.resize(i + 1);
            bytes[i] = static_cast<uint8_t>(value);
            p += step;
        }
    }
    if (bytes.size() < size) bytes.resize(size);
    return bytes;
}

}  // namespace inspect
