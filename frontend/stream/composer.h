// The writer itself: a document's blocks, each paragraph written from its
// parts where it fits the page and otherwise as atoms, broken into lines and
// pages the filter keeps whole; its page members are in pages.cpp.
// Internal to the stream writer; stream_writer.h is its face.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "stream/tokens.h"
#include "stream_writer.h"

namespace frontend::stream {

enum class AtomKind : uint8_t {
    kWord,
    kSpace,
    kSoftBreak,
    kLineBreak,
    kTab,
    kIndent,
    kEnd,  // the paragraph's own line end
};

struct Atom {
    AtomKind kind = AtomKind::kWord;
    AttributeSet attributes = 0;
    bool glued = false;  // a further piece of the word before it
    uint32_t begin = 0;  // its stream bytes in the paragraph buffer
    uint32_t end = 0;
    uint32_t cost = 0;  // document bytes it makes
    int line = 0;
    // Where it comes from: the block's inline, its byte there and the
    // source characters it stands for; kNoSource for what the writer adds
    // (indents, list markers, the paragraph's end).
    uint32_t source = 0;
    uint32_t source_at = 0;
    uint32_t chars = 0;
};

constexpr uint32_t kNoSource = UINT32_MAX;

// How many bytes of text from pos on go into the stream as they stand
// (written_as_is).
size_t plain_run(std::string_view text, size_t pos);

class Composer {
  public:
    Composer(CharacterEncoder& encoder, Stream& out, int max_pages, StreamOut handed)
        : encoder_(encoder), out_(out), max_pages_(max_pages), handed_(std::move(handed)) {}

    void begin(const SourceDocument& head);
    void add(const Block& b);
    bool wants_more() const { return !stopped_; }
    void word_by_word() { word_by_word_ = true; }
    void note(const ShownAsText& s);
    void finish();

  private:
    void hand_over();

    struct Page {
        int bytes = 0;  // document bytes on it, its format line included
        int runs = 1;   // attribute runs begun on it
    };

    // characters
    void note_fidelity(Fidelity f, char32_t c, int line);
    uint32_t append_char(std::string& s, char32_t c, int line);
    static std::string hex_of(char32_t c);

    // layout and running text
    void write_layout();
    void append_tab_stops(const std::vector<int>& columns);
    void write_running_text(const FormatToken& start, std::string_view text);

    // pages
    bool fits(int bytes, int runs) const;
    bool fits_on_empty_page(int bytes, int runs) const;
    bool page_has_text() const { return page_.bytes > 0; }
    void count_bytes(int n);
    std::string quote_from(const Block& b, size_t next) const;
    void report_cut(int line, const Block* b, size_t next);
    bool new_page(int line, const Block* b = nullptr, size_t next = 0);
    void set_attributes(AttributeSet want);

    // blocks
    void write_block(const Block& b);
    void write_line_end(int line);
    void add_atom(AtomKind kind, AttributeSet attributes, uint32_t begin, uint32_t end,
                  uint32_t cost, int line, bool glued, size_t source_at, uint32_t chars);
    void add_token_atom(AtomKind kind, const FormatToken& name, int line);
    template <class Run, class Coded>
    void append_text(std::string& s, std::string_view text, int line, Run run, Coded coded);
    void add_text_atoms(std::string_view text, AttributeSet attributes, int line);
    void build_paragraph(const Block& b);
    uint32_t write_text(std::string_view text, AttributeSet attributes, int line, bool counted,
                        bool& lossy);
    uint32_t write_coded_text(std::string_view text, int line, bool counted, bool& lossy);
    // What the stream and the page were before a paragraph was tried.
    struct Mark {
        size_t bytes;
        AttributeSet attributes;
        Page page;
        bool format_line_due, page_opened, body_started;
        size_t tab_stops_at;
        int written_line;
        size_t written_chars;
    };
    Mark mark() const;
    void go_back(const Mark& m);
    struct Parts {
        bool written = false;
        bool counted = true;  // its characters were counted
        bool lossy = false;   // a character made no byte
        uint32_t cost = 0;    // its document bytes
        int runs = 0;         // attribute changes, from the attributes in force
    };
    // kOpening: onto a page without text, which the paragraph's first part
    // opens.
    template <bool kOpening>
    Parts write_parts(const Block& b);
    void measure(size_t from, size_t to, int& bytes, int& runs) const;
    // How much of its source line is in the document, for saying truly
    // where the page limit cut it.
    void count_written(int line, uint32_t chars) {
        if (chars == 0) return;
        if (line != written_line_) {
            written_line_ = line;
            written_chars_ = 0;
        }
        written_chars_ += chars;
    }
    void count_written(const Atom& a);
    bool rest_fits(size_t i, uint32_t rest) const;
    void write_fitting(size_t from);
    bool break_point(size_t i) const;
    size_t chunk_end(size_t i) const;
    void write_paragraph(const Block& b);

    CharacterEncoder& encoder_;
    Stream& out_;
    SourceLayout layout_;
    int width_ = kDefaultLineWidth;

    Page page_;
    int pages_ = 1;
    int max_pages_;
    StreamOut handed_;
    size_t handed_bytes_ = 0;  // handed on and gone from out_.bytes
    bool format_line_due_ = true;
    bool page_opened_ = true;  // the first page is open from the start
    bool body_started_ = false;
    bool stopped_ = false;
    bool continuing_ = false;      // the last paragraph goes on in the next block
    AttributeSet attributes_ = 0;  // the set the filter has in force
    // Where the tab-stop tokens written since the page's last byte begin.
    size_t tab_stops_at_ = std::string::npos;

    std::string para_;      // stream bytes of the paragraph made into atoms
    std::string composed_;  // a run of text composed where the source's was not
    std::vector<Atom> atoms_;
    bool warn_ = true;             // characters not shown as they are are counted
    bool word_by_word_ = false;    // every word is held against the page
    uint32_t source_ = kNoSource;  // the inline atoms are being made of
    // The source line written last and its characters in the document.
    int written_line_ = 0;
    size_t written_chars_ = 0;
};

}  // namespace frontend::stream
