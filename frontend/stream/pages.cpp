// The writer's pages: what a page still takes, and ending one.
#include "stream/pages.h"
#include "stream/composer.h"

namespace frontend::stream {

namespace {

// A few words of the source, enough to find a place by.
constexpr size_t kQuoteBytes = 30;

}  // namespace

bool Composer::fits(int bytes, int runs) const {
    int b = page_.bytes + bytes + (format_line_due_ ? width_ : 0) + 1;  // + the page's end
    return page_takes(b, page_.runs + runs);
}

bool Composer::fits_on_empty_page(int bytes, int runs) const {
    return page_takes(bytes + width_ + 1, 1 + runs);
}

void Composer::count_bytes(int n) {
    if (format_line_due_) {
        page_.bytes += width_;
        format_line_due_ = false;
    }
    page_.bytes += n;
    page_opened_ = true;
    tab_stops_at_ = std::string::npos;
}

// The first source text from atom `next` of the paragraph on, as UTF-8.
std::string Composer::quote_from(const Block& b, size_t next) const {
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
void Composer::report_cut(int line, const Block* b, size_t next) {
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
bool Composer::new_page(int line, const Block* b, size_t next) {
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

void Composer::set_attributes(AttributeSet want) {
    AttributeSet s = kSpelledSets[want & (kAttributeSets - 1)];
    if (s == attributes_) return;
    if (!page_opened_ && s != 0) {
        // Attributes given before the page's first byte would be cleared
        // by the close that byte brings: a space opens the page first.
        out_.bytes += ' ';
        count_bytes(1);
    }
    const AttributeChange& change = kAttributeChanges[s];
    out_.bytes.append(change.bytes, change.size);
    attributes_ = s;
    ++page_.runs;
}

}  // namespace frontend::stream
