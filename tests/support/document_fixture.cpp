#include "support/document_fixture.h"

#include "input/file_access.h"
#include "platform/platform.h"
#include "wangpc/block_store.h"
#include "wangpc/document.h"
#include "wangpc/emit.h"

namespace qt {

WriterSession::WriterSession()
    : path_(dir_.file("doc.wpc")), state_(std::make_unique<ConversionState>()) {
    state_->out_fd = open_file(path_.c_str(), kOpenCreate);
    start_status_ = start_document(*state_);
}

WriterSession::~WriterSession() {
    if (finished_) return;
    release_writer_buffers(*state_);
    file_close(state_->out_fd);
}

void WriterSession::text_start_rule() {
    ConversionState& s = *state_;
    if (s.text_started != 0 || s.in_running_text_1 != 0 || s.in_running_text_2 != 0) return;
    s.text_started = 1;
    s.format_line_pending = 1;
}

WriterSession& WriterSession::text(std::string_view bytes) {
    for (char b : bytes) {
        text_start_rule();
        emit_char(*state_, static_cast<uint8_t>(b));
        ++state_->column;
    }
    return *this;
}

WriterSession& WriterSession::character(uint16_t c) {
    text_start_rule();
    emit_char(*state_, c);
    return *this;
}

WriterSession& WriterSession::page_break() {
    ConversionState& s = *state_;
    if (s.text_cursor != 0) {
        emit_char(s, 0x1F);
        s.new_page_pending = 1;
    }
    s.column = 1;
    s.format_line_pending = 1;
    return *this;
}

WriterSession& WriterSession::attribute(uint16_t value) {
    ConversionState& s = *state_;
    if (s.attr_pending != 0) {
        s.attr_value = static_cast<uint16_t>(s.attr_value + value);
    } else {
        s.attr_value = value;
        s.attr_pending = 1;
    }
    return *this;
}

WriterSession& WriterSession::start_running_text(int which) {
    ConversionState& s = *state_;
    int16_t& seen = which == 1 ? s.running_text_1_seen : s.running_text_2_seen;
    if (seen != 0) return *this;
    (which == 1 ? s.in_running_text_1 : s.in_running_text_2) = 1;
    s.format_line_pending = 1;
    seen = 1;
    return *this;
}

WriterSession& WriterSession::end_running_text() {
    state_->in_running_text_1 = 0;
    state_->in_running_text_2 = 0;
    return *this;
}

WriterSession& WriterSession::main_char(uint16_t c) {
    emit_main_char(*state_, c);
    return *this;
}

Bytes WriterSession::finish() {
    finish_status_ = finish_document(*state_);
    release_writer_buffers(*state_);
    file_close(state_->out_fd);
    finished_ = true;
    return read_file(path_);
}

::testing::AssertionResult WellFormed(const Bytes& document) {
    std::vector<std::string> problems = inspect::check_document(document);
    if (problems.empty()) return ::testing::AssertionSuccess();
    auto failure = ::testing::AssertionFailure();
    failure << "check_document found " << problems.size() << " violation(s):";
    for (const std::string& p : problems) failure << "\n  " << p;
    return failure;
}

inspect::Document parse(const Bytes& document) {
    return inspect::parse_document(document);
}

Bytes cat(std::initializer_list<Piece> pieces) {
    Bytes out;
    for (const Piece& p : pieces) out.insert(out.end(), p.bytes.begin(), p.bytes.end());
    return out;
}

Bytes rep(size_t count, uint8_t byte) {
    return Bytes(count, byte);
}

Bytes header_block(std::initializer_list<uint16_t> index_words,
                   std::initializer_list<uint8_t> block_tags) {
    Bytes b(kBlockSize, 0xFF);
    std::fill(b.begin(), b.begin() + kHeaderAreaSize, 0x00);
    size_t offset = kPageIndexOffset;
    for (uint16_t w : index_words) {
        b[offset++] = static_cast<uint8_t>(w & 0xFF);
        b[offset++] = static_cast<uint8_t>(w >> 8);
    }
    b[kBlockMapOffset] = 0x00;
    size_t k = 1;
    for (uint8_t tag : block_tags) b[kBlockMapOffset + k++] = tag;
    if (block_tags.size() > 0) b[kBlockSize - 1] = *(block_tags.end() - 1);
    return b;
}

Bytes block(const Bytes& content, uint16_t link) {
    Bytes b(kBlockSize, 0x00);
    std::copy(content.begin(), content.begin() + std::min<size_t>(content.size(), kBlockTextBytes),
              b.begin());
    b[kBlockTextBytes] = static_cast<uint8_t>(link & 0xFF);
    b[kBlockTextBytes + 1] = static_cast<uint8_t>(link >> 8);
    return b;
}

Bytes default_format_line() {
    return cat({{0x86, 0x31}, rep(72, 0x20), {0x83}});
}

::testing::AssertionResult SameDocument(const Bytes& expected, const Bytes& actual) {
    if (expected == actual) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "expected:\n"
                                         << inspect::hex_dump(expected) << "actual:\n"
                                         << inspect::hex_dump(actual);
}

}  // namespace qt
