/*
 * Sets up a conversion over a string, so that tests can look at its state between the steps. The
 * constructor puts the input into a temporary file, opens input and output, and prepares the
 * reader and the document, aborting the process if any of this fails. After that run() drives the
 * main loop, and finish() completes the document, lets go of the resources and parses the output
 * file.
 */
#include "token_run.h"

#include <cstdlib>

#include "entry/driver.h"
#include "input/file_access.h"
#include "input/lexer.h"
#include "input/reader.h"
#include "platform/platform.h"
#include "wangpc/block_store.h"
#include "wangpc/document.h"

namespace qt {

namespace {
constexpr size_t kTokenNameBufSize = 256;
}

TokenRun::TokenRun(std::string_view input, uint16_t option_flags)
    : out_path_(dir_.file("out.wpc")) {
    std::string in_path = dir_.file("in.tmp");
    write_file(in_path, input);
    s.options.flags = option_flags;
    // Points into out_path_, so the string must not change while the state is in use.
    s.output_path = out_path_.c_str();
    s.out_fd = open_file(out_path_.c_str(), kOpenCreate);
    s.in_fd = open_file(in_path.c_str(), kOpenRead);
    if (s.out_fd < 0 || s.in_fd < 0) std::abort();
    if (reader_setup(s, s.in_fd, kInputBufferRequest) != 0) std::abort();
    s.token_name_buf = static_cast<uint8_t*>(heap_alloc(kTokenNameBufSize));
    if (s.token_name_buf == nullptr || start_document(s) != 0) std::abort();
    s.text.started = false;
}

TokenRun::~TokenRun() {
    release();
}

void TokenRun::release() {
    // The name buffer doubles as the sign that the resources are still held, so the destructor
    // does nothing after finish().
    if (s.token_name_buf == nullptr) return;
    reader_teardown(s);
    heap_free(s.token_name_buf);
    s.token_name_buf = nullptr;
    release_writer_buffers(s);
    file_close(s.in_fd);
    file_close(s.out_fd);
    s.in_fd = s.out_fd = -1;
}

int16_t TokenRun::run() {
    return convert_bytes(s);
}

inspect::Document TokenRun::finish() {
    // A second call only reads the file again.
    if (!finished_) {
        (void)finish_document(s);
        release();
        finished_ = true;
    }
    Bytes bytes = read_file(out_path_);
    return inspect::parse_document(bytes);
}

std::string plain_text(const inspect::Document& doc, inspect::RecordKind kind, int page) {
    for (const inspect::Record& r : doc.records) {
        if (r.kind != kind) continue;
        // The page number matters for body pages only; running text ignores it.
        if (kind == inspect::RecordKind::kBodyPage && r.page != page) continue;
        return inspect::record_plain_text(r);
    }
    return "";
}

}  // namespace qt
