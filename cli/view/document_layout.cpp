#include "view/document_layout.h"

#include <algorithm>
#include <functional>

#include "format/geometry.h"
#include "format/start_layout.h"
#include "format/tokens.h"
#include "view/document_chars.h"

namespace qlxconv {

namespace {

// Control bytes the token handlers put into record text: the characters of
// their rows. The return is the byte that also closes a format line.
constexpr uint8_t character_of(const FormatToken& row) {
    return static_cast<uint8_t>(row.character);
}
constexpr uint8_t kCentre = character_of(token_named("CTX"));
constexpr uint8_t kTab = kTabMark;
constexpr uint8_t kReturn = kFormatLineEnd;
constexpr uint8_t kIndent = character_of(token_named("STM"));
constexpr uint8_t kDecimalTab = character_of(token_named("DTB"));
constexpr uint8_t kNoBreakSpace = character_of(token_named("NBR"));
static_assert(character_of(token_named("TAB")) == kTab &&
              character_of(token_named("HNL")) == kReturn);

// What the filter starts a conversion with, for text found before any format line.
constexpr size_t kDefaultLineWidth = kStartLineWidth;
constexpr uint8_t kDefaultPitch = kStartPitchCode;

struct NamedAttribute {
    uint8_t value;
    bool AttributeParts::*part;
    const char* name;
};

// Largest first: a sum is taken apart greedily, so 3 is superscript, never
// underline plus double underline.
constexpr NamedAttribute named_attributes[] = {
    {token_named("BBT").attribute, &AttributeParts::bold, "bold"},
    {token_named("SBS").attribute, &AttributeParts::subscript, "subscript"},
    {token_named("SPS").attribute, &AttributeParts::superscript, "superscript"},
    {token_named("BDU").attribute, &AttributeParts::double_underline, "double underline"},
    {token_named("BUL").attribute, &AttributeParts::underline, "underline"},
};

constexpr bool largest_first() {
    for (size_t i = 1; i < std::size(named_attributes); ++i)
        if (named_attributes[i - 1].value <= named_attributes[i].value) return false;
    return true;
}
static_assert(largest_first());

std::string record_name(const inspect::Record& r) {
    if (r.kind == inspect::RecordKind::kBodyPage)
        return "page " + std::to_string(r.page) + " (block " + std::to_string(r.first_block) + ")";
    return std::string(inspect::record_kind_name(r.kind)) + " record (block " +
           std::to_string(r.first_block) + ")";
}

std::string hex2(uint8_t b) {
    constexpr char digits[] = "0123456789ABCDEF";
    return {digits[b >> 4], digits[b & 15]};
}

// Lays one stream of text into lines: wraps at spaces at the ruler's width,
// moves tabs to the ruler's stops, keeps an indent until the next return.
class Flow {
  public:
    Flow(std::vector<LayoutItem>* out, std::vector<uint8_t>& used) : out_(out), used_(used) {}

    // The lines laid out so far must have been finished into the old output.
    void set_output(std::vector<LayoutItem>* out) {
        out_ = out;
        ruler_shown_ = false;
    }

    void ruler(const Ruler& r) {
        if (ruler_shown_ && r == ruler_) return;
        if (cells_.size() > pad_) emit(cells_.size(), false);
        // Only the indent is left on the line; a narrower line has no room for it.
        if (pad_ >= r.width) {
            cells_.clear();
            pad_ = 0;
        }
        ruler_ = r;
        have_ruler_ = true;
        show_ruler();
    }

    void glyph(std::string text, bool code, uint8_t attribute, bool space) {
        ensure_ruler();
        // Spaces where a line wrapped are swallowed by the wrap.
        if (space && wrapped_ && cells_.size() == pad_) return;
        wrapped_ = false;
        if (cells_.size() >= ruler_.width && space) {
            emit(cells_.size(), false);
            return;
        }
        // A word that began at the indent fills the next line as well, once
        // that line begins at the indent too: it is cut there.
        while (cells_.size() >= ruler_.width) wrap();
        cells_.push_back({std::move(text), code, attribute, space});
        if (attribute != 0 && std::find(used_.begin(), used_.end(), attribute) == used_.end())
            used_.push_back(attribute);
    }

    // Where the format's rule takes it; past the line's end it wraps like a
    // space. The column an indent reaches is where the paragraph's wrapped
    // lines begin from then on; one that wraps leaves that column as it was.
    void tab(bool indent) {
        ensure_ruler();
        wrapped_ = false;
        size_t col = cells_.size();
        auto target = static_cast<size_t>(tab_target(ruler_.tab_stops, static_cast<int>(col)));
        if (target >= ruler_.width) {
            emit(cells_.size(), false);
            return;
        }
        cells_.insert(cells_.end(), target - col, Cell{" ", false, 0, true});
        if (indent) wrap_column_ = target;
    }

    void centre() { centred_ = true; }

    void hard_return() {
        ensure_ruler();
        emit(cells_.size(), true);
        wrap_column_ = 0;
        centred_ = false;
    }

    void stop(const std::string& why) {
        finish();
        LayoutItem item;
        item.kind = LayoutItem::Kind::kStop;
        item.why = why;
        out_->push_back(std::move(item));
    }

    void finish() {
        if (!cells_.empty() && cells_.size() > pad_) emit(cells_.size(), false);
        cells_.clear();
        pad_ = 0;
    }

  private:
    struct Cell {
        std::string text;
        bool code;
        uint8_t attribute;
        bool space;
    };

    void ensure_ruler() {
        if (!have_ruler_) {
            ruler_ = Ruler{kDefaultLineWidth, kDefaultPitch, {}};
            have_ruler_ = true;
        }
        if (!ruler_shown_) show_ruler();
    }

    void show_ruler() {
        LayoutItem item;
        item.kind = LayoutItem::Kind::kRuler;
        item.ruler = ruler_;
        out_->push_back(std::move(item));
        ruler_shown_ = true;
    }

    // The line is full and a word goes on: break at the last space before
    // the word, or inside the word when it alone fills the line.
    void wrap() {
        size_t k = cells_.size();
        while (k > pad_ && !cells_[k - 1].space) --k;
        bool has_word_before = false;
        for (size_t i = pad_; i + 1 < k; ++i) has_word_before |= !cells_[i].space;
        if (k <= pad_ || !has_word_before) {
            emit(cells_.size(), false, !cells_.empty() && !cells_.back().space);
            return;
        }
        emit(k, false);
    }

    // Ends the line after its first n cells; the cells after them begin the
    // next line at the indent.
    void emit(size_t n, bool hard, bool cut_in_word = false) {
        size_t end = n;
        if (!hard)
            while (end > 0 && cells_[end - 1].space) --end;
        Line line;
        line.hard_end = hard;
        line.cut_in_word = cut_in_word;
        size_t start = 0;
        if (centred_ && end < ruler_.width) {
            start = pad_;
            while (start < end && cells_[start].space) ++start;
            size_t shift = (ruler_.width - (end - start)) / 2;
            if (shift > 0) line.segments.push_back({0, std::string(shift, ' '), false, shift});
        }
        for (size_t i = start; i < end; ++i) {
            const Cell& c = cells_[i];
            if (line.segments.empty() || line.segments.back().attribute != c.attribute ||
                line.segments.back().code || c.code) {
                line.segments.push_back({c.attribute, "", c.code, 0});
            }
            line.segments.back().text += c.text;
            line.segments.back().columns += 1;
        }
        LayoutItem item;
        item.kind = LayoutItem::Kind::kLine;
        item.line = std::move(line);
        out_->push_back(std::move(item));
        cells_.erase(cells_.begin(),
                     cells_.begin() + static_cast<std::ptrdiff_t>(std::min(n, cells_.size())));
        while (!cells_.empty() && cells_.front().space) cells_.erase(cells_.begin());
        size_t indent = hard || wrap_column_ >= ruler_.width ? 0 : wrap_column_;
        // A word that began left of the indent (on a page's first line, say)
        // may have no room after it: it keeps to the margin instead.
        if (indent + cells_.size() > ruler_.width) indent = 0;
        cells_.insert(cells_.begin(), indent, Cell{" ", false, 0, true});
        pad_ = indent;
        wrapped_ = !hard;
    }

    std::vector<LayoutItem>* out_;
    std::vector<uint8_t>& used_;
    std::vector<Cell> cells_;
    size_t pad_ = 0;          // leading cells that are the indent, not text
    size_t wrap_column_ = 0;  // where wrapped lines begin: the last indent's column
    bool centred_ = false;
    bool wrapped_ = false;
    Ruler ruler_;
    bool have_ruler_ = false;
    bool ruler_shown_ = false;
};

std::vector<uint8_t> attributes_of(const inspect::Record& r, size_t n) {
    std::vector<uint8_t> a(n, 0);
    for (const inspect::RunEntry& run : r.runs) {
        for (size_t i = run.start; i < run.start + run.length && i < n; ++i) a[i] = run.attribute;
    }
    return a;
}

constexpr size_t kMinWidth = kMinLineWidth;
constexpr size_t kMaxWidth = kMaxLineWidth;

// A format line starting at text[i]: 0x86, the pitch, spaces and tab marks,
// 0x83. Its length (0 when none closes it) and the ruler it sets, whose tab
// stops are the text columns the marks stand for.
size_t format_line_at(const std::vector<uint8_t>& text, size_t i, Ruler& ruler) {
    if (text[i] != kFormatLineStart || i + 1 >= text.size()) return 0;
    Ruler r;
    r.pitch = text[i + 1];
    size_t j = i + kFirstColumnIndex;
    for (; j < text.size() && j - i < kMaxWidth; ++j) {
        if (text[j] == kTabMark)
            r.tab_stops.push_back(static_cast<size_t>(column_of_index(static_cast<int>(j - i))));
        else if (text[j] != 0x20)
            break;
    }
    if (j >= text.size() || text[j] != kFormatLineEnd) return 0;
    size_t length = j - i + 1;
    r.width = std::clamp(length, kMinWidth, kMaxWidth);
    ruler = std::move(r);
    return length;
}

// Text the run list does not cover: the bytes as far as the first marker, or
// padding, whichever comes first.
std::vector<uint8_t> readable_bytes(const inspect::Record& r) {
    std::vector<uint8_t> t;
    for (uint8_t b : r.bytes) {
        if (b == kEndOfPage || b == 0x00) break;
        t.push_back(b);
    }
    return t;
}

// Feeds a record's text to the flow. A 0x1F inside the text is a page
// break that did not end the record; the caller is told through on_break.
template <typename OnBreak>
void flow_record(Flow& flow, const inspect::Record& r, const std::vector<uint8_t>& text,
                 OnBreak on_break) {
    std::vector<uint8_t> attr = attributes_of(r, text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        Ruler ruler;
        if (size_t length = format_line_at(text, i, ruler); length > 0) {
            flow.ruler(ruler);
            i += length - 1;
            continue;
        }
        uint8_t b = text[i];
        uint8_t a = attr[i];
        switch (b) {
            case 0x20:
                flow.glyph(" ", false, a, true);
                continue;
            case kNoBreakSpace:
                flow.glyph(" ", false, a, false);
                continue;
            case kTab:
            case kDecimalTab:
                flow.tab(false);
                continue;
            case kIndent:
                flow.tab(true);
                continue;
            case kReturn:
                flow.hard_return();
                continue;
            case kCentre:
                flow.centre();
                continue;
            case kEndOfPage:
                on_break();
                continue;
            default:
                break;
        }
        std::string s;
        if (append_document_char(b, s))
            flow.glyph(std::move(s), false, a, false);
        else
            flow.glyph(hex2(b), true, a, false);
    }
}

std::string damage_of(const inspect::Document& doc, const inspect::Record& r) {
    std::string name = record_name(r);
    for (const std::string& p : doc.problems) {
        if (p.compare(0, name.size(), name) == 0) return p;
    }
    return name + ": no run list whose runs cover the bytes before it";
}

void lay_out_record(Flow& flow, const inspect::Document& doc, const inspect::Record& r,
                    const std::function<void()>& on_break);

}  // namespace

AttributeParts attribute_parts(uint8_t value) {
    AttributeParts p;
    unsigned rest = value;
    for (const NamedAttribute& n : named_attributes) {
        if (rest >= n.value) {
            p.*n.part = true;
            rest -= n.value;
        }
    }
    p.known = rest == 0 && !(p.superscript && p.subscript);
    return p;
}

std::string attribute_description(uint8_t value) {
    AttributeParts p = attribute_parts(value);
    if (!p.known) return "attribute " + std::to_string(value);
    std::string s;
    for (auto it = std::rbegin(named_attributes); it != std::rend(named_attributes); ++it) {
        if (!(p.*(it->part))) continue;
        if (!s.empty()) s += " + ";
        s += it->name;
    }
    return s.empty() ? "plain" : s;
}

std::string unreadable_reason(std::span<const uint8_t> bytes, const inspect::Document& doc) {
    bool readable = doc.block_count >= 2;
    uint16_t first = doc.page_index[inspect::kFirstPageWord];
    if (readable) readable = first != inspect::kNoBlock && first != 0 && first < doc.block_count;
    if (readable) return "";
    std::vector<std::string> findings = inspect::check_document(bytes);
    for (const std::string& f : findings) {
        if (f.find("file length") != std::string::npos ||
            f.find("page index") != std::string::npos || f.compare(0, 7, "page 1 ") == 0)
            return f;
    }
    if (!findings.empty()) return findings.front();
    return "the page index names no first page inside the file";
}

// The filter closes a page as full when the page rule refuses the byte that
// would come next (or the last byte of a format line it would store next).
// The page's text then stands as page.text, and its marker goes after it.
// The run list as it stood then grows by the marker's count and the close:
// by kRunListCloseBytes together (the open run's length and the end byte;
// where the marker fills a piece, the cut's length byte is the open run's),
// and by one or two more only where the marker opens a piece or takes an
// attribute change still pending. So the stored list less kRunListCloseBytes
// is at least the list the rule refused, and the rule refuses that too. A
// page ended by a page break stored its marker under the same rule: it reads
// as full only where the break came within those two bytes of the edge.
bool closed_because_full(const inspect::Record& page, const inspect::Record* next) {
    if (next == nullptr || next->kind != inspect::RecordKind::kBodyPage) return false;
    if (!page.run_list_complete) return false;
    int text = static_cast<int>(page.text.size());
    int runs = static_cast<int>(page.run_list.size()) - kRunListCloseBytes;
    if (!page_stores_byte(text, runs)) return true;
    // The writer also closes a page early when the format line a layout
    // change asks for would not fit in it. A page break leaves the same
    // marks, so that is believed only where the next page opens with a new
    // format line that would indeed not have fitted, and the page does not
    // end at a return.
    if (page.text.empty() || page.text.back() == kReturn || page.format_lines.empty() ||
        next->format_lines.empty())
        return false;
    const inspect::FormatLine& before = page.format_lines.back();
    const inspect::FormatLine& after = next->format_lines.front();
    if (after.offset != 0 || after.width == 0 || before.width == 0) return false;
    auto start = page.text.begin() + static_cast<std::ptrdiff_t>(before.offset);
    bool same =
        before.width == after.width &&
        std::equal(start, start + static_cast<std::ptrdiff_t>(before.width), next->text.begin());
    return !same && !page_stores_byte(text + static_cast<int>(after.width) - 1, runs);
}

PageLayout lay_out(const inspect::Document& doc) {
    PageLayout layout;
    layout.problems = doc.problems;
    std::vector<const inspect::Record*> pages;
    const inspect::Record* header = nullptr;
    const inspect::Record* footer = nullptr;
    for (const inspect::Record& r : doc.records) {
        if (r.kind == inspect::RecordKind::kBodyPage) pages.push_back(&r);
        if (r.kind == inspect::RecordKind::kRunningText1) header = &r;
        if (r.kind == inspect::RecordKind::kRunningText2) footer = &r;
    }

    layout.sheets.emplace_back();
    Flow body(&layout.sheets.back().items, layout.attributes);
    auto new_sheet = [&] {
        body.finish();  // into the sheet it belongs to, before the sheets move
        layout.sheets.emplace_back();
        body.set_output(&layout.sheets.back().items);
    };
    bool stopped = false;
    for (size_t k = 0; k < pages.size(); ++k) {
        const inspect::Record& r = *pages[k];
        // Once reading has stopped, pages of which nothing can be read add
        // no further sheets: the one note says where the text ends.
        if (stopped && !r.run_list_complete && readable_bytes(r).empty()) continue;
        if (stopped) new_sheet();
        stopped = !r.run_list_complete;
        layout.sheets.back().pages.push_back(r.page);
        lay_out_record(body, doc, r, new_sheet);
        const inspect::Record* next = k + 1 < pages.size() ? pages[k + 1] : nullptr;
        if (!stopped && next != nullptr && !closed_because_full(r, next)) new_sheet();
    }
    body.finish();

    auto running = [&](const inspect::Record* r, std::vector<LayoutItem>& out) {
        if (r == nullptr) return;
        Flow flow(&out, layout.attributes);
        lay_out_record(flow, doc, *r, [] {});
        flow.finish();
    };
    running(header, layout.header);
    running(footer, layout.footer);
    std::sort(layout.attributes.begin(), layout.attributes.end());
    return layout;
}

namespace {

void lay_out_record(Flow& flow, const inspect::Document& doc, const inspect::Record& r,
                    const std::function<void()>& on_break) {
    if (r.run_list_complete) {
        flow_record(flow, r, r.text, on_break);
        return;
    }
    flow_record(flow, r, readable_bytes(r), on_break);
    flow.stop(damage_of(doc, r));
}

}  // namespace

}  // namespace qlxconv
