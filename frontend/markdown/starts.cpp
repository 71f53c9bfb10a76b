#include "markdown/starts.h"

#include <cctype>
#include <cstring>

namespace frontend::markdown {

namespace {

// Where a CR or a form feed stands in a line, found by memchr's jumps:
// most lines hold neither.
size_t cr_or_form_feed(std::string_view line) {
    const void* cr = std::memchr(line.data(), '\r', line.size());
    size_t before = cr != nullptr ? static_cast<size_t>(static_cast<const char*>(cr) - line.data())
                                  : line.size();
    const void* ff = std::memchr(line.data(), '\f', before);
    if (ff != nullptr) return static_cast<size_t>(static_cast<const char*>(ff) - line.data());
    return cr != nullptr ? before : std::string_view::npos;
}

std::string_view without_line_end(std::string_view line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    return line;
}

// Where the next of one byte stands in a text, looked for again only once
// passed, so that every byte is looked at once.
class NextByte {
  public:
    NextByte(std::string_view text, char byte) : text_(text), byte_(byte) {}
    size_t at_or_after(size_t from) {
        if (!found_ || at_ < from) {
            const void* p = std::memchr(text_.data() + from, byte_, text_.size() - from);
            at_ = p != nullptr ? static_cast<size_t>(static_cast<const char*>(p) - text_.data())
                               : std::string_view::npos;
            found_ = true;
        }
        return at_;
    }

  private:
    std::string_view text_;
    char byte_;
    bool found_ = false;
    size_t at_ = 0;
};

// A first byte with which open_block opens nothing, whatever follows: no
// indent, no fence, no HTML.
bool opens_nothing(char c) {
    return c != ' ' && c != '\t' && c != '`' && c != '~' && c != '<';
}

}  // namespace

// A line with no CR or form feed in it, taken as take_line would take it
// where the open block and its first byte decide; false, and nothing taken,
// elsewhere. A blank line ends only an HTML block that a blank line ends.
inline bool MarkdownStarts::take_plain(std::string_view l, bool& begins) {
    if (first_) return false;
    if (l.empty()) {
        if (open_ == Open::kHtmlToBlank) open_ = Open::kNone;
        begins = text_ = false;
        blank_ = true;
        return true;
    }
    char c = l[0];
    if (c == ' ' || c == '\t') return false;
    if (open_ == Open::kNone) {
        if (!opens_nothing(c)) return false;
        begins = blank_ && at_margin(l);
        text_ = true;
    } else if (open_ == Open::kHtmlToBlank || (open_ == Open::kFence && c != closing_[0])) {
        begins = text_ = false;
    } else {
        return false;
    }
    blank_ = false;
    return true;
}

// Most lines hold no CR and no form feed, and their first byte alone says
// what they do: those are taken without the line's parts looked for.
void MarkdownStarts::tell(std::string_view text, size_t enough, LinesTold& told) {
    NextByte cr(text, '\r'), ff(text, '\f');
    tell_lines(text, enough, told, [&](std::string_view line) {
        std::string_view l = line.substr(0, line.size() - 1);  // tell_lines' lines end in LF
        if (!l.empty() && l.back() == '\r') l = without_line_end(l);
        size_t at = static_cast<size_t>(line.data() - text.data()), end = at + l.size();
        bool begins = false;
        if (cr.at_or_after(at) >= end && ff.at_or_after(at) >= end && take_plain(l, begins))
            return begins;
        return may_begin_with(line);
    });
}

bool MarkdownStarts::may_begin_with(std::string_view line) {
    line = without_line_end(line);
    // Front matter is taken before md4c or form feeds see anything, a
    // line at each LF.
    if (open_ == Open::kFrontMatter || (first_ && line == "---")) return take_line(line);
    // A CR alone ends a line for md4c too; a form feed begins a document
    // of its own, with nothing open.
    size_t end = cr_or_form_feed(line);
    bool begins = take_line(line.substr(0, end));
    while (end != std::string_view::npos) {
        if (line[end] == '\f') {
            open_ = Open::kNone;
            blank_ = true;
            text_ = false;
        }
        line.remove_prefix(end + 1);
        end = cr_or_form_feed(line);
        take_line(line.substr(0, end));
    }
    return begins;
}

bool MarkdownStarts::take_line(std::string_view line) {
    bool first = first_;
    first_ = false;
    bool after_blank = blank_;
    bool after_text = text_;
    blank_ = line.find_first_not_of(" \t") == std::string_view::npos;
    text_ = false;
    if (first && line == "---") {
        open_ = Open::kFrontMatter;
        return false;
    }
    if (open_ != Open::kNone) {
        if (closes(line)) open_ = Open::kNone;
        return false;
    }
    bool begins = after_blank && !blank_ && at_margin(line);
    open_block(line, after_text);
    text_ = !blank_ && open_ == Open::kNone;
    return begins;
}

bool MarkdownStarts::at_margin(std::string_view l) {
    char c = l[0];
    if (c == ' ' || c == '\t' || c == '\f') return false;
    auto gap = [&](size_t at) { return at >= l.size() || l[at] == ' ' || l[at] == '\t'; };
    if ((c == '-' || c == '+' || c == '*') && gap(1)) return false;
    // A loop, not find_first_not_of, which looks for each byte in the set by a call.
    size_t digits = 0;
    while (digits < l.size() && l[digits] >= '0' && l[digits] <= '9') ++digits;
    if (digits > 0 && digits < l.size() && (l[digits] == '.' || l[digits] == ')') &&
        gap(digits + 1))
        return false;
    return true;
}

std::string MarkdownStarts::lower(std::string_view l) {
    std::string s(l);
    for (char& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return s;
}

bool MarkdownStarts::closes(std::string_view l) const {
    switch (open_) {
        case Open::kFrontMatter:
            return l == "---" || l == "...";
        case Open::kFence: {
            size_t at = l.find_first_not_of(' ');
            if (at == std::string_view::npos || at > 3) return false;
            std::string_view rest = l.substr(at);
            size_t run = rest.find_first_not_of(closing_[0]);
            if (run == std::string_view::npos) run = rest.size();
            return run >= closing_.size() &&
                   rest.find_first_not_of(" \t", run) == std::string_view::npos;
        }
        case Open::kRawHtml: {
            std::string low = lower(l);
            for (const char* end : {"</script>", "</pre>", "</style>"})
                if (low.find(end) != std::string::npos) return true;
            return false;
        }
        case Open::kHtml:
            return l.find(closing_) != std::string_view::npos;
        case Open::kHtmlToBlank:
            return l.find_first_not_of(" \t") == std::string_view::npos;
        case Open::kNone:
            break;
    }
    return true;
}

// An HTML tag name (a letter, then letters, digits and dashes) at `at`:
// its end, or npos.
size_t MarkdownStarts::tag_name_end(std::string_view s, size_t at) {
    if (at >= s.size() || !std::isalpha(static_cast<unsigned char>(s[at])))
        return std::string_view::npos;
    while (at < s.size() && (std::isalnum(static_cast<unsigned char>(s[at])) || s[at] == '-')) ++at;
    return at;
}

// A whole open or closing tag and nothing after it but spaces: an HTML
// block that a blank line ends, where it does not interrupt a paragraph.
bool MarkdownStarts::lone_tag(std::string_view s) {
    size_t at = 1;
    bool closing = s.size() > 1 && s[1] == '/';
    if (closing) ++at;
    at = tag_name_end(s, at);
    if (at == std::string_view::npos) return false;
    auto space = [&] {
        size_t from = at;
        while (at < s.size() && (s[at] == ' ' || s[at] == '\t')) ++at;
        return at > from;
    };
    while (!closing) {
        bool spaced = space();
        if (at >= s.size() || s[at] == '>' || s[at] == '/') break;
        if (!spaced) return false;
        auto name_char = [&](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == ':' ||
                   c == '.' || c == '-';
        };
        if (!std::isalpha(static_cast<unsigned char>(s[at])) && s[at] != '_' && s[at] != ':')
            return false;
        while (at < s.size() && name_char(s[at])) ++at;
        size_t before = at;
        space();
        if (at >= s.size() || s[at] != '=') {
            at = before;
            continue;
        }
        ++at;
        space();
        if (at >= s.size()) return false;
        if (s[at] == '"' || s[at] == '\'') {
            size_t close = s.find(s[at], at + 1);
            if (close == std::string_view::npos) return false;
            at = close + 1;
        } else {
            size_t from = at;
            while (at < s.size() &&
                   std::string_view(" \t\"'=<>`").find(s[at]) == std::string_view::npos)
                ++at;
            if (at == from) return false;
        }
    }
    if (closing) space();
    if (!closing && at < s.size() && s[at] == '/') ++at;
    if (at >= s.size() || s[at] != '>') return false;
    return s.find_first_not_of(" \t", at + 1) == std::string_view::npos;
}

// A fence, or an HTML block, opened by this line; after_text: the line
// before was a paragraph's, which some HTML blocks cannot interrupt.
void MarkdownStarts::open_block(std::string_view l, bool after_text) {
    size_t at = l.find_first_not_of(' ');
    if (at == std::string_view::npos || at > 3) return;
    std::string_view rest = l.substr(at);
    char c = rest[0];
    if (c == '`' || c == '~') {
        size_t run = rest.find_first_not_of(c);
        if (run == std::string_view::npos) run = rest.size();
        if (run < 3 || (c == '`' && rest.find('`', run) != std::string_view::npos)) return;
        closing_.assign(run, c);
        open_ = Open::kFence;
        return;
    }
    if (c != '<') return;
    std::string low = lower(rest);
    auto tag_ends = [&](size_t end) {
        return end == low.size() || low[end] == ' ' || low[end] == '\t' || low[end] == '>' ||
               low.compare(end, 2, "/>") == 0;
    };
    // md4c takes the name alone, whatever follows it, and knows no
    // textarea among them.
    for (const char* raw : {"<script", "<pre", "<style"}) {
        if (low.compare(0, std::strlen(raw), raw) != 0) continue;
        open_ = Open::kRawHtml;
        if (closes(l)) open_ = Open::kNone;
        return;
    }
    struct Opening {
        std::string_view start, end;
    };
    static constexpr Opening kOpenings[] = {{"<!--", "-->"}, {"<?", "?>"}, {"<![CDATA[", "]]>"}};
    for (const Opening& o : kOpenings) {
        if (rest.substr(0, o.start.size()) != o.start) continue;
        // Ended on its own line, it leaves nothing open.
        if (rest.find(o.end, o.start.size()) != std::string_view::npos) return;
        closing_ = o.end;
        open_ = Open::kHtml;
        return;
    }
    // md4c wants a capital after "<!".
    if (rest.size() > 2 && rest[1] == '!' && rest[2] >= 'A' && rest[2] <= 'Z') {
        if (low.find('>') == std::string::npos) {
            closing_ = ">";
            open_ = Open::kHtml;
        }
        return;
    }
    size_t name = low.size() > 1 && low[1] == '/' ? 2 : 1;
    size_t end = tag_name_end(low, name);
    if (end == std::string::npos) return;
    static constexpr std::string_view kBlockTags =
        " address article aside base basefont blockquote body caption center col colgroup dd "
        "details dialog dir div dl dt fieldset figcaption figure footer form frame frameset h1 "
        "h2 h3 h4 h5 h6 head header hr html iframe legend li link main menu menuitem nav "
        "noframes ol optgroup option p param search section source summary table tbody td "
        "tfoot th thead title tr track ul ";
    std::string tag = " " + low.substr(name, end - name) + " ";
    if ((kBlockTags.find(tag) != std::string_view::npos && tag_ends(end)) ||
        (!after_text && lone_tag(rest)))
        open_ = Open::kHtmlToBlank;
}

}  // namespace frontend::markdown
