#include "text_reader.h"

#include "characters.h"

namespace frontend {

namespace {

constexpr int kTabEvery = 8;

// One line's text into b: tabs as tab inlines, the rest as it stands.
void add_line(Block& b, std::string_view line, int number) {
    size_t start = 0;
    for (size_t i = 0; i <= line.size(); ++i) {
        if (i < line.size() && line[i] != '\t') continue;
        add_text(b, line.substr(start, i - start), 0, number);
        if (i < line.size()) add_break(b, InlineKind::kTab, 0, number);
        start = i + 1;
    }
}

class TextReader {
  public:
    TextReader(const TextOptions& o, Document& d) : options_(o), d_(d) {}

    void read(std::string_view text) {
        int number = 0;
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            bool last = end == std::string_view::npos;
            if (last) end = text.size();
            std::string_view line = text.substr(start, end - start);
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            take_line(line, ++number);
            start = end + 1;
        }
        end_paragraph();
    }

  private:
    void take_line(std::string_view line, int number) {
        // Text on either side of a form feed stays on its own side of the
        // page end.
        bool had_break = false;
        size_t start = 0;
        for (size_t ff = line.find('\f'); ff != std::string_view::npos;
             ff = line.find('\f', start)) {
            take_text(line.substr(start, ff - start), number);
            end_paragraph();
            Block page;
            page.kind = BlockKind::kPageBreak;
            page.line = number;
            d_.blocks.push_back(page);
            had_break = true;
            start = ff + 1;
        }
        std::string_view rest = line.substr(start);
        if (rest.empty() && had_break) return;
        if (rest.empty()) {
            end_paragraph();
            Block blank;
            blank.kind = BlockKind::kBlankLine;
            blank.line = number;
            d_.blocks.push_back(blank);
            return;
        }
        take_text(rest, number);
        if (!options_.reflow) end_paragraph();
    }

    void take_text(std::string_view text, int number) {
        if (text.empty()) return;
        if (open_) {
            add_break(current_, InlineKind::kSoftBreak, 0, number);
        } else {
            current_ = Block{};
            current_.line = number;
            open_ = true;
        }
        add_line(current_, text, number);
    }

    void end_paragraph() {
        if (!open_) return;
        d_.blocks.push_back(std::move(current_));
        current_ = Block{};
        open_ = false;
    }

    const TextOptions& options_;
    Document& d_;
    Block current_;
    bool open_ = false;
};

}  // namespace

Document read_text(std::string_view bytes, const TextOptions& options) {
    Document d;
    d.layout.tab_columns = regular_tab_columns(kTabEvery);
    std::string text = to_utf8(bytes);
    TextReader(options, d).read(text);
    return d;
}

}  // namespace frontend
