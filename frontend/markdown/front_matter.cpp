/*
 * Reads a leading block of "key: value" lines up to a closing "---" or "..." line, and cuts it off
 * the caller's text. Values are gathered in locals on the way and handed over only at the closing
 * line, so a block that never closes leaves both the text and the document untouched. Title lines
 * may be bracketed lists; header and footer are plain values.
 */
#include "markdown/front_matter.h"

#include <algorithm>

namespace frontend::markdown {

std::string trimmed(std::string_view s) {
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string_view::npos) return "";
    size_t e = s.find_last_not_of(" \t\r\n");
    return std::string(s.substr(b, e - b + 1));
}

namespace {

// A value in front matter may be quoted; in double quotes a backslash keeps
// the quote or backslash after it.
std::string front_matter_value(std::string_view v) {
    std::string s = trimmed(v);
    // The size check keeps a lone quote, which is both front and back, from being stripped as a
    // pair.
    if (s.size() < 2 || (s.front() != '"' && s.front() != '\'') || s.back() != s.front()) return s;
    std::string inner = s.substr(1, s.size() - 2);
    if (s.front() == '\'') return inner;
    std::string out;
    for (size_t i = 0; i < inner.size(); ++i) {
        if (inner[i] == '\\' && i + 1 < inner.size() &&
            (inner[i + 1] == '"' || inner[i + 1] == '\\'))
            ++i;
        out += inner[i];
    }
    return out;
}

// A list in brackets ("[Ann, Bob]") as pandoc gives one: its items apart
// by "; ".
std::string front_matter_list(std::string_view v) {
    std::string s = trimmed(v);
    if (s.size() < 2 || s.front() != '[' || s.back() != ']') return front_matter_value(s);
    std::string out;
    std::string_view items = std::string_view(s).substr(1, s.size() - 2);
    for (size_t start = 0; start <= items.size();) {
        // Without the min, a last item's npos plus one would wrap to 0 and the loop would never
        // end. For "Ann, Bob" start goes 0, 4, 9, and 9 is past the size of 8.
        size_t comma = std::min(items.find(',', start), items.size());
        std::string item = front_matter_value(items.substr(start, comma - start));
        if (!item.empty()) out += (out.empty() ? "" : "; ") + item;
        start = comma + 1;
    }
    return out;
}

}  // namespace

FrontMatter take_front_matter(std::string_view& text, SourceDocument& d) {
    FrontMatter taken;
    if (text.substr(0, 4) != "---\n" && text.substr(0, 5) != "---\r\n") return {};
    size_t pos = text.find('\n') + 1;
    // The opening line counts already, so a block with one key between its markers gives 3.
    int lines = 1;
    std::string header, footer;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        ++lines;
        if (line == "---" || line == "...") {
            d.header = header;
            d.footer = footer;
            // The closing line may end the text without a line feed, where end + 1 would be past
            // its size.
            text.remove_prefix(std::min(end + 1, text.size()));
            taken.lines = lines;
            return taken;
        }
        // Only the first colon splits, so "title: A: B" keeps "A: B".
        size_t colon = line.find(':');
        if (colon != std::string_view::npos) {
            std::string key = trimmed(line.substr(0, colon));
            std::string_view value = line.substr(colon + 1);
            if (key == "header") header = front_matter_value(value);
            if (key == "footer") footer = front_matter_value(value);
            for (size_t i = 0; i < std::size(kTitleLines); ++i) {
                if (key == kTitleLines[i].key) taken.title_lines[i] = front_matter_list(value);
            }
        }
        pos = end + 1;
    }
    return {};  // never closed: not front matter
}

}  // namespace frontend::markdown
