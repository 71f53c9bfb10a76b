// How the filter fills its body pages from an intermediate stream, told from
// the scanner's items: which bytes each page stores (text, token characters,
// format lines, markers), how its run list grows, and where the page rule
// closes it. The filter's writer does the same with the bytes themselves;
// this keeps only the counts, so that a reader outside the filter (--split)
// knows in one pass where a document of 122 pages ends. Tests and a fuzz
// target hold it against the filter's documents.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "format/geometry.h"
#include "format/start_layout.h"
#include "format/stream_scan.h"

// One body page as the filter writes it.
struct FilledPage {
    int text_bytes = 0;      // before its marker, format lines included
    int run_list_bytes = 0;  // the list as closed: start pair to end byte
};

class PageFill {
  public:
    // Marking unlisted tokens in the text (the extra option kOptionListInline)
    // puts "<NAM> " for each into the body.
    explicit PageFill(bool mark_unlisted = false) : mark_unlisted_(mark_unlisted) {}

    // An item of a stream read from its start (the filter's own reading of
    // it); `stream` holds at least the item's bytes at its offsets.
    void take(const StreamItem& item, std::span<const uint8_t> stream);
    // Text bytes alone: a stretch of text may be taken in parts. Taking stops
    // at the page limit, as the filter does; how many bytes were taken.
    size_t take_text(std::span<const uint8_t> text);
    // What the filter's finish adds to the last page.
    void finish();

    // Pages closed so far; the filter stops with status 11 once it has
    // closed the kMaxClosedPages-th, and its document then has one page more.
    int closed_pages() const { return closed_; }
    bool at_page_limit() const { return closed_ >= kMaxClosedPages; }
    // Each closed page, and after finish the last; kept only when asked for.
    void keep_pages() { keep_ = true; }
    const std::vector<FilledPage>& pages() const { return pages_; }

  private:
    struct RunningText {
        bool active = false;
        bool seen = false;
        int bytes = 0;
    };

    void put_text_char(uint16_t c);
    void put_token_char(uint16_t c);
    void text_start();
    void emit_char(uint16_t c);
    void running_char(RunningText& r, uint16_t c);
    void body_format_line();
    bool make_room();
    void store(uint8_t b);
    int store_line(int width);
    void continue_block();
    void close_page();
    void end_page_marker();
    void close_run_list();
    void count_run_char();
    void count_run_chars(int n);
    void append_run_byte();
    bool may_open_page() const { return finishing_ || !at_page_limit(); }
    bool body_page_has_room(int n) const;
    int line_width() const { return clamp_line_width(line_width_); }
    void token(const StreamItem& item, std::span<const uint8_t> stream);
    void tab(std::span<const uint8_t> stream, size_t at);
    void char_codes(std::span<const uint8_t> stream, size_t at);
    void unlisted(const StreamItem& item, std::span<const uint8_t> stream);
    void main_char(uint8_t b);

    // The writer's page: the stage counts its full blocks, the cursor the
    // bytes of the block it fills.
    int stage_ = 0;
    int cursor_ = 0;
    int page_bytes_ = 0;         // stored on the page, its marker included
    bool after_marker_ = false;  // the block's last stored byte is a page's marker
    int runs_end_ = sizeof kRunListStart;
    int run_count_ = 0;  // bytes in the open run
    bool attribute_pending_ = false;
    bool new_page_pending_ = false;
    bool format_line_pending_ = true;
    bool finishing_ = false;
    int16_t line_width_ = kStartLineWidth;
    int closed_ = 0;
    // Where the text stands.
    int16_t column_ = 1;
    int16_t indent_column_ = 1;
    int16_t left_margin_ = kStartLeftMargin;
    bool started_ = false;
    uint16_t last_char_ = 0;
    RunningText running_[2];
    bool mark_unlisted_ = false;
    bool keep_ = false;
    std::vector<FilledPage> pages_;
};
