/*
 * Turns bytes of choice into token streams and checks that the filter and the page model break a
 * stream into the same body pages. The stream goes two ways: through QLXT into a document that is
 * parsed back into records, and through the scanner into PageFill item by item. The outcomes are
 * then compared by final status, number of pages, and the text and run-list sizes of each pair of
 * pages up to the first that differs. An empty string stands for agreement, and any other result
 * is the failure message.
 */
#include "support/page_fill_check.h"

#include <string>
#include <vector>

#include "format/options.h"
#include "format/page_fill.h"
#include "format/stream_scan.h"
#include "inspect/inspect.h"
#include "qlx26t.h"
#include "support/test_support.h"

namespace qt {

namespace {

// A cursor over bytes it doesn't own, which must outlive it. Past the end next() gives 0, so an
// element begun on the last byte still comes out whole.
class Choices {
  public:
    explicit Choices(std::span<const uint8_t> c) : c_(c) {}
    bool more() const { return at_ < c_.size(); }
    uint8_t next() { return at_ < c_.size() ? c_[at_++] : 0; }
    // The divisor must be above 0; the result runs from 0 to below - 1.
    std::string number(int below) { return std::to_string(next() % below); }

  private:
    std::span<const uint8_t> c_;
    size_t at_ = 0;
};

// Wraps from z to a: n 3 with seed 25 gives "zab".
std::string letters(size_t n, uint8_t seed) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s += static_cast<char>('a' + (seed + i) % 26);
    return s;
}

std::string hex(uint8_t v) {
    const char* digits = "0123456789ABCDEF";
    return {digits[v >> 4], digits[v & 15]};
}

const char* const kAttributes[] = {"BUL", "EUL", "BDU", "EDU", "SPS",
                                   "EPS", "SBS", "EBS", "BBT", "EBT"};
const char* const kPageBreaks[] = {"SNP", "HNP", "ELP", "ETP"};
const char* const kCharacters[] = {"HEX", "PPN", "CTX", "HHL", "HSP", "NBR", "TAB", "DTB"};

// Values 0 to 5 fall to the default and make a word, with op as its first letter: bytes 25 and 14
// give op 5 and a length of 14 % 12 + 1 = 3, so "fgh ".
std::string element(Choices& c) {
    uint8_t op = c.next() % 20;
    switch (op) {
        case 6:
            return tok("HNL");
        case 7:
            return tok("SNL");
        case 8:
            return tok(kAttributes[c.next() % 10]);
        case 9:
            return tok(kPageBreaks[c.next() % 4]);
        case 10:
            if (c.next() % 2 == 0) return tok("AFR", {"0"});
            return tok("AFR", {"10", "0", c.number(100)});
        case 11:
            return tok("STM", {c.number(8), c.number(8)});
        case 12: {
            // The right margin runs from left - 10 to left + 159, so it can lie left of the left
            // margin or be negative: left 0 and a next byte of 0 give "-10".
            int left = c.next() % 40;
            return tok("RSM", {"0", "0", std::to_string(left),
                               std::to_string(left + c.next() % 170 - 10)});
        }
        case 13:
            return tok("RSP", {"0", c.number(8)});
        case 14:
            return tok("NTB", {"0", hex(c.next())});
        case 15: {
            std::string s = tok(c.next() % 2 == 0 ? "HF1" : "HF2");
            for (int n = c.next() % 4; n > 0; --n) s += letters(c.next() % 9 + 1, c.next()) + " ";
            // A BUL here has no EUL before the HFX, so the running text can end with the attribute
            // still on.
            if (c.next() % 2 == 0) s += tok("BUL");
            return s + tok("HFX");
        }
        case 16: {
            // Written out because the number of parameters varies at run time, while tok takes a
            // list fixed at the call. A name starting with A to F could not follow \x1d in one
            // literal, as the escape would swallow the letter.
            std::string s = "\x1b\x1dUCS";
            for (int n = c.next() % 4 + 1; n > 0; --n) s += hex(c.next()) + "\x1f";
            return s + "\x1e";
        }
        case 17:
            return tok(kCharacters[c.next() % 8]);
        case 18:
            return c.next() % 2 == 0 ? std::string("\x01") : tok("ZQX", {"1"});
        case 19:
            return letters((c.next() % 32 + 1) * 128, c.next());
        default:
            return letters(c.next() % 12 + 1, op) + " ";
    }
}

int16_t no_cancel(int16_t) {
    return 0;
}

// The filter's document of stream and its status.
int convert(std::string_view stream, std::string_view extra_option, std::vector<uint8_t>& doc) {
    TempDir dir;
    std::string in = dir.file("in.tmp"), out = dir.file("out.wpc");
    write_file(in, stream);
    // A string_view need not end in a null, and QLXT takes C strings.
    std::string extra(extra_option);
    int status = QLXT(in.c_str(), out.c_str(), "", extra.c_str(), no_cancel);
    // Read before the return, when dir removes both files. With no output file the document is
    // empty.
    doc = exists(out) ? read_file(out) : Bytes();
    return status;
}

}  // namespace

std::string generated_stream(std::span<const uint8_t> choices) {
    if (choices.empty()) return "";
    // From 1 to 512 repeats: a first byte of 12 gives 1 << 2 = 4. A lone first byte leaves the
    // body empty, and so the stream.
    int repeats = 1 << (choices[0] % 10);
    Choices c(choices.subspan(1));
    std::string body;
    while (c.more()) body += element(c);
    // Enough to pass the page limit, and no more.
    constexpr size_t kMostBytes = 700000;
    std::string s;
    // Size is tested before a whole body is added, so the last one may run past the limit: four
    // repeats of 300,000 bytes stop at 900,000.
    for (int i = 0; i < repeats && s.size() < kMostBytes; ++i) s += body;
    return s;
}

// scanned_apart_at must not exceed the stream's size; at 0 the first part is empty and the second
// is the whole stream.
std::string page_fill_difference(std::string_view stream, std::string_view extra_option,
                                 size_t scanned_apart_at) {
    std::vector<uint8_t> doc;
    int status = convert(stream, extra_option, doc);
    if (status != QLXT_OK && status != QLXT_STRAY_BYTE && status != QLXT_PAGE_INDEX_FULL)
        return "the filter gave status " + std::to_string(status);

    std::string extra(extra_option);
    PageFill fill(option_matches(extra.c_str(), kOptionListInline));
    fill.keep_pages();
    std::span<const uint8_t> whole(reinterpret_cast<const uint8_t*>(stream.data()), stream.size());
    std::span<const uint8_t> parts[] = {whole.first(scanned_apart_at),
                                        whole.subspan(scanned_apart_at)};
    // The filter's loop stops after the item that closed the last page it may.
    for (std::span<const uint8_t> bytes : parts) {
        for (const StreamItem& item : scan_stream(bytes)) {
            // This leaves the inner loop alone, but being tested before take it also stops the
            // second part at its first item.
            if (fill.at_page_limit()) break;
            fill.take(item, bytes);
        }
    }
    fill.finish();
    if (fill.at_page_limit() != (status == QLXT_PAGE_INDEX_FULL))
        return "the filter gave status " + std::to_string(status) + ", the model closed " +
               std::to_string(fill.closed_pages()) + " pages";

    std::vector<const inspect::Record*> pages;
    inspect::Document d = inspect::parse_document(doc);
    for (const inspect::Record& r : d.records)
        if (r.kind == inspect::RecordKind::kBodyPage) pages.push_back(&r);
    // The pointers in pages lead into d.records, so d must stay alive and unchanged through the
    // comparison.
    const std::vector<FilledPage>& predicted = fill.pages();
    std::string out;
    if (pages.size() != predicted.size())
        out = "the filter made " + std::to_string(pages.size()) + " body pages, the model " +
              std::to_string(predicted.size()) + "\n";
    // Runs even when the counts differ, so the message can also name the first page that went
    // wrong.
    for (size_t k = 0; k < pages.size() && k < predicted.size(); ++k) {
        int text = static_cast<int>(pages[k]->text.size());
        int runs = static_cast<int>(pages[k]->run_list.size());
        if (text == predicted[k].text_bytes && runs == predicted[k].run_list_bytes) continue;
        out += "page " + std::to_string(k + 1) + ": the filter's has " + std::to_string(text) +
               " bytes of text and a run list of " + std::to_string(runs) + ", the model's " +
               std::to_string(predicted[k].text_bytes) + " and " +
               std::to_string(predicted[k].run_list_bytes) + "\n";
        break;
    }
    return out;
}

}  // namespace qt
