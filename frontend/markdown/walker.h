// The md4c walker: one stretch of Markdown between form feeds, piece by
// piece, into blocks for the sink; its spans and text are in spans.cpp.
// Internal to the Markdown reader; markdown_reader.h is its face.
#pragma once

#include <md4c.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "layout.h"
#include "markdown/front_matter.h"
#include "markdown_reader.h"
#include "table_layout.h"

namespace frontend::markdown {

struct ListLevel {
    bool ordered = false;
    unsigned next = 1;
    char delimiter = '.';
};

class MarkdownReader {
  public:
    MarkdownReader(DocumentSink& sink, int first_line, MarkdownDialect dialect)
        : sink_(sink),
          line_(first_line),
          dialect_(dialect),
          layout_([this](Block&& b) { emit(std::move(b)); }) {}

    void parse(std::string_view source, int first_line, GoesOn goes_on);
    // The front matter's, each of kTitleLines in its order.
    void title_lines(const TitleTexts& lines);

  private:
    int line_of(const char* p);
    void emit(Block&& b);
    void end_join();

    void open_paragraph();
    void end_paragraph();
    int enter_block(MD_BLOCKTYPE t, void* detail);
    int leave_block(MD_BLOCKTYPE t);
    void end_table();
    void end_code();
    void end_html();

    AttributeSet attributes() const;
    int enter_span(MD_SPANTYPE t, void* detail);
    int leave_span(MD_SPANTYPE t);

    Block& text_block();
    void add(std::string_view s);
    void add_words(std::string_view s);
    void add_untabbed(std::string_view s);
    void add_cell_code(std::string_view s);
    int text(MD_TEXTTYPE t, std::string_view s);

    struct Link {
        std::string target;
        std::string text;
    };

    DocumentSink& sink_;
    std::string_view source_;
    int line_;
    MarkdownDialect dialect_;
    int first_line_ = 1;     // the line source_ begins on
    size_t counted_ = 0;     // source bytes whose line ends are in line_
    int counted_lines_ = 0;  // the line ends in them
    bool hold_ = false;      // the piece goes on in the next
    std::optional<Block> held_;
    GoesOn join_ = GoesOn::kNo;  // how the next paragraph goes on with the last piece's

    Layout layout_;
    Block current_;
    bool open_ = false;
    std::vector<ListLevel> lists_;
    std::string task_;  // "[x] " of a task item, until its first text
    bool heading_ = false;
    bool in_code_ = false;
    std::string code_line_;
    std::vector<std::string> code_lines_;
    bool in_html_ = false;
    std::string html_;
    int html_line_ = 0;
    int emphasis_ = 0;
    int strong_ = 0;
    std::vector<Link> links_;
    bool strike_unsaid_ = false;
    std::vector<TableRow> table_;
    bool table_head_ = false;
    bool in_cell_ = false;
};

}  // namespace frontend::markdown
