/*
 * Lets a test write a document step by step and compare the bytes with ones built by hand. A
 * WriterSession opens a file in its own temporary directory, starts the document on its own
 * conversion state, and passes each call on to the text rule or a token effect. finish completes
 * the document and returns its bytes, which the checking functions take; the remaining helpers
 * assemble the expected blocks.
 */
#include "support/document_fixture.h"

#include "input/file_access.h"
#include "platform/platform.h"
#include "tokens/text_char.h"
#include "tokens/text_tokens.h"
#include "wangpc/block_store.h"
#include "wangpc/document.h"
#include "wangpc/emit.h"

namespace qt {

// path_ is made from dir_, so dir_ has to stay declared before it.
WriterSession::WriterSession()
    : path_(dir_.file("doc.wpc")), state_(std::make_unique<ConversionState>()) {
    state_->out_fd = open_file(path_.c_str(), kOpenCreate);
    start_status_ = start_document(*state_);
}

WriterSession::~WriterSession() {
    // finish has already released the buffers and closed the file; doing so again would close a
    // descriptor that may by then belong to something else.
    if (finished_) return;
    release_writer_buffers(*state_);
    file_close(state_->out_fd);
}

WriterSession& WriterSession::text(std::string_view bytes) {
    // The cast keeps bytes from 0x80 up positive where char is signed.
    for (char b : bytes) put_text_char(*state_, static_cast<uint8_t>(b));
    return *this;
}

WriterSession& WriterSession::character(uint16_t c) {
    put_token_char(*state_, c);
    return *this;
}

WriterSession& WriterSession::page_break() {
    page_break_effect(*state_);
    return *this;
}

WriterSession& WriterSession::attribute(uint16_t value) {
    TextRoom room;
    attribute_effect(*state_, value, room);
    return *this;
}

WriterSession& WriterSession::start_running_text(int which) {
    // `which` counts from 1, so only 1 and 2 are valid and they pick running[0] and running[1].
    running_text_start_effect(*state_, state_->running[which - 1]);
    return *this;
}

WriterSession& WriterSession::end_running_text() {
    running_text_end_effect(*state_);
    return *this;
}

WriterSession& WriterSession::main_char(uint16_t c) {
    emit_main_char(*state_, c);
    return *this;
}

Bytes WriterSession::finish() {
    // The document is finished while the buffers and the descriptor still exist, and the file is
    // read back only after it is closed. Call this once per session.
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
        // Low byte first: 0x0102 is stored as 02 01.
        b[offset++] = static_cast<uint8_t>(w & 0xFF);
        b[offset++] = static_cast<uint8_t>(w >> 8);
    }
    b[kBlockMapOffset] = 0x00;
    size_t k = 1;
    for (uint8_t tag : block_tags) b[kBlockMapOffset + k++] = tag;
    // With no tags there is no last element to read, and the final byte keeps its 0xFF.
    if (block_tags.size() > 0) b[kBlockSize - 1] = *(block_tags.end() - 1);
    return b;
}

// Content beyond kBlockTextBytes is cut off, so it cannot run into the link, which is stored low
// byte first: 0x0002 becomes 02 00.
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
