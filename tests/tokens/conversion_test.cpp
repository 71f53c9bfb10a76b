// A whole conversion of token-rich input through QLXT: every row of the token
// table, unlisted, silent, nested and cut-off tokens, checked in the document.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "inspect/inspect.h"
#include "support/conversion.h"
#include "support/test_support.h"

namespace {

using inspect::RecordKind;
using qt::tok;

// Like tok, but for a list whose length is known only at run time, as with the 22 values of STB.
std::string params(const std::string& name, const std::vector<std::string>& values) {
    std::string t = "\x1b\x1d" + name;
    for (const std::string& v : values) t += v + "\x1f";
    return t + "\x1e";
}

qt::ConversionCall option(const std::string& extra) {
    qt::ConversionCall call;
    call.extra_option = extra;
    return call;
}

// Page 0 matches a record on any page, which is how the running texts are looked up. The first
// match in record order wins. The pointer leads into doc, so doc must outlive it, and callers test
// for nullptr before using it.
const inspect::Record* find(const inspect::Document& doc, RecordKind kind, int page = 0) {
    for (const inspect::Record& r : doc.records) {
        if (r.kind == kind && (page == 0 || r.page == page)) return &r;
    }
    return nullptr;
}

// Rows of the token table, in the order the input uses them.
std::string token_rich_input() {
    // The first 20 values come before the bitmap. In the bitmap the top bit of the first byte is
    // position 0, so 40 in the second byte is 8 + 1 = 9.
    std::vector<std::string> stb = std::vector<std::string>(20, "0");
    stb.push_back("00");
    stb.push_back("40");  // stop at position 9
    std::string in;
    in += tok("DID", {"1"});  // the leading document token
    // page 1
    in += "Ab" + tok("SNL") + "c" + tok("HNL");
    in += tok("CTX") + tok("ECT", {"5"}) + tok("TAB") + tok("STM", {"1", "5"}) + tok("DTB");
    in += tok("BUL") + "u" + tok("EUL") + tok("BDU") + "d" + tok("EDU") + tok("SPS") + "s" +
          tok("EPS") + tok("SBS") + "b" + tok("EBS") + tok("BBT") + "t" + tok("EBT") + "n";
    in += tok("RSP", {"0", "3"}) + tok("RSM", {"0", "0", "1", "70"});
    in += params("NTB", {"FF"}) + tok("TBT", {"1", "FF"}) + params("STB", stb);
    in += "p" + tok("HEX") + tok("AFR", {"3"}) + tok("AFR", {"10", "0", "12"});
    in += tok("EAT") + tok("CDS") + tok("BCM") + tok("HCB") + tok("SCB") + tok("ECG");
    in += tok("OLM") + tok("HSP") + tok("NBR") + tok("PHS") + tok("PPN") + tok("SFL");
    in += tok("HHC") + tok("HHL") + tok("SHC") + tok("SHL") + tok("SPO") + tok("STP");
    in += tok("UCS", {"41", "0D", "81", "C4"});
    in += tok("ZZZ", {"1", tok("YYY", {"2"}), "3"});  // unlisted, with a nested token
    in += tok("DCA", {"7"}) + tok("RUL");             // silent
    in += tok("ELP");
    // page 2, with both running texts
    in += "2nd" + tok("HF1") + "head" + tok("HFX") + tok("HF2") + "foot" + tok("SNL") + tok("HFX") +
          tok("ETP");
    // pages 3 to 5
    in += "3" + tok("SNP") + "4" + tok("HNP") + "end";
    in += "\x1b\x1dSNL";  // cut off by the end of the input
    return in;
}

// The document is checked for form before it is parsed, so a malformed one fails there and not in
// the detailed comparisons below.
TEST(TokenRichConversion, GivesTheTextControlBytesFormatLinesAndRuns) {
    qt::TempDir dir;
    qt::ConversionRun run = qt::convert(dir, token_rich_input());
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(run.descriptors_leaked, 0);
    EXPECT_EQ(run.heap_bytes_leaked, 0);
    ASSERT_EQ(inspect::check_document(run.document), std::vector<std::string>{});
    inspect::Document doc = inspect::parse_document(run.document);

    const inspect::Record* p1 = find(doc, RecordKind::kBodyPage, 1);
    ASSERT_NE(p1, nullptr);
    // SNL shows as a space and HNL as a line end, as "Ab c\n" tells. ZZZ with its nested YYY, and
    // the silent DCA and RUL, leave nothing at the end of this text.
    EXPECT_EQ(inspect::record_plain_text(*p1),
              "Ab c\n\\x81\t\\x84\\x85udsbtnpX\t  \n\n\n \\xAB ###-- A\\xE8-");
    // The opening line was written with the defaults before any setting changed. Margins, pitch
    // and tab stops are all requested before the next text, so they share one further line.
    ASSERT_EQ(p1->format_lines.size(), 2u);
    EXPECT_EQ(p1->format_lines[0].width, 75u);
    EXPECT_EQ(p1->format_lines[0].pitch, '1');
    EXPECT_EQ(p1->format_lines[0].tab_stops, std::vector<size_t>{});
    // RSM asks for margins 1 and 70, a width of 70 - 1 + 1 = 70. RSP's selector 3 gives 'W', and
    // the stop at position 9 less the left margin of 1 shows as 8.
    EXPECT_EQ(p1->format_lines[1].width, 70u);
    EXPECT_EQ(p1->format_lines[1].pitch, 'W');
    EXPECT_EQ(p1->format_lines[1].tab_stops, std::vector<size_t>{8});
    // Attribute runs: the format line and the first text in 0, one letter in
    // each of 1, 2, 3, 6 and 18, then 0 up to the end-of-page marker.
    std::vector<std::pair<int, int>> runs;
    for (const inspect::RunEntry& e : p1->runs) runs.push_back({e.attribute, e.length});
    // The letters u, d, s, b and t each stand between a start and an end token, in that order,
    // which gives the five runs of length 1. A change in the bytes written before or after them
    // shows in the 84 or the 92.
    EXPECT_EQ(runs, (std::vector<std::pair<int, int>>{
                        {0, 84}, {1, 1}, {2, 1}, {3, 1}, {6, 1}, {18, 1}, {0, 92}}));

    const inspect::Record* p2 = find(doc, RecordKind::kBodyPage, 2);
    ASSERT_NE(p2, nullptr);
    // The running texts sent on this page are absent from its body and turn up in records of their
    // own, checked below.
    EXPECT_EQ(inspect::record_plain_text(*p2), "2nd");
    const inspect::Record* p3 = find(doc, RecordKind::kBodyPage, 3);
    ASSERT_NE(p3, nullptr);
    EXPECT_EQ(inspect::record_plain_text(*p3), "3");
    const inspect::Record* p4 = find(doc, RecordKind::kBodyPage, 4);
    ASSERT_NE(p4, nullptr);
    EXPECT_EQ(inspect::record_plain_text(*p4), "4");
    const inspect::Record* p5 = find(doc, RecordKind::kBodyPage, 5);
    ASSERT_NE(p5, nullptr);
    // The space comes from the SNL that the end of the input cut off: it is carried out although
    // its closing RS never came.
    EXPECT_EQ(inspect::record_plain_text(*p5), "end ");
    // The end of the input closes page 5 without opening an empty page after it.
    EXPECT_EQ(find(doc, RecordKind::kBodyPage, 6), nullptr);

    const inspect::Record* rt1 = find(doc, RecordKind::kRunningText1);
    ASSERT_NE(rt1, nullptr);
    EXPECT_EQ(inspect::record_plain_text(*rt1), "head");
    const inspect::Record* rt2 = find(doc, RecordKind::kRunningText2);
    ASSERT_NE(rt2, nullptr);
    EXPECT_EQ(inspect::record_plain_text(*rt2), "foot ");
    // None of these sets margins or tab stops itself. Width 70 and stop 8 carry over from page 1,
    // into the running texts as well as the later pages, and are stated by one format line at the
    // very start.
    for (const inspect::Record* r : {p2, p3, p4, p5, rt1, rt2}) {
        SCOPED_TRACE(inspect::record_kind_name(r->kind));
        ASSERT_EQ(r->format_lines.size(), 1u);
        EXPECT_EQ(r->format_lines[0].offset, 0u);
        EXPECT_EQ(r->format_lines[0].width, 70u);
        EXPECT_EQ(r->format_lines[0].tab_stops, std::vector<size_t>{8});
    }
}

// The expected text is that of the test above with "<ZZZ> " at its end. The nested YYY gets no
// mark of its own, and neither do the silent DCA and RUL.
TEST(TokenRichConversion, InlineMarksShowOnlyTheUnlistedTokens) {
    qt::TempDir dir;
    qt::ConversionRun run = qt::convert(dir, token_rich_input(), option("/PC"));
    ASSERT_EQ(run.status, 0);
    ASSERT_EQ(inspect::check_document(run.document), std::vector<std::string>{});
    inspect::Document doc = inspect::parse_document(run.document);
    const inspect::Record* p1 = find(doc, RecordKind::kBodyPage, 1);
    ASSERT_NE(p1, nullptr);
    EXPECT_EQ(inspect::record_plain_text(*p1),
              "Ab c\n\\x81\t\\x84\\x85udsbtnpX\t  \n\n\n \\xAB ###-- A\\xE8-<ZZZ> ");
}

}  // namespace
