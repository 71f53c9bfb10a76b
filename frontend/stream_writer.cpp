#include "stream_writer.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>

#include "format/geometry.h"
#include "format/start_layout.h"
#include "format/stream_bytes.h"
#include "format/tokens.h"

namespace frontend {

namespace {

// The tokens the writer spells, by the filter's own rows.
constexpr const FormatToken& kSoftLineEnd = token_named("SNL");
constexpr const FormatToken& kHardLineEnd = token_named("HNL");
constexpr const FormatToken& kTab = token_named("TAB");
constexpr const FormatToken& kIndent = token_named("STM");
constexpr const FormatToken& kPageBreak = token_named("HNP");
constexpr const FormatToken& kCharCodes = token_named("UCS");
constexpr const FormatToken& kMargins = token_named("RSM");
constexpr const FormatToken& kPitch = token_named("RSP");
constexpr const FormatToken& kTabStops = token_named("NTB");
constexpr const FormatToken& kHeaderStart = token_named("HF1");
constexpr const FormatToken& kFooterStart = token_named("HF2");
constexpr const FormatToken& kRunningTextEnd = token_named("HFX");
static_assert(kSoftLineEnd.effect == Effect::kSoftLineEnd &&
              kHardLineEnd.effect == Effect::kHardLineEnd &&
              kHardLineEnd.character == kFormatLineEnd && kTab.character == kTabMark &&
              kIndent.effect == Effect::kIndent && kPageBreak.effect == Effect::kPageBreak &&
              kCharCodes.effect == Effect::kCharCodes && kMargins.effect == Effect::kMargins &&
              kPitch.effect == Effect::kPitch && kTabStops.code == kTabStopsLong &&
              kHeaderStart.effect == Effect::kRunningText1 &&
              kFooterStart.effect == Effect::kRunningText2 &&
              kRunningTextEnd.effect == Effect::kRunningTextEnd);

// How far an indent moves the column the filter returns to after a soft
// line end.
constexpr const char* kIndentFrom = "0";
constexpr const char* kIndentTo = "8";

struct AttributeToken {
    AttributeSet bit;
    int value;  // what the filter adds up for it: its row's attribute
    const FormatToken* begin;
};

constexpr AttributeToken attribute_token(AttributeSet bit, const FormatToken& begin) {
    return {bit, begin.attribute, &begin};
}

constexpr AttributeToken kAttributeTokens[] = {
    attribute_token(kUnderline, token_named("BUL")),
    attribute_token(kDoubleUnderline, token_named("BDU")),
    attribute_token(kSuperscript, token_named("SPS")),
    attribute_token(kSubscript, token_named("SBS")),
    attribute_token(kBold, token_named("BBT")),
};
// Any end token clears the whole set.
constexpr const FormatToken& kEndAttributes = token_named("EUL");

constexpr bool attribute_rows_as_written() {
    for (const AttributeToken& t : kAttributeTokens) {
        if (t.begin->effect != Effect::kAttribute || t.begin->attribute == 0) return false;
    }
    return kEndAttributes.effect == Effect::kAttribute && kEndAttributes.attribute == 0;
}
static_assert(attribute_rows_as_written());

constexpr bool is_attribute_value(int v) {
    for (const AttributeToken& t : kAttributeTokens) {
        if (t.value == v) return true;
    }
    return false;
}

// Begin tokens add up in the filter, so two whose sum is a third token's
// value would arrive as that third attribute: the earlier-listed one of such
// a pair is left out.
constexpr AttributeSet spelled(AttributeSet want) {
    for (bool changed = true; changed;) {
        changed = false;
        for (const AttributeToken& a : kAttributeTokens) {
            for (const AttributeToken& b : kAttributeTokens) {
                if (&a == &b || (want & a.bit) == 0 || (want & b.bit) == 0) continue;
                if (!is_attribute_value(a.value + b.value)) continue;
                want = static_cast<AttributeSet>(want & ~(a.value < b.value ? a.bit : b.bit));
                changed = true;
            }
        }
    }
    return want;
}

constexpr size_t kAttributeSets = 1u << 5;
constexpr std::array<AttributeSet, kAttributeSets> kSpelledSets = [] {
    std::array<AttributeSet, kAttributeSets> t{};
    for (size_t i = 0; i < kAttributeSets; ++i) t[i] = spelled(static_cast<AttributeSet>(i));
    return t;
}();
static_assert(kSpelledSets[kUnderline | kDoubleUnderline] == kDoubleUnderline);
static_assert(kSpelledSets[kBold | kUnderline] == (kBold | kUnderline));

// ---- the page rule, as the writer predicts it ---------------------------------

// The list's start pair (0xFF 0x00), which every run list opens with.
constexpr int kRunListStartPair = 2;

// The writer's upper bound on the run list the filter closes a page with,
// for a page of `bytes` bytes (its marker included) in `runs` attribute
// runs: the start pair; each run's attribute byte and, but for the open
// run's, its length byte; a length and an attribute byte for each cut of a
// run at kRunPiece bytes, of which there are at most bytes / kRunPiece (one
// more is counted); and what the close adds, the open run's length and the
// end byte. The list as it stands while the page fills is never longer.
constexpr int run_list_bound(int bytes, int runs) {
    int cuts = bytes / kRunPiece + 1;
    return kRunListStartPair + (2 * runs - 1) + 2 * cuts + kRunListCloseBytes;
}
static_assert(run_list_bound(1, 1) == 7 && run_list_bound(4000, 10) == 55);

// Whether the filter keeps a page of `bytes` bytes, its marker included, in
// `runs` runs whole, with the writer's slack to spare. The page break's
// marker is the last byte the page stores under the page rule: it comes
// after bytes - 1 others, and the run list is taken at the writer's bound
// grown by the slack.
constexpr bool page_takes(int bytes, int runs) {
    return page_stores_byte(bytes - 1, run_list_bound(bytes, runs) + kPageSlack);
}

// The stream a writer with somewhere to hand it holds at most, beyond a
// paragraph's.
constexpr size_t kHandOverBytes = 64 << 10;

// Words longer than this are kept in pieces, so that a word longer than a
// page can still be broken somewhere.
constexpr uint32_t kMaxWordPiece = 512;

enum class AtomKind : uint8_t {
    kWord,
    kSpace,
    kSoftBreak,
    kLineBreak,
    kTab,
    kIndent,
    kEnd,  // the paragraph's own line end
};

struct Atom {
    AtomKind kind = AtomKind::kWord;
    AttributeSet attributes = 0;
    bool glued = false;  // a further piece of the word before it
    uint32_t begin = 0;  // its stream bytes in the paragraph buffer
    uint32_t end = 0;
    uint32_t cost = 0;  // document bytes it makes
    int line = 0;
    // Where it comes from: the block's inline, its byte there and the
    // source characters it stands for; kNoSource for what the writer adds
    // (indents, list markers, the paragraph's end).
    uint32_t source = 0;
    uint32_t source_at = 0;
    uint32_t chars = 0;
};

constexpr uint32_t kNoSource = UINT32_MAX;

// A few words of the source, enough to find a place by.
constexpr size_t kQuoteBytes = 30;

// Whether the filter's character map carries the atom's attributes: line
// ends, tabs and indents keep whatever is in force.
bool takes_attributes(AtomKind k) {
    return k == AtomKind::kWord || k == AtomKind::kSpace;
}

// Bytes the stream carries as they are: the filter's text bytes but 0x7F,
// which is a control character to everyone else and is written as a code.
constexpr bool written_as_is(uint8_t b) {
    return is_text_byte(b) && b != kLastTextByte;
}

bool separates_words(AtomKind k) {
    return k == AtomKind::kSpace || k == AtomKind::kSoftBreak || k == AtomKind::kTab;
}

void put(std::string& out, uint8_t byte) {
    out += static_cast<char>(byte);
}

// ESC, GS and the token's letters: what its parameters follow.
void append_token_head(std::string& out, const FormatToken& token) {
    put(out, kEsc);
    put(out, kGs);
    out.append(token.name, kTokenNameLength);
}

void append_token(std::string& out, const FormatToken& token) {
    append_token_head(out, token);
    put(out, kRs);
}

// Every parameter is ended by US: a last one ended by RS alone would read
// as absent when it is 0.
void append_token(std::string& out, const FormatToken& token,
                  std::initializer_list<std::string> params) {
    append_token_head(out, token);
    for (const std::string& p : params) {
        out += p;
        put(out, kUs);
    }
    put(out, kRs);
}

void append_hex_byte(std::string& out, uint8_t v) {
    constexpr char kDigits[] = "0123456789ABCDEF";
    out += kDigits[v >> 4];
    out += kDigits[v & 0xF];
}

std::string utf8_of(char32_t c) {
    std::string s;
    if (c == kInvalidChar) return "an invalid byte";
    append_utf8(c, s);
    return s;
}

class Composer {
  public:
    Composer(CharacterEncoder& encoder, Stream& out, int max_pages, StreamOut handed)
        : encoder_(encoder), out_(out), max_pages_(max_pages), handed_(std::move(handed)) {}

    void begin(const SourceDocument& head) {
        layout_ = head.layout;
        width_ = line_width_of(layout_);
        write_layout();
        write_running_text(kHeaderStart, head.header);
        write_running_text(kFooterStart, head.footer);
        for (const ShownAsText& s : head.shown_as_text) note(s);
    }

    void add(const Block& b) {
        if (stopped_) return;
        write_block(b);
        if (out_.bytes.size() >= kHandOverBytes) hand_over();
    }

    bool wants_more() const { return !stopped_; }

    // Of the text it writes only: what the page limit left out is not
    // shown in any way, and a reader may have stopped before it.
    void note(const ShownAsText& s) {
        if (!stopped_) out_.warnings.add(WarningKind::kShownAsText, s.line, s.element);
    }

    void finish() {
        if (continuing_ && !stopped_) write_paragraph(Block{});
        if (handed_) {
            tab_stops_at_ = std::string::npos;
            hand_over();
        }
        // A page break with nothing after it opens no page: the filter's
        // finish closes the page it ends and no other.
        out_.pages = page_opened_ ? pages_ : pages_ - 1;
    }

  private:
    // The stream so far, but for tab stops a page break may yet have to go
    // before.
    void hand_over() {
        if (!handed_) return;
        size_t n = std::min(out_.bytes.size(), tab_stops_at_);
        handed_(std::string_view(out_.bytes).substr(0, n));
        out_.bytes.erase(0, n);
        handed_bytes_ += n;
        if (tab_stops_at_ != std::string::npos) tab_stops_at_ -= n;
    }

    struct Page {
        int bytes = 0;  // document bytes on it, its format line included
        int runs = 1;   // attribute runs begun on it
    };

    // ---- characters ---------------------------------------------------------

    // Appends the stream form of one character; returns its document bytes.
    uint32_t append_char(std::string& s, char32_t c, int line) {
        EncodedChar e = encoder_.encode(c);
        switch (e.fidelity) {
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
                return 0;
        }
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

    static std::string hex_of(char32_t c) {
        std::string s;
        for (int shift = c > 0xFFFF ? 20 : 12; shift >= 0; shift -= 4)
            s += "0123456789ABCDEF"[(c >> shift) & 0xF];
        return s;
    }

    // ---- layout and running text --------------------------------------------

    void write_layout() {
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
    void append_tab_stops(const std::vector<int>& columns) {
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

    void write_running_text(const FormatToken& start, std::string_view text) {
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

    // ---- pages ----------------------------------------------------------------

    bool fits(int bytes, int runs) const {
        int b = page_.bytes + bytes + (format_line_due_ ? width_ : 0) + 1;  // + the page's end
        return page_takes(b, page_.runs + runs);
    }

    bool fits_on_empty_page(int bytes, int runs) const {
        return page_takes(bytes + width_ + 1, 1 + runs);
    }

    bool page_has_text() const { return page_.bytes > 0; }

    void count_bytes(int n) {
        if (format_line_due_) {
            page_.bytes += width_;
            format_line_due_ = false;
        }
        page_.bytes += n;
        page_opened_ = true;
        tab_stops_at_ = std::string::npos;
    }

    // The first source text from atom `next` of the paragraph on, as UTF-8.
    std::string quote_from(const Block& b, size_t next) const {
        std::string q;
        for (size_t i = next; i < atoms_.size() && q.size() < kQuoteBytes; ++i) {
            const Atom& a = atoms_[i];
            if (a.source == kNoSource || a.chars == 0) continue;
            bool word = a.kind == AtomKind::kWord;
            if (!word && a.kind != AtomKind::kSpace) {
                if (!q.empty()) break;
                continue;
            }
            if (!word && q.empty()) continue;
            const std::string& text = b.content[a.source].text;
            size_t end = a.source_at;
            for (uint32_t n = 0; n < a.chars && end < text.size(); ++n) decode_utf8(text, end);
            q.append(text, a.source_at, end - a.source_at);
        }
        size_t space = q.rfind(' ', kQuoteBytes);
        if (q.size() > kQuoteBytes && space != std::string::npos && space > 0) q.resize(space);
        return q;
    }

    // What is left out when the page limit stops the document at atom
    // `next` of the paragraph b (or at a block without text, on `line`):
    // the first left-out character's line, how much of that line is in the
    // document already, and where the line is unknown a few words to find
    // the place by.
    void report_cut(int line, const Block* b, size_t next) {
        std::string quote;
        if (b != nullptr) {
            for (size_t i = next; i < atoms_.size(); ++i) {
                if (atoms_[i].source == kNoSource || atoms_[i].chars == 0) continue;
                line = atoms_[i].line;
                break;
            }
            if (line == 0) quote = quote_from(*b, next);
        }
        size_t kept = line > 0 && line == written_line_ ? written_chars_ : 0;
        out_.warnings.add(WarningKind::kPageLimit, line, quote, 1, kept);
    }

    // False when the document cannot list another page: the rest is left
    // out, from atom `next` of the paragraph b on where there is one.
    bool new_page(int line, const Block* b = nullptr, size_t next = 0) {
        if (pages_ >= max_pages_) {
            report_cut(line, b, next);
            stopped_ = true;
            return false;
        }
        // A page break after a change of tab stops has the filter write the
        // format line the change asks for at the end of the page it ends;
        // where that line would not fit, the filter would close the page
        // itself first, so the break goes before the change.
        if (tab_stops_at_ != std::string::npos && !fits(0, 0)) {
            std::string token;
            append_token(token, kPageBreak);
            out_.bytes.insert(tab_stops_at_, token);
            out_.page_ends.push_back(handed_bytes_ + tab_stops_at_ + token.size());
        } else {
            append_token(out_.bytes, kPageBreak);
            out_.page_ends.push_back(handed_bytes_ + out_.bytes.size());
        }
        tab_stops_at_ = std::string::npos;
        ++pages_;
        page_ = {};
        format_line_due_ = true;
        // The filter clears the attributes when it closes the page, which it
        // does only as the next page's first byte arrives.
        attributes_ = 0;
        page_opened_ = false;
        return true;
    }

    void set_attributes(AttributeSet want) {
        AttributeSet s = kSpelledSets[want & (kAttributeSets - 1)];
        if (s == attributes_) return;
        if (!page_opened_ && s != 0) {
            // Attributes given before the page's first byte would be cleared
            // by the close that byte brings: a space opens the page first.
            out_.bytes += ' ';
            count_bytes(1);
        }
        append_token(out_.bytes, kEndAttributes);
        for (const AttributeToken& t : kAttributeTokens) {
            if ((s & t.bit) != 0) append_token(out_.bytes, *t.begin);
        }
        attributes_ = s;
        ++page_.runs;
    }

    // ---- blocks ---------------------------------------------------------------

    void write_block(const Block& b) {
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

    void write_line_end(int line) {
        if (!fits(1, 0) && page_has_text() && !new_page(line)) return;
        append_token(out_.bytes, kHardLineEnd);
        count_bytes(1);
        body_started_ = true;
    }

    void add_atom(AtomKind kind, AttributeSet attributes, uint32_t begin, uint32_t cost, int line,
                  bool glued = false, size_t source_at = 0, uint32_t chars = 0) {
        atoms_.push_back({kind, attributes, glued, begin, static_cast<uint32_t>(para_.size()), cost,
                          line, source_, static_cast<uint32_t>(source_at), chars});
    }

    void add_token_atom(AtomKind kind, const FormatToken& name, int line) {
        uint32_t begin = static_cast<uint32_t>(para_.size());
        if (kind == AtomKind::kIndent)
            append_token(para_, name, {kIndentFrom, kIndentTo});
        else
            append_token(para_, name);
        add_atom(kind, 0, begin, 1, line, 0, kind == AtomKind::kTab ? 1 : 0);
    }

    void add_text_atoms(std::string_view text, AttributeSet attributes, int line) {
        text = encoder_.composed(text, composed_);
        size_t pos = 0;
        while (pos < text.size()) {
            if (text[pos] == ' ') {
                uint32_t begin = static_cast<uint32_t>(para_.size());
                para_ += ' ';
                add_atom(AtomKind::kSpace, attributes, begin, 1, line, false, pos, 1);
                ++pos;
                continue;
            }
            uint32_t begin = static_cast<uint32_t>(para_.size());
            uint32_t cost = 0, chars = 0;
            size_t from = pos;
            bool glued = false;
            while (pos < text.size() && text[pos] != ' ') {
                auto b = static_cast<unsigned char>(text[pos]);
                if (written_as_is(b)) {
                    para_ += static_cast<char>(b);
                    ++pos;
                    ++cost;
                } else {
                    cost += append_char(para_, decode_utf8(text, pos), line);
                }
                ++chars;
                if (cost >= kMaxWordPiece) {
                    add_atom(AtomKind::kWord, attributes, begin, cost, line, glued, from, chars);
                    begin = static_cast<uint32_t>(para_.size());
                    cost = chars = 0;
                    from = pos;
                    glued = true;
                }
            }
            if (para_.size() > begin)
                add_atom(AtomKind::kWord, attributes, begin, cost, line, glued, from, chars);
        }
    }

    void build_atoms(const Block& b) {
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
    void measure(size_t from, size_t to, int& bytes, int& runs) const {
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

    // How much of its source line is in the document, for saying truly
    // where the page limit cut it.
    void count_written(const Atom& a) {
        if (a.source == kNoSource || a.chars == 0) return;
        if (a.line != written_line_) {
            written_line_ = a.line;
            written_chars_ = 0;
        }
        written_chars_ += a.chars;
    }

    bool break_point(size_t i) const {
        if (separates_words(atoms_[i].kind)) return true;
        return i > 0 && atoms_[i - 1].kind == AtomKind::kLineBreak;
    }

    // The atoms from i up to the next place a page may end.
    size_t chunk_end(size_t i) const {
        size_t j = i + 1;
        while (j < atoms_.size() && !break_point(j) && atoms_[j].kind != AtomKind::kEnd) ++j;
        if (j < atoms_.size() && atoms_[j].kind == AtomKind::kEnd) ++j;
        return j;
    }

    void write_paragraph(const Block& b) {
        build_atoms(b);
        bool whole = !continuing_ && !b.continues;
        continuing_ = b.continues;
        int bytes = 0, runs = 0;
        measure(0, atoms_.size(), bytes, runs);
        // A paragraph that fits a page of its own starts one rather than
        // being broken; one cut into parts is longer than any page.
        if (whole && page_has_text() && !fits(bytes, runs) && fits_on_empty_page(bytes, runs) &&
            !new_page(b.line, &b, 0))
            return;
        for (size_t i = 0; i < atoms_.size(); ++i) {
            const Atom& a = atoms_[i];
            if (page_has_text()) {
                // At a place a page may end the whole next word must fit;
                // elsewhere only a word longer than a page is ever broken.
                size_t to = i == 0 || break_point(i) ? chunk_end(i) : i + 1;
                measure(i, to, bytes, runs);
                if (!fits(bytes, runs) && !new_page(a.line, &b, i)) return;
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

    CharacterEncoder& encoder_;
    Stream& out_;
    SourceLayout layout_;
    int width_ = kDefaultLineWidth;

    Page page_;
    int pages_ = 1;
    int max_pages_;
    StreamOut handed_;
    size_t handed_bytes_ = 0;  // handed on and gone from out_.bytes
    bool format_line_due_ = true;
    bool page_opened_ = true;  // the first page is open from the start
    bool body_started_ = false;
    bool stopped_ = false;
    bool continuing_ = false;      // the last paragraph goes on in the next block
    AttributeSet attributes_ = 0;  // the set the filter has in force
    // Where the tab-stop tokens written since the page's last byte begin.
    size_t tab_stops_at_ = std::string::npos;

    std::string para_;      // stream bytes of the paragraph being written
    std::string composed_;  // a run of text composed where the source's was not
    std::vector<Atom> atoms_;
    uint32_t source_ = kNoSource;  // the inline atoms are being made of
    // The source line written last and its characters in the document.
    int written_line_ = 0;
    size_t written_chars_ = 0;
};

}  // namespace

void Warnings::add(WarningKind kind, int line, std::string_view example, size_t count,
                   size_t column) {
    for (Warning& w : list_) {
        if (w.kind != kind) continue;
        w.count += count;
        return;
    }
    list_.push_back({kind, count, line, std::string(example), column});
}

size_t Warnings::count(WarningKind kind) const {
    for (const Warning& w : list_) {
        if (w.kind == kind) return w.count;
    }
    return 0;
}

std::string describe(const Warning& w) {
    std::string n = std::to_string(w.count);
    auto plural = [&](const char* one, const char* many) { return w.count == 1 ? one : many; };
    std::string where = w.first_line > 0 ? "line " + std::to_string(w.first_line) : "";
    std::string first;
    if (!where.empty() && !w.first_example.empty())
        first = " (first at " + where + ": '" + w.first_example + "')";
    else if (!where.empty())
        first = " (first at " + where + ")";
    else if (!w.first_example.empty())
        first = " (first: '" + w.first_example + "')";
    switch (w.kind) {
        case WarningKind::kStandIn:
            return n + plural(" character", " characters") +
                   " written as a code page 437 code the document shows by a stand-in" + first;
        case WarningKind::kTransliterated:
            return n + plural(" character", " characters") +
                   " without a code page 437 form spelled with others" + first;
        case WarningKind::kReplaced:
            return n + plural(" character", " characters") + " with no form replaced by '?'" +
                   first;
        case WarningKind::kDropped:
            return n + plural(" control character", " control characters") + " dropped" + first;
        case WarningKind::kRunningTextCut:
            return "the " + w.first_example + " was cut at a word: a running text holds " +
                   std::to_string(kRunningTextSize) + " bytes with its format line" +
                   (w.count > 1 ? " (so was the other one)" : "");
        case WarningKind::kPageLimit: {
            std::string what = "the text from " + where + " on";
            if (where.empty())
                what = w.first_example.empty() ? "the text after page " + std::to_string(kMaxPages)
                                               : "the text from '" + w.first_example + "' on";
            else if (w.first_column > 0)
                what = "the text after the first " + std::to_string(w.first_column) +
                       (w.first_column == 1 ? " character" : " characters") + " of " + where;
            return what + " was left out: a document lists at most " + std::to_string(kMaxPages) +
                   " pages";
        }
        case WarningKind::kShownAsText:
            return n + plural(" element shown by its", " elements shown by their") + " text only" +
                   first;
    }
    return n;
}

struct StreamWriter::Impl {
    Impl(CharacterEncoder& encoder, int max_pages, StreamOut out)
        : writer(encoder, stream, max_pages, std::move(out)) {}
    Stream stream;
    Composer writer;
};

StreamWriter::StreamWriter(CharacterEncoder& encoder, int max_pages, StreamOut out)
    : impl_(std::make_unique<Impl>(encoder, max_pages, std::move(out))) {}
StreamWriter::~StreamWriter() = default;

void StreamWriter::begin(SourceDocument& head) {
    impl_->writer.begin(head);
}

void StreamWriter::add(Block&& b) {
    impl_->writer.add(b);
}

void StreamWriter::note(ShownAsText&& s) {
    impl_->writer.note(s);
}

bool StreamWriter::wants_more() const {
    return impl_->writer.wants_more();
}

Stream StreamWriter::finish() {
    impl_->writer.finish();
    return std::move(impl_->stream);
}

Stream write_stream(const SourceDocument& d, CharacterEncoder& encoder) {
    StreamWriter w(encoder);
    send_document(d, w);
    return w.finish();
}

Stream write_stream(const SourceDocument& d) {
    CharacterEncoder encoder;
    return write_stream(d, encoder);
}

}  // namespace frontend
