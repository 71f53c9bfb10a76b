#include "stream_writer.h"

#include "stream/composer.h"

namespace frontend {

void Warnings::add(WarningKind kind, int line, std::string_view example, size_t count,
                   size_t column) {
    for (Warning& w : list_) {
        if (w.kind != kind) continue;
        w.count += count;
        return;
    }
    list_.push_back({kind, count, line, std::string(example), column});
}

size_t Warnings::count(WarningKind kind) const {
    for (const Warning& w : list_) {
        if (w.kind == kind) return w.count;
    }
    return 0;
}

std::string describe(const Warning& w) {
    std::string n = std::to_string(w.count);
    auto plural = [&](const char* one, const char* many) { return w.count == 1 ? one : many; };
    std::string where = w.first_line > 0 ? "line " + std::to_string(w.first_line) : "";
    std::string first;
    if (!where.empty() && !w.first_example.empty())
        first = " (first at " + where + ": '" + w.first_example + "')";
    else if (!where.empty())
        first = " (first at " + where + ")";
    else if (!w.first_example.empty())
        first = " (first: '" + w.first_example + "')";
    switch (w.kind) {
        case WarningKind::kStandIn:
            return n + plural(" character", " characters") +
                   " written as a code page 437 code the document shows by a stand-in" + first;
        case WarningKind::kTransliterated:
            return n + plural(" character", " characters") +
                   " without a code page 437 form spelled with others" + first;
        case WarningKind::kReplaced:
            return n + plural(" character", " characters") + " with no form replaced by '?'" +
                   first;
        case WarningKind::kDropped:
            return n + plural(" control character", " control characters") + " dropped" + first;
        case WarningKind::kRunningTextCut:
            return "the " + w.first_example + " was cut at a word: a running text holds " +
                   std::to_string(kRunningTextSize) + " bytes with its format line" +
                   (w.count > 1 ? " (so was the other one)" : "");
        case WarningKind::kPageLimit: {
            std::string what = "the text from " + where + " on";
            if (where.empty())
                what = w.first_example.empty() ? "the text after page " + std::to_string(kMaxPages)
                                               : "the text from '" + w.first_example + "' on";
            else if (w.first_column > 0)
                what = "the text after the first " + std::to_string(w.first_column) +
                       (w.first_column == 1 ? " character" : " characters") + " of " + where;
            return what + " was left out: a document lists at most " + std::to_string(kMaxPages) +
                   " pages";
        }
        case WarningKind::kShownAsText:
            return n + plural(" element shown by its", " elements shown by their") + " text only" +
                   first;
    }
    return n;
}

struct StreamWriter::Impl {
    Impl(CharacterEncoder& encoder, int max_pages, StreamOut out)
        : writer(encoder, stream, max_pages, std::move(out)) {}
    Stream stream;
    stream::Composer writer;
};

StreamWriter::StreamWriter(CharacterEncoder& encoder, int max_pages, StreamOut out)
    : impl_(std::make_unique<Impl>(encoder, max_pages, std::move(out))) {}
StreamWriter::~StreamWriter() = default;

void StreamWriter::begin(SourceDocument& head) {
    impl_->writer.begin(head);
}

void StreamWriter::add(Block&& b) {
    impl_->writer.add(b);
}

void StreamWriter::note(ShownAsText&& s) {
    impl_->writer.note(s);
}

bool StreamWriter::wants_more() const {
    return impl_->writer.wants_more();
}

void StreamWriter::word_by_word() {
    impl_->writer.word_by_word();
}

Stream StreamWriter::finish() {
    impl_->writer.finish();
    return std::move(impl_->stream);
}

Stream write_stream(const SourceDocument& d, CharacterEncoder& encoder) {
    StreamWriter w(encoder);
    send_document(d, w);
    return w.finish();
}

Stream write_stream(const SourceDocument& d) {
    CharacterEncoder encoder;
    return write_stream(d, encoder);
}

}  // namespace frontend
