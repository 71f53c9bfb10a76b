#include <string.h>

#include <bit>
#include <cstdint>
#include <cstdlib>

#include "byte_words.h"
#include "characters.h"
#include "markdown/walker.h"
#include "markdown/words.h"

namespace frontend::markdown {

namespace {

// The few named entities plain prose uses; any other stays as written.
struct NamedEntity {
    std::string_view name;
    char32_t c;
};
constexpr NamedEntity kNamedEntities[] = {
    {"&amp;", '&'},      {"&lt;", '<'},       {"&gt;", '>'},        {"&quot;", '"'},
    {"&apos;", '\''},    {"&nbsp;", 0xA0},    {"&copy;", 0xA9},     {"&reg;", 0xAE},
    {"&mdash;", 0x2014}, {"&ndash;", 0x2013}, {"&hellip;", 0x2026}, {"&euro;", 0x20AC},
};

std::string decode_entity(std::string_view e) {
    std::string out;
    if (e.size() > 3 && e[1] == '#') {
        bool hex = e[2] == 'x' || e[2] == 'X';
        std::string digits(e.substr(hex ? 3 : 2, e.size() - (hex ? 4 : 3)));
        char* end = nullptr;
        unsigned long v = strtoul(digits.c_str(), &end, hex ? 16 : 10);
        // CommonMark reads the invalid ones as the replacement character.
        if (v == 0 || v > 0x10FFFF || (v >= 0xD800 && v < 0xE000)) v = 0xFFFD;
        append_utf8(static_cast<char32_t>(v), out);
        return out;
    }
    for (const NamedEntity& n : kNamedEntities) {
        if (n.name == e) {
            append_utf8(n.c, out);
            return out;
        }
    }
    return std::string(e);
}

}  // namespace

size_t shown_as_written_bytewise(std::string_view s, bool after_space) {
    size_t at = 0;
    for (; at < s.size(); ++at) {
        bool space = s[at] == ' ';
        if (s[at] == '\t' || (space && after_space)) break;
        after_space = space;
    }
    return at;
}

size_t shown_as_written(std::string_view s, bool after_space) {
    size_t at = 0;
    if constexpr (std::endian::native == std::endian::little) {
        uint64_t carry = after_space ? 1 : 0;
        for (uint64_t x; at + sizeof x <= s.size(); at += sizeof x) {
            memcpy(&x, s.data() + at, sizeof x);
            uint64_t sp = bytes_equal(x, ' ');
            uint64_t stop = bytes_equal(x, '\t') | (sp & ((sp << 8) | (carry << 7)));
            if (stop != 0) return at + static_cast<size_t>(std::countr_zero(stop)) / 8;
            carry = sp >> 63;
        }
        after_space = carry != 0;
    }
    return at + shown_as_written_bytewise(s.substr(at), after_space);
}

// ---- spans ------------------------------------------------------------

AttributeSet MarkdownReader::attributes() const {
    AttributeSet a = 0;
    if (emphasis_ > 0) a |= kEmphasisShown;
    if (strong_ > 0) a |= kStrongShown;
    return a;
}

int MarkdownReader::enter_span(MD_SPANTYPE t, void* detail) {
    switch (t) {
        case MD_SPAN_EM:
            ++emphasis_;
            break;
        case MD_SPAN_STRONG:
            ++strong_;
            break;
        case MD_SPAN_DEL:
            // The format has no struck-out attribute: the text stays, said
            // once at its first text, whose line is then known.
            strike_unsaid_ = true;
            break;
        case MD_SPAN_A: {
            auto* a = static_cast<MD_SPAN_A_DETAIL*>(detail);
            links_.push_back({std::string(a->href.text, a->href.size), ""});
            break;
        }
        default:
            break;
    }
    return 0;
}

int MarkdownReader::leave_span(MD_SPANTYPE t) {
    switch (t) {
        case MD_SPAN_EM:
            --emphasis_;
            break;
        case MD_SPAN_STRONG:
            --strong_;
            break;
        case MD_SPAN_DEL:
            strike_unsaid_ = false;  // nothing in it was struck out
            break;
        case MD_SPAN_A: {
            Link l = std::move(links_.back());
            links_.pop_back();
            // An autolink's text is its target already, or the target
            // but the scheme md4c adds to a bare www. or e-mail address.
            auto is_target = [&l](std::string_view scheme) {
                std::string_view t = l.target;
                return t.size() == scheme.size() + l.text.size() && t.starts_with(scheme) &&
                       t.ends_with(l.text);
            };
            if (!l.target.empty() && !is_target("") && !is_target("mailto:") &&
                !is_target("http://")) {
                add_text(text_block(), " (" + l.target + ")", attributes(), line_);
            }
            break;
        }
        default:
            break;
    }
    return 0;
}

// ---- text -------------------------------------------------------------

// Where inline content goes: the table cell it is in, or the paragraph.
Block& MarkdownReader::text_block() {
    if (in_cell_) return table_.back().cells.back().text;
    open_paragraph();
    return current_;
}

void MarkdownReader::add(std::string_view s) {
    add_text(text_block(), s, attributes(), line_);
    for (Link& l : links_) l.text += s;  // empty outside links
}

void MarkdownReader::add_untabbed(std::string_view s) {
    add_untabbed_text(text_block(), s, attributes(), line_);
    for (Link& l : links_) l.text += s;
}

// Running text as a browser shows it: a run of spaces and tabs is one
// space, and none where a space or line end stands already.
void MarkdownReader::add_words(std::string_view s) {
    const Block& into = text_block();
    bool after_space =
        !into.content.empty() &&
        (into.content.back().kind != InlineKind::kText ||
         (!into.content.back().text.empty() && into.content.back().text.back() == ' '));
    // Most text has no run to squeeze: it goes in as it stands.
    size_t run = shown_as_written(s, after_space);
    if (run == s.size()) {
        add_untabbed(s);
        return;
    }
    std::string words(s.substr(0, run));
    after_space = run > 0 ? s[run - 1] == ' ' : after_space;
    for (char c : s.substr(run)) {
        bool space = c == ' ' || c == '\t';
        if (!space) words += c;
        if (space && !after_space) words += ' ';
        after_space = space;
    }
    add_untabbed(words);
}

// A cell's "\|" is its text's '|', in code too, where md4c keeps the
// backslash.
void MarkdownReader::add_cell_code(std::string_view s) {
    for (size_t at = s.find("\\|"); at != std::string_view::npos; at = s.find("\\|")) {
        add(s.substr(0, at));
        s.remove_prefix(at + 1);
    }
    add(s);
}

int MarkdownReader::text(MD_TEXTTYPE t, std::string_view s) {
    line_of(s.data());
    if (strike_unsaid_) sink_.note({"struck-out text", line_});
    strike_unsaid_ = false;
    if (in_code_) {
        for (size_t nl = s.find('\n'); nl != std::string_view::npos; nl = s.find('\n')) {
            code_line_.append(s.data(), nl);
            code_lines_.push_back(std::move(code_line_));
            code_line_.clear();
            s.remove_prefix(nl + 1);
        }
        code_line_ += s;
        return 0;
    }
    if (in_html_) {
        if (html_.empty()) html_line_ = line_;
        html_ += s;
        return 0;
    }
    switch (t) {
        case MD_TEXT_CODE:
            if (in_cell_) {
                add_cell_code(s);
                break;
            }
            add(s);
            break;
        case MD_TEXT_NORMAL:
            add_words(s);
            break;
        case MD_TEXT_LATEXMATH:
            add(s);
            break;
        case MD_TEXT_NULLCHAR:
            add("\xEF\xBF\xBD");
            break;
        case MD_TEXT_ENTITY:
            add(decode_entity(s));
            break;
        case MD_TEXT_SOFTBR:
            add_break(text_block(), InlineKind::kSoftBreak, attributes(), line_);
            break;
        case MD_TEXT_BR:
            add_break(text_block(), InlineKind::kLineBreak, attributes(), line_);
            break;
        case MD_TEXT_HTML:
            // The tag itself shows nothing; the text around it stays.
            sink_.note({"inline HTML", line_});
            break;
    }
    return 0;
}

}  // namespace frontend::markdown
