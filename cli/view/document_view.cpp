/*
 * Turns a parsed document into the two text forms of the dump. structure_view lists the page
 * index, the block map and then each record through record_view, which prints a heading, the
 * format lines drawn as rulers, the text with its control bytes named, and the attribute runs.
 * text_view gives reading text instead: record_text maps the stored bytes to UTF-8 and
 * plain_text_section puts a heading over the result. The helpers keep no state between calls; they
 * read the inspect structures and return strings.
 */
#include "view/document_view.h"

#include <cstdio>

#include "format/geometry.h"
#include "format/tokens.h"
#include "view/document_chars.h"

namespace qlxconv {

namespace {

// Control bytes the token handlers put into record text, by the name the
// dump shows for them.
struct ControlName {
    uint8_t byte;
    const char* name;
};

// The byte values come from the token table and the format constants, so a name follows the byte
// it belongs to. The search in control_name takes the first match, so an entry placed earlier
// would win over a later one with the same byte.
constexpr ControlName control_names[] = {
    {kEndOfPage, "<PAGE>"},
    {kTabMark, "<TAB>"},
    {kFormatLineEnd, "<RETURN>"},
    {token_named("STM").character, "<INDENT>"},
    {token_named("CTX").character, "<x81>"},
    {token_named("DTB").character, "<x85>"},
};

constexpr size_t kBytesPerMapLine = 16;
constexpr uint8_t kIndentMark = token_named("STM").character;

// The mask holds the value to two digits, so the buffer cannot overflow and a wider argument loses
// its upper bits: 0x1A5 prints as A5.
std::string hex2(unsigned v) {
    char buf[8];
    snprintf(buf, sizeof buf, "%02X", v & 0xFFu);
    return buf;
}

std::string hex4(unsigned v) {
    char buf[8];
    snprintf(buf, sizeof buf, "%04X", v & 0xFFFFu);
    return buf;
}

const char* control_name(uint8_t b) {
    for (const ControlName& c : control_names) {
        if (c.byte == b) return c.name;
    }
    return nullptr;
}

// Names are looked up before the printable test, so a byte in control_names shows its name even
// where it also has an ASCII form. A byte that is neither comes out like <xF0>.
std::string byte_shown(uint8_t b) {
    if (const char* name = control_name(b)) return name;
    if (b >= 0x20 && b < 0x7F) return std::string(1, static_cast<char>(b));
    return "<x" + hex2(b) + ">";
}

// The hex form is always given and the character only added to it, so pitch 0x41 reads 0x41 'A'.
std::string pitch_shown(uint8_t p) {
    std::string s = "0x" + hex2(p);
    if (p >= 0x20 && p < 0x7F) s += " '" + std::string(1, static_cast<char>(p)) + "'";
    return s;
}

// One character per column of the line, the 0x86, the pitch and the closing
// 0x83 included, so the ruler is as long as the width stated beside it:
// '.' a column, 'T' a tab stop.
std::string ruler(const inspect::Record& r, const inspect::FormatLine& f) {
    std::string line = "[";
    // A width of 0 marks a format line with no end found, so the drawing then runs to the end of
    // the text and finishes with "(not closed)" instead of a bracket.
    size_t end = f.width > 0 ? f.offset + f.width : r.text.size();
    for (size_t i = f.offset; i < end && i < r.text.size(); ++i) {
        uint8_t b = r.text[i];
        // The first two bytes and, on a closed line, the last one are frame and not columns to
        // interpret. With offset 10 and width 6, end is 16: indexes 10, 11 and 15 give dots
        // whatever they hold, while 12 to 14 are read as spaces, tab marks or, for any other byte,
        // '?'.
        bool frame = i < f.offset + 2 || (f.width > 0 && i + 1 == end);
        line += frame || b == 0x20 ? '.' : (b == inspect::kTabMark ? 'T' : '?');
    }
    return line + (f.width > 0 ? "]" : "   (not closed)");
}

// Tab stops as the text columns a tab lands on, counted from 0 at the line's
// first text column, as the source's own tab stops are.
std::string format_line_view(const inspect::Record& r, const inspect::FormatLine& f) {
    std::string s = "    format line at " + std::to_string(f.offset) + ": width " +
                    std::to_string(f.width) + ", pitch " + pitch_shown(f.pitch) + ", tab stops";
    if (f.tab_stops.empty()) s += " none";
    if (!f.tab_stops.empty()) s += " at columns";
    // The stored stops are indexes within the format line; column_of_index converts them to text
    // columns, so these numbers differ from the position of the T in the ruler drawn below.
    for (size_t t : f.tab_stops) s += " " + std::to_string(column_of_index(static_cast<int>(t)));
    if (!f.well_formed) s += "  (malformed)";
    return s + "\n      " + ruler(r, f) + "\n";
}

// Matches only the exact first byte of a format line and returns null elsewhere. The pointer
// refers into the record's own vector, so it is good only while that vector is unchanged.
const inspect::FormatLine* format_line_at(const inspect::Record& r, size_t offset) {
    for (const inspect::FormatLine& f : r.format_lines) {
        if (f.offset == offset) return &f;
    }
    return nullptr;
}

// The record text, a line per <RETURN>, format lines replaced by a reference
// to the ruler shown above it.
std::string text_lines(const inspect::Record& r) {
    std::string out, line;
    auto end_line = [&] {
        out += "      | " + line + "\n";
        line.clear();
    };
    for (size_t i = 0; i < r.text.size(); ++i) {
        // A format line of width 0 is not skipped, so its bytes appear one by one through
        // byte_shown. The test also keeps width - 1 below from wrapping round.
        if (const inspect::FormatLine* f = format_line_at(r, i); f != nullptr && f->width > 0) {
            line += "<FORMAT@" + std::to_string(i) + ">";
            // The loop's own ++i adds the last step: a line at 5 with width 8 moves i to 12, and
            // reading resumes at 13.
            i += f->width - 1;
            continue;
        }
        line += byte_shown(r.text[i]);
        if (r.text[i] == 0x83) end_line();
    }
    // Text after the last return still gets its line, and a record with no text at all prints one
    // empty line, so the "text:" label never stands alone.
    if (!line.empty() || out.empty()) end_line();
    return out;
}

std::string runs_view(const inspect::Record& r) {
    std::string s = "    runs (attribute: length):";
    if (r.runs.empty()) s += " none";
    for (const inspect::RunEntry& run : r.runs)
        s += " 0x" + hex2(run.attribute) + ":" + std::to_string(run.length);
    if (!r.run_list_complete) s += "  (run list incomplete)";
    return s + "\n";
}

std::string record_heading(const inspect::Record& r) {
    std::string name = r.kind == inspect::RecordKind::kBodyPage ? "page " + std::to_string(r.page)
                                                                : inspect::record_kind_name(r.kind);
    std::string s = name + ": blocks";
    for (uint16_t b : r.blocks) s += " " + std::to_string(b);
    s += ", tag " + hex2(r.tag) + ", " + std::to_string(r.text.size()) + " bytes of text";
    if (!r.has_marker) s += ", no end-of-page marker";
    return s + "\n";
}

std::string record_view(const inspect::Record& r) {
    std::string s = record_heading(r);
    for (const inspect::FormatLine& f : r.format_lines) s += format_line_view(r, f);
    s += "    text:\n" + text_lines(r);
    return s + runs_view(r);
}

std::string page_index_view(const inspect::Document& d) {
    const auto& w = d.page_index;
    std::string s = "page index: " + std::to_string(w[0]) + " records; running text 1 at block " +
                    std::to_string(w[2]) + ", running text 2 at block " + std::to_string(w[3]) +
                    " (0: none)\n  pages (first block):";
    int page = 0;
    // Page numbers are not stored here; they are the position in the list. The first kNoBlock
    // entry ends it, and entries after that are not looked at.
    for (size_t i = inspect::kFirstPageWord; i < inspect::kPageIndexWords; ++i) {
        if (w[i] == inspect::kNoBlock) break;
        s += " " + std::to_string(++page) + ":" + std::to_string(w[i]);
    }
    if (w[1] != 0 || w[4] != 0) s += "\n  words 1 and 4: " + hex4(w[1]) + " " + hex4(w[4]);
    return s + "\n";
}

std::string block_map_view(const inspect::Document& d) {
    std::string s = "block map (tag per block):";
    // The file may have more blocks than the map has entries, so the count is capped to stay
    // inside the array. With 20 blocks the rows are labelled 0 and 16, the second holding four
    // tags. The map's last byte is printed separately, whatever the block count.
    size_t shown = d.block_count < inspect::kBlockMapSize ? d.block_count : inspect::kBlockMapSize;
    for (size_t k = 0; k < shown; ++k) {
        if (k % kBytesPerMapLine == 0) s += "\n  " + std::to_string(k) + ":";
        s += " " + hex2(d.block_map[k]);
    }
    return s + "\n  byte 511: " + hex2(d.block_map[inspect::kBlockMapSize - 1]) + "\n";
}

std::string plain_text_section(const inspect::Record& r) {
    std::string name = r.kind == inspect::RecordKind::kBodyPage ? "page " + std::to_string(r.page)
                                                                : inspect::record_kind_name(r.kind);
    std::string text = record_text(r);
    // Guarantees that the next heading starts on a line of its own; an empty record adds nothing
    // below its heading.
    if (!text.empty() && text.back() != '\n') text += "\n";
    return "=== " + name + " ===\n" + text;
}

}  // namespace

std::string record_text(const inspect::Record& r) {
    std::string out;
    for (uint8_t c : inspect::text_without_format_lines(r)) {
        if (c == inspect::kFormatLineEnd) {
            out += '\n';
        } else if (c == inspect::kTabMark || c == kIndentMark) {
            out += '\t';
        } else if (c == inspect::kMarker) {
            out += '\f';
        } else if (!append_document_char(c, out)) {
            out += "\\x" + hex2(c);
        }
    }
    return out;
}

std::string structure_view(const inspect::Document& doc) {
    std::string s =
        std::to_string(doc.file_size) + " bytes, " + std::to_string(doc.block_count) + " blocks\n";
    s += page_index_view(doc) + block_map_view(doc);
    for (const inspect::Record& r : doc.records) s += "\n" + record_view(r);
    if (!doc.problems.empty()) {
        s += "\nproblems:\n";
        for (const std::string& p : doc.problems) s += "  " + p + "\n";
    }
    return s;
}

std::string text_view(const inspect::Document& doc) {
    // Body pages in page order, then running text 1 before running text 2
    // (the file stores them the other way round).
    constexpr inspect::RecordKind order[] = {inspect::RecordKind::kBodyPage,
                                             inspect::RecordKind::kRunningText1,
                                             inspect::RecordKind::kRunningText2};
    std::string s;
    // One pass over all records per kind sets the order of the output; within one kind the records
    // keep the order they have in doc.records.
    for (inspect::RecordKind kind : order) {
        for (const inspect::Record& r : doc.records) {
            if (r.kind == kind) s += plain_text_section(r);
        }
    }
    return s;
}

}  // namespace qlxconv
