#include "text_reader.h"

#include "characters.h"

namespace frontend {

namespace {

constexpr int kTabEvery = 8;

class TextReader {
  public:
    TextReader(const TextOptions& o, DocumentSink& sink) : options_(o), sink_(sink) {}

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
            sink_.add(std::move(page));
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
            sink_.add(std::move(blank));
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
        add_text(current_, text, 0, number);
    }

    void end_paragraph() {
        if (!open_) return;
        sink_.add(std::move(current_));
        current_ = Block{};
        open_ = false;
    }

    const TextOptions& options_;
    DocumentSink& sink_;
    Block current_;
    bool open_ = false;
};

}  // namespace

void read_text(std::string_view bytes, const TextOptions& options, DocumentSink& sink) {
    SourceDocument head;
    head.layout.tab_columns = regular_tab_columns(kTabEvery);
    sink.begin(head);
    std::string storage;
    TextReader(options, sink).read(as_utf8(bytes, storage));
}

SourceDocument read_text(std::string_view bytes, const TextOptions& options) {
    DocumentCollector c;
    read_text(bytes, options, c);
    return std::move(c.document);
}

}  // namespace frontend
