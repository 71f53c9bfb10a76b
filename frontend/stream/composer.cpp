#include "stream/composer.h"

#include <algorithm>
#include <bit>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "byte_words.h"
#include "format/geometry.h"
#include "format/start_layout.h"

namespace frontend::stream {

namespace {

// The stream a writer with somewhere to hand it holds at most, beyond a
// paragraph's.
constexpr size_t kHandOverBytes = 64 << 10;

// Words longer than this are kept in pieces, so that a word longer than a
// page can still be broken somewhere.
constexpr uint32_t kMaxWordPiece = 512;

// Whether the filter's character map carries the atom's attributes: line
// ends, tabs and indents keep whatever is in force.
bool takes_attributes(AtomKind k) {
    return k == AtomKind::kWord || k == AtomKind::kSpace;
}

bool separates_words(AtomKind k) {
    return k == AtomKind::kSpace || k == AtomKind::kSoftBreak || k == AtomKind::kTab;
}

// The bytes the stream does not carry as they stand (written_as_is). The
// first byte marked is exact; one after it may be marked by the borrow or
// carry it makes.
constexpr uint64_t not_plain(uint64_t x) {
    static_assert(kFirstTextByte <= 0x80 && kLastTextByte <= 0x80);
    uint64_t below = (x - kOnes * kFirstTextByte) & ~x;
    uint64_t above = (x + kOnes * (0x7F - (kLastTextByte - 1))) | x;
    return (below | above) & kHighBits;
}

constexpr uint64_t spaces(uint64_t x) {
    return bytes_equal(x, ' ');
}

// How many of the n bytes at p come before the first that `marks` marks.
template <uint64_t (*marks)(uint64_t)>
size_t unmarked(const char* p, size_t n) {
    size_t at = 0;
    if constexpr (std::endian::native == std::endian::little) {
        if (n >= 4 && n < 8) {
            // The first four and the last four in one word: the first half
            // is marked only where a byte is, and a mark in the second,
            // after a first half with none, is exact too.
            uint32_t first, last;
            std::memcpy(&first, p, sizeof first);
            std::memcpy(&last, p + n - sizeof last, sizeof last);
            uint64_t m = marks(first | static_cast<uint64_t>(last) << 32);
            if (m == 0) return n;
            auto byte = static_cast<size_t>(std::countr_zero(m)) / 8;
            return byte < 4 ? byte : n - 8 + byte;
        }
        uint64_t x;
        for (; at + sizeof x <= n; at += sizeof x) {
            std::memcpy(&x, p + at, sizeof x);
            if (uint64_t m = marks(x)) return at + static_cast<size_t>(std::countr_zero(m)) / 8;
        }
        if (at < n && n >= sizeof x) {
            // The last eight, some of them passed already: a byte is marked
            // wrongly only after one marked rightly, so the first mark is
            // exact.
            std::memcpy(&x, p + n - sizeof x, sizeof x);
            uint64_t m = marks(x);
            return m == 0 ? n : n - sizeof x + static_cast<size_t>(std::countr_zero(m)) / 8;
        }
    }
    while (at < n && (marks(static_cast<unsigned char>(p[at])) & 0x80) == 0) ++at;
    return at;
}

// The tests against the rules they stand for: every byte, in every place
// of a word, before bytes that pass and that do not.
constexpr bool tests_hold() {
    for (int b = 0; b < 256; ++b) {
        for (int at = 0; at < 8; ++at) {
            for (uint64_t after : {0x00, 0x20, 0x61, 0x7F, 0xFF}) {
                uint64_t x = 0;
                for (int i = 0; i < 8; ++i)
                    x |= (i < at ? 0x61 : i == at ? static_cast<uint64_t>(b) : after) << (8 * i);
                auto first = [&](uint64_t m, bool found, bool found_after) {
                    int want = found ? at : found_after ? at + 1 : 8;
                    return (m == 0 ? 8 : std::countr_zero(m) / 8) == want;
                };
                auto plain = [](uint64_t c) { return written_as_is(static_cast<uint8_t>(c)); };
                if (!first(not_plain(x), !plain(b), at < 7 && !plain(after))) return false;
                if (!first(spaces(x), b == ' ', at < 7 && after == ' ')) return false;
            }
        }
    }
    return true;
}
static_assert(tests_hold());

}  // namespace

size_t plain_run(std::string_view text, size_t pos) {
    const char* p = text.data() + pos;
    const size_t n = text.size() - pos;
#ifdef __SSE2__
    if (n >= 16) {
        // Sixteen at a time: as signed bytes, exactly those carried as they
        // stand are above the last control byte and below 0x7F.
        static_assert(kFirstTextByte == 0x20 && kLastTextByte == 0x7F);
        const __m128i below = _mm_set1_epi8(kFirstTextByte - 1);
        const __m128i above = _mm_set1_epi8(kLastTextByte);
        auto not_plain16 = [&](size_t at) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
            __m128i in = _mm_and_si128(_mm_cmpgt_epi8(v, below), _mm_cmplt_epi8(v, above));
            return ~static_cast<unsigned>(_mm_movemask_epi8(in)) & 0xFFFFu;
        };
        size_t at = 0;
        for (; at + 16 <= n; at += 16) {
            if (unsigned m = not_plain16(at)) return at + static_cast<size_t>(std::countr_zero(m));
        }
        if (at == n) return n;
        // The last sixteen, overlapping those that passed.
        unsigned m = not_plain16(n - 16);
        return m == 0 ? n : n - 16 + static_cast<size_t>(std::countr_zero(m));
    }
#endif
    return unmarked<not_plain>(p, n);
}

namespace {

// Offsets in a paragraph's bytes, which a piece of the source bounds.
uint32_t size_of(const std::string& s) {
    return static_cast<uint32_t>(s.size());
}

std::string utf8_of(char32_t c) {
    std::string s;
    if (c == kInvalidChar) return "an invalid byte";
    append_utf8(c, s);
    return s;
}

}  // namespace

void Composer::begin(const SourceDocument& head) {
    layout_ = head.layout;
    width_ = line_width_of(layout_);
    write_layout();
    write_running_text(kHeaderStart, head.header);
    write_running_text(kFooterStart, head.footer);
    for (const ShownAsText& s : head.shown_as_text) note(s);
}

void Composer::add(const Block& b) {
    if (stopped_) return;
    write_block(b);
    if (out_.bytes.size() >= kHandOverBytes) hand_over();
}

// Of the text it writes only: what the page limit left out is not
// shown in any way, and a reader may have stopped before it.
void Composer::note(const ShownAsText& s) {
    if (!stopped_) out_.warnings.add(WarningKind::kShownAsText, s.line, s.element);
}

void Composer::finish() {
    if (continuing_ && !stopped_) write_paragraph(Block{});
    if (handed_) {
        tab_stops_at_ = std::string::npos;
        hand_over();
    }
    // A page break with nothing after it opens no page: the filter's
    // finish closes the page it ends and no other.
    out_.pages = page_opened_ ? pages_ : pages_ - 1;
}

// The stream so far, but for tab stops a page break may yet have to go
// before.
void Composer::hand_over() {
    if (!handed_) return;
    size_t n = std::min(out_.bytes.size(), tab_stops_at_);
    handed_(std::string_view(out_.bytes).substr(0, n));
    out_.bytes.erase(0, n);
    handed_bytes_ += n;
    if (tab_stops_at_ != std::string::npos) tab_stops_at_ -= n;
}

// ---- characters ---------------------------------------------------------

// Counts a character not written as itself.
void Composer::note_fidelity(Fidelity f, char32_t c, int line) {
    switch (f) {
        case Fidelity::kExact:
            break;
        case Fidelity::kStandIn:
            out_.warnings.add(WarningKind::kStandIn, line, utf8_of(c));
            break;
        case Fidelity::kTransliterated:
            out_.warnings.add(WarningKind::kTransliterated, line, utf8_of(c));
            break;
        case Fidelity::kReplaced:
            out_.warnings.add(WarningKind::kReplaced, line, utf8_of(c));
            break;
        case Fidelity::kDropped:
            out_.warnings.add(WarningKind::kDropped, line, "U+" + hex_of(c));
            break;
    }
}

// Appends the stream form of one character; returns its document bytes.
uint32_t Composer::append_char(std::string& s, char32_t c, int line) {
    EncodedChar e = encoder_.encode(c);
    if (warn_) note_fidelity(e.fidelity, c, line);
    if (e.fidelity == Fidelity::kDropped) return 0;
    for (uint8_t i = 0; i < e.count; ++i) {
        uint8_t code = e.codes[i];
        if (written_as_is(code)) {
            s += static_cast<char>(code);
            continue;
        }
        append_token_head(s, kCharCodes);
        append_hex_byte(s, code);
        put(s, kUs);
        put(s, kRs);
    }
    return e.count;
}

std::string Composer::hex_of(char32_t c) {
    std::string s;
    for (int shift = c > 0xFFFF ? 20 : 12; shift >= 0; shift -= 4)
        s += "0123456789ABCDEF"[(c >> shift) & 0xF];
    return s;
}

// ---- layout and running text --------------------------------------------

void Composer::write_layout() {
    const SourceLayout& l = layout_;
    if (l.left_margin >= 0 && l.right_margin >= 0)
        append_token(out_.bytes, kMargins,
                     {"0", "0", std::to_string(l.left_margin), std::to_string(l.right_margin)});
    if (l.pitch >= 0) append_token(out_.bytes, kPitch, {"0", std::to_string(l.pitch)});
    if (!l.tab_columns.empty()) append_tab_stops(l.tab_columns);
}

// A tab stop at column c (0 is the first text column) is format-line
// index index_of_column(c), which the filter finds at bitmap position
// index + margin. The first column never carries a tab mark.
void Composer::append_tab_stops(const std::vector<int>& columns) {
    uint8_t bitmap[kLongFormBitmapBytes] = {};
    int left = layout_.left_margin >= 0 && layout_.right_margin >= 0 ? layout_.left_margin
                                                                     : kStartLeftMargin;
    for (int c : columns) {
        int position = index_of_column(c) + left;
        if (c < 1 || position < 0 || position >= kLongFormBitmapBytes * 8) continue;
        bitmap[tab_bitmap_byte(position)] |= tab_bitmap_bit(position);
    }
    std::string& s = out_.bytes;
    append_token_head(s, kTabStops);
    for (uint8_t b : bitmap) {
        append_hex_byte(s, b);
        put(s, kUs);
    }
    put(s, kRs);
}

void Composer::write_running_text(const FormatToken& start, std::string_view text) {
    if (text.empty()) return;
    text = encoder_.composed(text, composed_);
    // The record holds the format line the filter puts first.
    const uint32_t budget = static_cast<uint32_t>(kRunningTextSize - width_);
    std::string s;
    uint32_t cost = 0;
    size_t word_start_stream = 0;  // where the last word began
    bool cut = false;
    for (size_t pos = 0; pos < text.size();) {
        size_t here = s.size();
        char32_t c = decode_utf8(text, pos);
        uint32_t n = 0;
        if (c == '\n') {
            append_token(s, kHardLineEnd);
            n = 1;
        } else if (c == '\t') {
            append_token(s, kTab);
            n = 1;
        } else {
            n = append_char(s, c, 0);
        }
        if (cost + n > budget) {
            // Cut at the start of the word that does not fit, unless the
            // text is one word.
            s.resize(word_start_stream > 0 ? word_start_stream : here);
            cut = true;
            break;
        }
        cost += n;
        if (c == ' ' || c == '\n' || c == '\t') word_start_stream = s.size();
    }
    if (cut)
        out_.warnings.add(WarningKind::kRunningTextCut, 0,
                          &start == &kHeaderStart ? "header" : "footer");
    append_token(out_.bytes, start);
    out_.bytes += s;
    append_token(out_.bytes, kRunningTextEnd);
}

// ---- blocks ---------------------------------------------------------------

void Composer::write_block(const Block& b) {
    // Whatever follows a paragraph cut into parts but its next part
    // comes after the paragraph's end.
    if (continuing_ && b.kind != BlockKind::kParagraph) write_paragraph(Block{});
    switch (b.kind) {
        case BlockKind::kParagraph:
            write_paragraph(b);
            break;
        case BlockKind::kBlankLine:
            write_line_end(b.line);
            break;
        case BlockKind::kPageBreak:
            // Before any body text the filter has no page to end.
            if (body_started_) new_page(b.line);
            break;
        case BlockKind::kRule: {
            Block rule = paragraph(rule_text(layout_));
            rule.line = b.line;
            write_paragraph(rule);
            break;
        }
        case BlockKind::kTabStops:
            if (tab_stops_at_ == std::string::npos) tab_stops_at_ = out_.bytes.size();
            append_tab_stops(b.tab_columns);
            // The filter gives the next character a format line of its own.
            format_line_due_ = true;
            break;
    }
}

void Composer::write_line_end(int line) {
    if (!fits(1, 0) && page_has_text() && !new_page(line)) return;
    append_token(out_.bytes, kHardLineEnd);
    count_bytes(1);
    body_started_ = true;
}

// Made in its place: an atom made aside and copied in is read back while
// the stores that made it are still on their way.
void Composer::add_atom(AtomKind kind, AttributeSet attributes, uint32_t begin, uint32_t end,
                        uint32_t cost, int line, bool glued, size_t source_at, uint32_t chars) {
    Atom& a = atoms_.emplace_back();
    a.kind = kind;
    a.attributes = attributes;
    a.glued = glued;
    a.begin = begin;
    a.end = end;
    a.cost = cost;
    a.line = line;
    a.source = source_;
    a.source_at = static_cast<uint32_t>(source_at);
    a.chars = chars;
}

void Composer::add_token_atom(AtomKind kind, const FormatToken& name, int line) {
    uint32_t begin = size_of(para_);
    if (kind == AtomKind::kIndent)
        append_indent(para_);
    else
        append_token(para_, name);
    add_atom(kind, 0, begin, size_of(para_), 1, line, false, kind == AtomKind::kTab ? 1 : 0, 0);
}

// The stream form of text appended to s: each run of bytes the stream
// carries as they stand in one copy, told to run(where in s, where in the
// text, how many), and each other character as its codes, told to
// coded(its document bytes, where in the text the next begins). Text the
// stream carries as it stands is ASCII, composed already; other text is
// composed first, and what is told is of the composed text.
template <class Run, class Coded>
void Composer::append_text(std::string& s, std::string_view text, int line, Run run, Coded coded) {
    size_t plain = plain_run(text, 0);
    if (plain < text.size()) {
        text = encoder_.composed(text, composed_);
        plain = plain_run(text, 0);
    }
    for (size_t pos = 0; pos < text.size();) {
        size_t n = pos == 0 ? plain : plain_run(text, pos);
        if (n == 0) {
            uint32_t codes = append_char(s, decode_utf8(text, pos), line);
            coded(codes, pos);
            continue;
        }
        size_t base = s.size();
        s.append(text, pos, n);
        run(base, pos, n);
        pos += n;
    }
}

// Words and the spaces between them; a word's characters are written as
// codes where they must be, and a word is kept in pieces of kMaxWordPiece
// document bytes.
void Composer::add_text_atoms(std::string_view text, AttributeSet attributes, int line) {
    // The piece of a word being made: where it begins in para_ and in the
    // text, and what it holds so far.
    struct Piece {
        uint32_t begin;
        size_t from;
        uint32_t cost = 0, chars = 0;
        bool glued = false;
    };
    auto end_piece = [&](const Piece& w, uint32_t end) {
        if (end > w.begin)
            add_atom(AtomKind::kWord, attributes, w.begin, end, w.cost, line, w.glued, w.from,
                     w.chars);
    };
    Piece w{size_of(para_), 0};
    auto coded = [&](uint32_t n, size_t next) {
        w.cost += n;
        ++w.chars;
        if (w.cost >= kMaxWordPiece) {
            end_piece(w, size_of(para_));
            w = {size_of(para_), next, 0, 0, true};
        }
    };
    // The words of a run are found in its copy.
    auto run = [&](size_t at_base, size_t pos, size_t length) {
        const auto base = static_cast<uint32_t>(at_base);
        const auto n = static_cast<uint32_t>(length);
        const char* copy = para_.data() + base;
        for (uint32_t at = 0; at < n;) {
            if (copy[at] == ' ') {
                end_piece(w, base + at);
                add_atom(AtomKind::kSpace, attributes, base + at, base + at + 1, 1, line, false,
                         pos + at, 1);
                ++at;
                w = {base + at, pos + at};
                continue;
            }
            uint32_t most = std::min(n - at, kMaxWordPiece - w.cost);
            auto found = static_cast<uint32_t>(unmarked<spaces>(copy + at, most));
            at += found;
            w.cost += found;
            w.chars += found;
            if (w.cost >= kMaxWordPiece) {
                end_piece(w, base + at);
                w = {base + at, pos + at, 0, 0, true};
            }
        }
    };
    append_text(para_, text, line, run, coded);
    end_piece(w, size_of(para_));
}

void Composer::build_paragraph(const Block& b) {
    atoms_.clear();
    para_.clear();
    source_ = kNoSource;
    for (int i = 0; i < b.indent && !continuing_; ++i)
        add_token_atom(AtomKind::kIndent, kIndent, b.line);
    if (!b.marker.empty() && !continuing_) {
        add_text_atoms(b.marker, 0, b.line);
        add_token_atom(AtomKind::kIndent, kIndent, b.line);
    }
    for (const Inline& i : b.content) {
        source_ = static_cast<uint32_t>(&i - b.content.data());
        int line = i.line != 0 ? i.line : b.line;
        switch (i.kind) {
            case InlineKind::kText:
                add_text_atoms(i.text, i.attributes, line);
                break;
            case InlineKind::kSoftBreak:
                add_token_atom(AtomKind::kSoftBreak, kSoftLineEnd, line);
                break;
            case InlineKind::kLineBreak:
                add_token_atom(AtomKind::kLineBreak, kHardLineEnd, line);
                break;
            case InlineKind::kTab:
                add_token_atom(AtomKind::kTab, kTab, line);
                break;
        }
    }
    source_ = kNoSource;
    if (!b.continues) add_token_atom(AtomKind::kEnd, kHardLineEnd, b.line);
}

// SourceDocument bytes and attribute changes of atoms [from, to), starting
// from the attributes in force now.
void Composer::measure(size_t from, size_t to, int& bytes, int& runs) const {
    bytes = 0;
    runs = 0;
    AttributeSet a = attributes_;
    for (size_t i = from; i < to; ++i) {
        bytes += static_cast<int>(atoms_[i].cost);
        if (!takes_attributes(atoms_[i].kind)) continue;
        AttributeSet s = kSpelledSets[atoms_[i].attributes & (kAttributeSets - 1)];
        if (s != a) ++runs;
        a = s;
    }
    // A space may have to open the next page.
    ++bytes;
}

void Composer::count_written(const Atom& a) {
    if (a.source != kNoSource) count_written(a.line, a.chars);
}

bool Composer::break_point(size_t i) const {
    if (separates_words(atoms_[i].kind)) return true;
    return i > 0 && atoms_[i - 1].kind == AtomKind::kLineBreak;
}

// The atoms from i up to the next place a page may end.
size_t Composer::chunk_end(size_t i) const {
    size_t j = i + 1;
    while (j < atoms_.size() && !break_point(j) && atoms_[j].kind != AtomKind::kEnd) ++j;
    if (j < atoms_.size() && atoms_[j].kind == AtomKind::kEnd) ++j;
    return j;
}

// Whether atoms [i, end), of `rest` document bytes, all fit the page. If
// they do, so does every stretch of them the page is held against as they
// are written: what is written adds to the page what it took off the rest,
// and attributes change in a stretch where they change in the rest. A rest
// longer than a page is not measured.
bool Composer::rest_fits(size_t i, uint32_t rest) const {
    if (!fits(static_cast<int>(rest) + 1, 0)) return false;
    int bytes = 0, runs = 0;
    measure(i, atoms_.size(), bytes, runs);
    return fits(bytes, runs);
}

// Atoms [from, end) onto a page with text that takes them all: each change
// of attributes in its place and the bytes between in one copy.
void Composer::write_fitting(size_t from) {
    uint32_t pending = atoms_[from].begin;
    int cost = 0;
    for (size_t i = from; i < atoms_.size(); ++i) {
        const Atom& a = atoms_[i];
        if (takes_attributes(a.kind) &&
            kSpelledSets[a.attributes & (kAttributeSets - 1)] != attributes_) {
            out_.bytes.append(para_, pending, a.begin - pending);
            pending = a.begin;
            set_attributes(a.attributes);
        }
        cost += static_cast<int>(a.cost);
        count_written(a);
    }
    out_.bytes.append(para_, pending, atoms_.back().end - pending);
    count_bytes(cost);
}

// A run of text of a paragraph written from its parts, its attributes set
// before it; its document bytes. counted: its characters are the source's,
// as count_written counts them. Most runs are carried as they stand.
inline uint32_t Composer::write_text(std::string_view text, AttributeSet attributes, int line,
                                     bool counted, bool& lossy) {
    if (text.empty()) return 0;
    if (kSpelledSets[attributes & (kAttributeSets - 1)] != attributes_) set_attributes(attributes);
    const size_t n = text.size();
    if (plain_run(text, 0) != n) return write_coded_text(text, line, counted, lossy);
    out_.bytes.append(text.data(), n);
    if (counted) count_written(line, static_cast<uint32_t>(n));
    return static_cast<uint32_t>(n);
}

// The same for a run with characters written as codes.
uint32_t Composer::write_coded_text(std::string_view text, int line, bool counted, bool& lossy) {
    uint32_t cost = 0, chars = 0;
    auto run = [&](size_t, size_t, size_t n) {
        cost += static_cast<uint32_t>(n);
        chars += static_cast<uint32_t>(n);
    };
    auto coded = [&](uint32_t n, size_t) {
        lossy |= n == 0;
        cost += n;
        ++chars;
    };
    append_text(out_.bytes, text, line, run, coded);
    if (counted) count_written(line, chars);
    return cost;
}

Composer::Mark Composer::mark() const {
    return {out_.bytes.size(), attributes_,   page_,         format_line_due_, page_opened_,
            body_started_,     tab_stops_at_, written_line_, written_chars_};
}

void Composer::go_back(const Mark& m) {
    out_.bytes.resize(m.bytes);
    attributes_ = m.attributes;
    page_ = m.page;
    format_line_due_ = m.format_line_due;
    page_opened_ = m.page_opened;
    body_started_ = m.body_started;
    tab_stops_at_ = m.tab_stops_at;
    written_line_ = m.written_line;
    written_chars_ = m.written_chars;
}

// The paragraph written as the atoms' writer writes one that fits the page,
// straight from the block's parts: each run of text after its attributes,
// each marker and token, with no atoms and no copy aside. On a page with
// text that is write_fitting(0); on one without, the first atom on its own
// and then write_fitting(1), which is held against the page as this is.
// Not written, with the stream and the page as they were, when it does not
// fit, when a character makes no byte (whose atoms count it only in some
// places), or when a space opens the page before characters written as
// codes; its characters are counted either way.
template <bool kOpening>
Composer::Parts Composer::write_parts(const Block& b) {
    const Mark m = mark();
    Parts p;
    uint32_t cost = 0;      // document bytes not counted yet
    bool first = kOpening;  // no part has put anything on the page yet
    // A page's first part is counted at once, as its first atom would be,
    // so that what follows finds the page opened.
    auto count_first = [&](uint32_t n, bool soft_break) {
        count_bytes(static_cast<int>(n));
        if (soft_break && !body_started_) format_line_due_ = true;
        body_started_ = true;
        first = false;
    };
    auto put_token = [&](bool soft_break) {
        if (kOpening && first)
            count_first(1, soft_break);
        else
            ++cost;
        ++p.cost;
    };
    auto put_text = [&](std::string_view text, AttributeSet a, int line, bool counted) {
        if (kOpening && first && !text.empty() && !page_opened_ && text[0] == ' ') {
            // A space that opens the page takes no attributes of its own.
            if (plain_run(text, 0) != text.size()) return false;
            out_.bytes += ' ';
            count_first(1, false);
            if (counted) count_written(line, 1);
            ++p.cost;
            text.remove_prefix(1);
        }
        uint32_t n = write_text(text, a, line, counted, p.lossy);
        p.cost += n;
        if (kOpening && first && !text.empty())
            count_first(n, false);
        else
            cost += n;
        return true;
    };
    // Only a page's first part is not taken, before anything is counted.
    auto not_taken = [&] {
        go_back(m);
        p.counted = false;
        return p;
    };
    for (int i = 0; i < b.indent && !continuing_; ++i) {
        append_indent(out_.bytes);
        put_token(false);
    }
    if (!b.marker.empty() && !continuing_) {
        if (!put_text(b.marker, 0, b.line, false)) return not_taken();
        append_indent(out_.bytes);
        put_token(false);
    }
    for (const Inline& i : b.content) {
        int at = i.line != 0 ? i.line : b.line;
        switch (i.kind) {
            case InlineKind::kText:
                if (!put_text(i.text, i.attributes, at, true)) return not_taken();
                continue;
            case InlineKind::kSoftBreak:
                append_token(out_.bytes, kSoftLineEnd);
                break;
            case InlineKind::kLineBreak:
                append_token(out_.bytes, kHardLineEnd);
                break;
            case InlineKind::kTab:
                append_token(out_.bytes, kTab);
                break;
        }
        put_token(i.kind == InlineKind::kSoftBreak);
    }
    if (!b.continues) {
        append_token(out_.bytes, kHardLineEnd);
        put_token(false);
    }
    // The attribute changes made are on page_.runs already.
    p.runs = page_.runs - m.page.runs;
    if (p.lossy || !fits(static_cast<int>(cost) + 1, 0)) {
        go_back(m);
        return p;
    }
    continuing_ = b.continues;
    if (cost > 0) count_bytes(static_cast<int>(cost));
    p.written = true;
    return p;
}

void Composer::write_paragraph(const Block& b) {
    // Most paragraphs fit on the page they begin on: those need none of
    // the atoms the page is held against, only their parts.
    if (!word_by_word_) {
        const bool had_text = page_has_text();
        const Parts p = had_text ? write_parts<false>(b) : write_parts<true>(b);
        if (p.written) return;
        // Its characters were counted already, if it was tried at all.
        warn_ = !p.counted;
        // One that does not fit the page but would a page of its own
        // starts one, as below, and is written there from its parts too;
        // at the page limit the atoms tell where the rest is left out.
        if (had_text && !p.lossy && !continuing_ && !b.continues && pages_ < max_pages_ &&
            fits_on_empty_page(static_cast<int>(p.cost) + 1, p.runs)) {
            new_page(b.line, &b, 0);
            if (write_parts<true>(b).written) {
                warn_ = true;
                return;
            }
        }
    }
    build_paragraph(b);
    warn_ = true;
    bool whole = !continuing_ && !b.continues;
    continuing_ = b.continues;
    int bytes = 0, runs = 0;
    measure(0, atoms_.size(), bytes, runs);
    // A paragraph that fits a page of its own starts one rather than
    // being broken; one cut into parts is longer than any page.
    if (whole && page_has_text() && !fits(bytes, runs) && fits_on_empty_page(bytes, runs) &&
        !new_page(b.line, &b, 0))
        return;
    // Whether the rest of the paragraph was held against the page since
    // the page began or the paragraph did.
    bool tried = false;
    const bool all_fit = fits(bytes, runs);
    uint32_t rest = static_cast<uint32_t>(bytes - 1);  // document bytes of atoms i on
    for (size_t i = 0; i < atoms_.size(); rest -= atoms_[i++].cost) {
        const Atom& a = atoms_[i];
        if (page_has_text()) {
            if (!tried && !word_by_word_ && (i == 0 ? all_fit : rest_fits(i, rest))) {
                write_fitting(i);
                return;
            }
            tried = true;
            // At a place a page may end the whole next word must fit;
            // elsewhere only a word longer than a page is ever broken.
            size_t to = i == 0 || break_point(i) ? chunk_end(i) : i + 1;
            measure(i, to, bytes, runs);
            if (!fits(bytes, runs)) {
                if (!new_page(a.line, &b, i)) return;
                tried = false;
            }
        }
        // A separator that opens a page needs no attributes of its own.
        if (takes_attributes(a.kind) && (page_opened_ || a.kind != AtomKind::kSpace))
            set_attributes(a.attributes);
        out_.bytes.append(para_, a.begin, a.end - a.begin);
        count_bytes(static_cast<int>(a.cost));
        count_written(a);
        // The body's first character gets a format line of its own (the
        // filter's text-start rule), even where a soft line end before
        // it, whose space the rule passes by, brought one already.
        if (a.kind == AtomKind::kSoftBreak && !body_started_) format_line_due_ = true;
        body_started_ = true;
    }
}

}  // namespace frontend::stream
