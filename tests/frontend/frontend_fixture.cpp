/*
 * Sends a document model through the stream writer and the filter in a temporary directory, then
 * checks and parses the converted bytes and sorts the records' text into body pages, header and
 * footer. The two helpers below read the RoundTrip that round_trip fills.
 */
#include "frontend_fixture.h"

#include "inspect/inspect.h"
#include "support/conversion.h"
#include "view/document_view.h"

namespace ft {

RoundTrip round_trip(const frontend::SourceDocument& d) {
    RoundTrip r;
    r.stream = frontend::write_stream(d);
    qt::TempDir dir;
    qt::ConversionRun run = qt::convert(dir, r.stream.bytes);
    // Checking and parsing go on whatever the status is, so a caller must test it.
    r.status = run.status;
    r.violations = inspect::check_document(run.document);
    r.document = inspect::parse_document(run.document);
    for (const inspect::Record& rec : r.document.records) {
        std::string text = qlxconv::record_text(rec);
        switch (rec.kind) {
            case inspect::RecordKind::kBodyPage:
                r.pages.push_back(text);
                break;
            case inspect::RecordKind::kRunningText1:
                r.header = text;
                break;
            case inspect::RecordKind::kRunningText2:
                r.footer = text;
                break;
        }
    }
    return r;
}

int page_end_inside_word(const RoundTrip& r) {
    return page_end_inside_word(r.pages);
}

std::string body_text(const RoundTrip& r) {
    std::string s;
    for (const std::string& p : r.pages) s += p;
    return s;
}

}  // namespace ft
