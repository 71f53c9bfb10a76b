// Where a piece of Markdown may begin, for reading it in bounded pieces.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "source_pieces.h"

namespace frontend::markdown {

// Where a piece of Markdown may begin so that md4c reads each piece as it
// would read the whole: a line at the left margin after a blank line,
// outside front matter, fenced code and the HTML blocks a blank line does
// not end, and no list item (an item after a blank line belongs to the list
// before it, which it makes loose). A cut may still change what depends on
// other blocks: a link reference definition in one piece does not serve a
// link in another.
class MarkdownStarts final : public BlockStarts {
  public:
    bool may_begin_with(std::string_view line) override;
    void tell(std::string_view text, size_t enough, LinesTold& told) override;

  private:
    bool take_plain(std::string_view l, bool& begins);
    bool take_line(std::string_view line);
    static bool at_margin(std::string_view l);
    static std::string lower(std::string_view l);
    bool closes(std::string_view l) const;
    static size_t tag_name_end(std::string_view s, size_t at);
    static bool lone_tag(std::string_view s);
    void open_block(std::string_view l, bool after_text);

    enum class Open : uint8_t { kNone, kFrontMatter, kFence, kRawHtml, kHtml, kHtmlToBlank };

    bool first_ = true;
    bool blank_ = false;
    bool text_ = false;  // the last line was a paragraph's, as far as is told
    Open open_ = Open::kNone;
    std::string closing_;  // the fence or the HTML end that ends the block open now
};

}  // namespace frontend::markdown
