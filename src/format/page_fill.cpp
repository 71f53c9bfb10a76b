#include "format/page_fill.h"

#include "format/char_map.h"
#include "format/tokens.h"

namespace {

constexpr uint16_t kSpace = 0x20;

}  // namespace

void PageFill::take(const StreamItem& item, std::span<const uint8_t> stream) {
    if (item.kind == ItemKind::kText) {
        take_text(stream.subspan(item.begin, item.end - item.begin));
    } else if (item.kind == ItemKind::kToken && item.row != nullptr && !item.leading) {
        token(item, stream);
    } else if (item.kind == ItemKind::kToken && item.row == nullptr && mark_unlisted_) {
        unlisted(item, stream);
    }
}

// The name as it was read: a byte the input ended before reads as 0xFF.
void PageFill::unlisted(const StreamItem& item, std::span<const uint8_t> stream) {
    main_char('<');
    for (size_t i = 2; i < size_t{kTokenHeadLength}; ++i)
        main_char(item.begin + i < item.end ? stream[item.begin + i] : kEndOfDocument);
    main_char('>');
    main_char(kSpace);
}

// Straight into the body, past the running texts and format lines; a byte
// that would end the page or open a format line is left out.
void PageFill::main_char(uint8_t b) {
    if (b == kEndOfPage || b == kFormatLineStart || b == 0x00 || !make_room()) return;
    store(b);
    count_run_char();
}

// The filter looks at the page limit after every byte of text it takes one
// by one, which a byte that closes a page always is.
size_t PageFill::take_text(std::span<const uint8_t> text) {
    for (size_t taken = 0; taken < text.size();) {
        put_text_char(text[taken++]);
        if (at_page_limit()) return taken;
    }
    return text.size();
}

// The finish closes no page: its marker is stored whatever the page rule
// says, and the running texts' records that follow are no body pages.
void PageFill::finish() {
    finishing_ = true;
    running_[0].active = false;
    running_[1].active = false;
    stage_ = 0;
    end_page_marker();
    close_run_list();
}

void PageFill::token(const StreamItem& item, std::span<const uint8_t> stream) {
    const FormatToken& row = *item.row;
    std::span<const uint8_t> bytes = stream.first(item.end);
    size_t params = item.begin + kTokenHeadLength;
    if (row.character != 0) put_token_char(row.character);
    switch (row.effect) {
        case Effect::kSoftLineEnd:
            if (last_char_ != kSpace) emit_char(kSpace);
            column_ = indent_column_;
            break;
        case Effect::kHardLineEnd:
            column_ = 1;
            break;
        case Effect::kAttribute:
            attribute_pending_ = true;
            break;
        case Effect::kMargins: {
            read_token_param(bytes, params, 10);
            read_token_param(bytes, params, 10);
            int16_t left = read_token_param(bytes, params, 10);
            int16_t right = read_token_param(bytes, params, 10);
            left_margin_ = left;
            int width = line_width_of_margins(left, right);
            if (width != line_width_) {
                line_width_ = static_cast<int16_t>(width);
                format_line_pending_ = true;
            }
            break;
        }
        case Effect::kPitch:
        case Effect::kTabStops:
            format_line_pending_ = true;
            break;
        case Effect::kPageBreak:
            // An empty block: nothing of the page stored yet, no page to end.
            if (cursor_ > 0) {
                emit_char(kEndOfPage);
                new_page_pending_ = true;
            }
            column_ = 1;
            format_line_pending_ = true;
            break;
        case Effect::kRunningText1:
        case Effect::kRunningText2: {
            RunningText& r = running_[row.effect == Effect::kRunningText1 ? 0 : 1];
            if (!r.seen) {
                r.active = true;
                r.seen = true;
                format_line_pending_ = true;
            }
            break;
        }
        case Effect::kRunningTextEnd:
            running_[0].active = false;
            running_[1].active = false;
            break;
        case Effect::kTab:
            tab(bytes, params);
            break;
        case Effect::kIndent: {
            int16_t from = read_token_param(bytes, params, 10);
            int16_t to = read_token_param(bytes, params, 10);
            indent_column_ = static_cast<int16_t>(indent_column_ + (to - from));
            break;
        }
        case Effect::kCharCodes:
            char_codes(bytes, params);
            break;
        case Effect::kPlaceholder: {
            PlaceholderText text = placeholder_text(item.code);
            for (int i = 0; i < text.count; ++i) put_text_char(text.character);
            break;
        }
        case Effect::kNone:
            break;
    }
}

// Columns and the target are 16-bit, as the filter keeps them.
void PageFill::tab(std::span<const uint8_t> bytes, size_t at) {
    if (read_token_param(bytes, at, 10) != kTabToColumn) {
        emit_char(kTabMark);
        return;
    }
    read_token_param(bytes, at, 10);
    auto target = static_cast<int16_t>(read_token_param(bytes, at, 10) - left_margin_);
    while (column_ < target) {
        emit_char(kSpace);
        column_ = static_cast<int16_t>(column_ + 1);
    }
}

void PageFill::char_codes(std::span<const uint8_t> bytes, size_t at) {
    for (int16_t v = read_token_param(bytes, at, 16); v >= 0; v = read_token_param(bytes, at, 16)) {
        if (v > kLastHighCode) continue;
        auto c = static_cast<uint16_t>(v);
        if (c >= kFirstHighCode) c = char_map_high[c - kFirstHighCode];
        if (c < kFirstTextByte) continue;
        put_text_char(c);
    }
}

void PageFill::text_start() {
    if (started_ || running_[0].active || running_[1].active) return;
    started_ = true;
    format_line_pending_ = true;
}

void PageFill::put_text_char(uint16_t c) {
    put_token_char(c);
    column_ = static_cast<int16_t>(column_ + 1);
}

void PageFill::put_token_char(uint16_t c) {
    text_start();
    emit_char(c);
}

void PageFill::emit_char(uint16_t c) {
    last_char_ = c;
    if (running_[1].active) return running_char(running_[1], c);
    if (running_[0].active) return running_char(running_[0], c);
    if (format_line_pending_ || new_page_pending_) body_format_line();
    auto b = static_cast<uint8_t>(c & 0xFF);
    if (b == 0x00 || !make_room()) return;
    store(b);
    count_run_char();
}

// A running text keeps no page; what it shares with the body is the format
// line it takes (it asked for it) and an attribute change its first counted
// byte starts a run with.
void PageFill::running_char(RunningText& r, uint16_t c) {
    auto b = static_cast<uint8_t>(c & 0xFF);
    if (b == 0x00 || b == kEndOfPage) return;
    if (format_line_pending_) {
        if (r.bytes + line_width() <= kRunningTextSize) r.bytes += line_width();
        format_line_pending_ = false;
    }
    if (r.bytes >= kRunningTextSize) return;
    ++r.bytes;
    attribute_pending_ = false;
}

// A line that would not fit on the page closes it as full, and the next
// page opens with it.
void PageFill::body_format_line() {
    int width = line_width();
    if (!new_page_pending_ && !body_page_has_room(width)) {
        stage_ = kFullStage;
        new_page_pending_ = true;
        if (may_open_page()) close_page();
        format_line_pending_ = false;
        return;
    }
    int stored = store_line(width);
    // The line's bytes belong to the run open before it.
    bool pending = attribute_pending_;
    attribute_pending_ = false;
    count_run_chars(stored);
    attribute_pending_ = pending;
    format_line_pending_ = false;
}

bool PageFill::body_page_has_room(int n) const {
    if (n <= 0) return runs_end_ <= kBodyRunsCloseAt;
    return page_stores_byte(stage_ * kBlockTextBytes + cursor_ + n - 1, runs_end_);
}

bool PageFill::make_room() {
    for (;;) {
        if (new_page_pending_) {
            if (!may_open_page()) return false;
            close_page();
            return true;
        }
        if (cursor_ >= kBlockTextBytes) {
            if (++stage_ < kFullStage) {
                continue_block();
                continue;
            }
            new_page_pending_ = true;
            continue;
        }
        if (page_stores_byte(stage_ * kBlockTextBytes + cursor_, runs_end_)) return true;
        stage_ = kFullStage;
        new_page_pending_ = true;
    }
}

void PageFill::store(uint8_t b) {
    ++cursor_;
    ++page_bytes_;
    after_marker_ = b == kEndOfPage;
}

int PageFill::store_line(int width) {
    int stored = 0;
    for (; stored < width && make_room(); ++stored) store(kFormatLineStart);
    return stored;
}

void PageFill::continue_block() {
    cursor_ = 0;
    after_marker_ = false;
}

void PageFill::close_page() {
    new_page_pending_ = false;
    end_page_marker();
    close_run_list();
    runs_end_ = sizeof kRunListStart;
    run_count_ = 0;
    attribute_pending_ = false;
    continue_block();
    page_bytes_ = 0;
    ++closed_;
    if (stage_ == kFullStage) {
        stage_ = 0;
        count_run_chars(store_line(line_width()));
        format_line_pending_ = false;
    }
    stage_ = 0;
}

// A record carries exactly one marker: none is added after a page break's.
void PageFill::end_page_marker() {
    if (cursor_ > 0 && after_marker_) return;
    if (cursor_ >= kBlockTextBytes) continue_block();
    store(kEndOfPage);
    count_run_char();
}

void PageFill::close_run_list() {
    if (run_count_ > 0) append_run_byte();
    append_run_byte();
    if (keep_) pages_.push_back({page_bytes_ - 1, runs_end_});
}

void PageFill::append_run_byte() {
    if (runs_end_ < kRunListSize) ++runs_end_;
}

// An attribute change starts a run with the next byte; a run is cut into
// pieces of kRunPiece bytes, each but the first with its attribute again.
void PageFill::count_run_char() {
    if (attribute_pending_) {
        attribute_pending_ = false;
        if (run_count_ > 0) append_run_byte();
        append_run_byte();
        run_count_ = 1;
        return;
    }
    if (run_count_ == kPieceLast) {
        append_run_byte();
        run_count_ = 0;
        return;
    }
    if (run_count_ == 0) append_run_byte();
    ++run_count_;
}

void PageFill::count_run_chars(int n) {
    for (int i = 0; i < n; ++i) count_run_char();
}
