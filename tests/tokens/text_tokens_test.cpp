// Text tokens through the real reader and writer: what each handler family
// puts into the document and how it moves the column.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "state/status.h"
#include "token_run.h"

namespace {

using inspect::RecordKind;
using qt::tok;
using qt::TokenRun;

// What a conversion leaves behind: the two columns as they stood at the end of the input, and the
// text and page count of the finished document.
struct Outcome {
    std::string body;  // page 1 without format lines
    int16_t column = 0;
    int16_t indent_column = 0;
    size_t pages = 0;
};

// Runs one input from start to finish. The columns are copied before finish() changes the state,
// and the file is checked only after finish() has completed and closed it.
Outcome convert_body(const std::string& input) {
    TokenRun r(input);
    EXPECT_EQ(r.run(), 0);
    Outcome out{"", r.s.text.column, r.s.text.indent_column, 0};
    inspect::Document doc = r.finish();
    EXPECT_EQ(inspect::check_document(r.document_bytes()), std::vector<std::string>{});
    out.body = qt::plain_text(doc, RecordKind::kBodyPage);
    // Adds 1 for each body page, as the comparison counts as 0 or 1.
    for (const inspect::Record& rec : doc.records) out.pages += rec.kind == RecordKind::kBodyPage;
    return out;
}

// `body` is in printable form: a byte such as 0x84 appears as the four characters \x84, the line
// mark as a newline and a tab as a tab.
struct TextCase {
    const char* what;
    std::string input;
    std::string body;
    int16_t column;
};

// Reports all cases even when one differs, since the checks do not stop the loop; the trace names
// the case that failed.
void check_text_cases(const std::vector<TextCase>& cases) {
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.what);
        Outcome out = convert_body(c.input);
        EXPECT_EQ(out.body, c.body);
        EXPECT_EQ(out.column, c.column);
    }
}

// A soft end emits a space unless the last character emitted was one, then sets the column to the
// indent. With STM 1,5 the indent goes from 1 to 1 + 5 - 1 = 5, so the column ends at 5. HHL first
// emits its hyphen, which is not a space, so a space follows.
TEST(LineEnds, SoftEndsAddOneSpaceAndReturnToTheIndent) {
    check_text_cases({
        {"soft end after a letter", "ab" + tok("SNL"), "ab ", 1},
        {"soft end after a space", "ab " + tok("SNL"), "ab ", 1},
        {"soft end before any character", tok("SNL"), " ", 1},
        {"two soft ends in a row", "ab" + tok("SNL") + tok("SNL"), "ab ", 1},
        {"soft end of the other kind", "ab" + tok("SHL"), "ab ", 1},
        {"hyphenating soft end: the hyphen is not a space", "ab" + tok("HHL"), "ab- ", 1},
        {"soft end after a token's space", "ab" + tok("HSP") + tok("SNL"), "ab ", 1},
        {"soft end returns to the indent", tok("STM", {"1", "5"}) + "ab" + tok("SNL"), "\\x84ab ",
         5},
        {"soft end with parameters", "ab" + tok("SNL", {"3", "4"}) + "c", "ab c", 2},
    });
}

// The line mark is not a space, so a soft end after it still adds one. HCB, SCB and ECG emit the
// same mark as HNL but leave the column at 3, where the two letters had put it.
TEST(LineEnds, HardEndsEmitTheLineMarkButOnlyOneTokenMovesTheColumn) {
    check_text_cases({
        {"hard end", "ab" + tok("HNL"), "ab\n", 1},
        {"soft end after a hard end adds a space", "ab" + tok("HNL") + tok("SNL"), "ab\n ", 1},
        {"HCB keeps the column", "ab" + tok("HCB"), "ab\n", 3},
        {"SCB keeps the column", "ab" + tok("SCB"), "ab\n", 3},
        {"ECG keeps the column", "ab" + tok("ECG"), "ab\n", 3},
    });
}

// A character that comes from a token's table row reaches the text without being counted: "ab-c"
// ends at column 4, for a, b and c. The same space given as a plain byte does count, hence 3
// against 4 in the first two cases.
TEST(RowCharacters, AreEmittedWithoutMovingTheColumn) {
    check_text_cases({
        {"space token", "ab" + tok("HSP"), "ab ", 3},
        {"space byte, for comparison", "ab ", "ab ", 4},
        {"other space token", "ab" + tok("PHS"), "ab ", 3},
        {"hyphen token", "ab" + tok("HHC") + "c", "ab-c", 4},
        {"non-breaking mark", "a" + tok("NBR"), "a\\xAB", 2},
        {"0x81 mark", "a" + tok("CTX", {"7"}), "a\\x81", 2},
        {"0x85 mark", "a" + tok("DTB"), "a\\x85", 2},
        {"ignored token without character", "a" + tok("ECT", {"1", "2"}) + "b", "ab", 3},
    });
}

// HNL emits a character from its table row and so marks the text as started. SNL emits a space
// too, but as part of ending the line, and leaves the mark unset.
TEST(RowCharacters, TheFirstOneInTheBodyStartsTheText) {
    TokenRun with_char(tok("HNL"));
    with_char.run();
    EXPECT_TRUE(with_char.s.text.started);

    TokenRun without_char(tok("SNL"));
    without_char.run();
    EXPECT_FALSE(without_char.s.text.started);
}

// `value` and `pending` are what the writer holds once the input has ended, before the document is
// finished.
struct AttributeCase {
    std::string input;
    uint16_t value;
    int16_t pending;
};

// While no character has followed, a further token adds to the waiting value: BUL and BDU give 1 +
// 2 = 3, and SPS, SBS and BBT give 3 + 6 + 18 = 27. An end token adds 0, so BUL then EUL stays at
// 1. Once a letter has taken up the change, the next token starts afresh, and BUL, a, EUL gives 0.
TEST(Attributes, ValuesOfEachTokenAddUpWhileAChangeIsPending) {
    const AttributeCase cases[] = {
        {"x" + tok("BUL"), 1, 1},        {"x" + tok("BDU"), 2, 1},
        {"x" + tok("SPS"), 3, 1},        {"x" + tok("SBS"), 6, 1},
        {"x" + tok("BBT"), 18, 1},       {"x" + tok("EUL"), 0, 1},
        {"x" + tok("EDU"), 0, 1},        {"x" + tok("EPS"), 0, 1},
        {"x" + tok("EBS"), 0, 1},        {"x" + tok("EBT"), 0, 1},
        {tok("BUL") + tok("BDU"), 3, 1}, {tok("SPS") + tok("SBS") + tok("BBT"), 27, 1},
        {tok("BUL") + tok("EUL"), 1, 1}, {tok("BUL") + "a" + tok("EUL"), 0, 1},
        {tok("BDU") + "a", 2, 0},
    };
    for (const AttributeCase& c : cases) {
        SCOPED_TRACE(c.input);
        TokenRun r(c.input);
        EXPECT_EQ(r.run(), 0);
        EXPECT_EQ(r.s.writer.attr_value, c.value);
        EXPECT_EQ(r.s.writer.attr_pending, c.pending);
    }
}

// Two attribute tokens before the same letter make one run with value 3, not two runs; the tokens
// themselves add no bytes to the record.
TEST(Attributes, StartRunsAtTheNextCharacter) {
    TokenRun r("a" + tok("BUL") + tok("BDU") + "bc" + tok("EDU") + "d");
    ASSERT_EQ(r.run(), 0);
    inspect::Document doc = r.finish();
    ASSERT_EQ(inspect::check_document(r.document_bytes()), std::vector<std::string>{});
    ASSERT_FALSE(doc.records.empty());
    const inspect::Record& page = doc.records[0];
    // The size is asserted because the lines below index three runs.
    ASSERT_EQ(page.runs.size(), 3u);
    // Format line (75 bytes) and "a"; then "bc"; then "d" and the end-of-page marker.
    EXPECT_EQ(page.runs[0].attribute, 0);
    // 75 bytes of format line and one letter.
    EXPECT_EQ(page.runs[0].length, 76);
    EXPECT_EQ(page.runs[1].attribute, 3);
    EXPECT_EQ(page.runs[1].length, 2);
    EXPECT_EQ(page.runs[2].attribute, 0);
    EXPECT_EQ(page.runs[2].length, 2);
}

// With 10 as its first parameter AFR fills with spaces up to the column given by the third
// parameter less the left margin; otherwise it is a plain tab. Margin 1 and 9 give column 8, seven
// spaces from column 1. Margin 10 and 20 give column 10, nine spaces. When that column is already
// reached or passed, or no target is given, nothing is added.
TEST(Tabs, TabMarksAndSpaceFillingToAColumn) {
    // The third parameter sets the left margin, here 10.
    const std::string margin_10 = tok("RSM", {"0", "0", "10", "69"});
    check_text_cases({
        {"tab token", "ab" + tok("TAB"), "ab\t", 3},
        {"tab with another first parameter", "ab" + tok("AFR", {"3", "0", "9"}), "ab\t", 3},
        {"tab without parameters", "ab" + tok("AFR"), "ab\t", 3},
        {"fill from column 1 to 9 with margin 1", tok("AFR", {"10", "0", "9"}), "       ", 8},
        {"fill when the column is already there", "abcdefg" + tok("AFR", {"10", "0", "9"}),
         "abcdefg", 8},
        {"fill when the column is beyond", "abcdefghij" + tok("AFR", {"10", "0", "9"}),
         "abcdefghij", 11},
        {"fill counts from the left margin", margin_10 + tok("AFR", {"10", "5", "20"}), "         ",
         10},
        {"fill without a target", "a" + tok("AFR", {"10"}), "a", 2},
        {"fill then text", "ab" + tok("AFR", {"10", "0", "6"}) + "c", "ab  c", 6},
    });
}

// The target is column 4 - 1 = 3, so two spaces go out before the x.
TEST(Tabs, SpaceFillingDoesNotStartTheText) {
    // The spaces ride on the document's first format line; the first text
    // character then asks for another one.
    TokenRun r(tok("AFR", {"10", "0", "4"}) + "x");
    ASSERT_EQ(r.run(), 0);
    EXPECT_TRUE(r.s.text.started);
    inspect::Document doc = r.finish();
    ASSERT_FALSE(doc.records.empty());
    // One line was asked for when the document was started, the other by the x, which still found
    // the text not started.
    EXPECT_EQ(doc.records[0].format_lines.size(), 2u);
    EXPECT_EQ(inspect::record_plain_text(doc.records[0]), "  x");
}

// `indent_column` may become negative; it is compared as it stands.
struct IndentCase {
    std::string input;
    int16_t indent_column;
    int16_t column;
};

// The new indent is the old one plus the second parameter less the first, starting from 1: 1 + 9 -
// 5 = 5, and a further 2,6 makes 9. Nothing holds it at 1 or above, so 9,5 gives -3. A missing
// parameter reads as -1. The column itself stays put until a line end returns to the indent.
TEST(Indents, MoveTheIndentColumnByTheDifferenceOfTheirParameters) {
    const IndentCase cases[] = {
        {tok("STM", {"5", "9"}), 5, 1},
        {tok("STM", {"9", "5"}), -3, 1},
        {tok("STM", {"5", "9"}) + tok("STM", {"2", "6"}), 9, 1},
        {"abc" + tok("STM", {"5", "9"}), 5, 4},
        {tok("STM"), 1, 1},          // -1 - -1
        {tok("STM", {"5"}), -5, 1},  // -1 - 5
    };
    for (const IndentCase& c : cases) {
        SCOPED_TRACE(c.input);
        TokenRun r(c.input);
        EXPECT_EQ(r.run(), 0);
        EXPECT_EQ(r.s.text.indent_column, c.indent_column);
        EXPECT_EQ(r.s.text.column, c.column);
    }
}

// The column of 3 after "de" shows that the break took it back to 1; without that it would have
// gone on from 4.
TEST(PageBreaks, EveryPageBreakTokenEndsANonEmptyPage) {
    for (const char* name : {"SNP", "HNP", "ELP", "ETP"}) {
        SCOPED_TRACE(name);
        TokenRun r("abc" + tok(name) + "de");
        ASSERT_EQ(r.run(), 0);
        EXPECT_EQ(r.s.text.column, 3);
        inspect::Document doc = r.finish();
        EXPECT_EQ(inspect::check_document(r.document_bytes()), std::vector<std::string>{});
        EXPECT_EQ(qt::plain_text(doc, RecordKind::kBodyPage, 1), "abc");
        EXPECT_EQ(qt::plain_text(doc, RecordKind::kBodyPage, 2), "de");
    }
}

// Two breaks are given so that the second, too, meets an empty block. Neither may move the cursor
// or ask for a new page, with or without running text before them.
TEST(PageBreaks, AnEmptyBodyBlockGetsNoMarkerButStillAFormatLine) {
    // The running text takes the document's first format line, so the break's
    // own request is what is left.
    for (std::string before : {std::string(), tok("HF1") + "a" + tok("HFX")}) {
        SCOPED_TRACE(before);
        TokenRun r(before + tok("SNP") + tok("SNP"));
        ASSERT_EQ(r.run(), 0);
        EXPECT_FALSE(r.s.writer.new_page_pending);
        EXPECT_EQ(r.s.writer.format_line_pending, 1);
        EXPECT_EQ(r.s.text.column, 1);
        EXPECT_EQ(r.s.writer.text_cursor, 0);
    }
}

// The break writes the end-of-page marker 0x1F at once but only notes that a new page is wanted.
// The page is opened by what comes next, so a break at the end of the input leaves no empty page.
TEST(PageBreaks, ANonEmptyBodyBlockGetsTheMarkerAndANewPage) {
    TokenRun r("abc" + tok("HNP"));
    ASSERT_EQ(r.run(), 0);
    EXPECT_TRUE(r.s.writer.new_page_pending);
    EXPECT_EQ(r.s.writer.format_line_pending, 1);
    EXPECT_EQ(r.s.text.column, 1);
    EXPECT_EQ(r.s.writer.last_emitted_char, 0x1F);
}

// The break finds an empty body block, so "ab" is still on the first page and only one page is
// counted.
TEST(PageBreaks, ABreakBeforeAnyTextMakesNoPage) {
    Outcome out = convert_body(tok("SNP") + "ab");
    EXPECT_EQ(out.pages, 1u);
    EXPECT_EQ(out.body, "ab");
}

// Here the body already has text, unlike the breaks at the start of a document. The second break
// therefore closes a page of its own, and the d lands on page 3.
TEST(PageBreaks, TwoBreaksInARowLeaveAPageOfOnlyAFormatLine) {
    TokenRun r("abc" + tok("SNP") + tok("SNP") + "d");
    ASSERT_EQ(r.run(), 0);
    inspect::Document doc = r.finish();
    EXPECT_EQ(inspect::check_document(r.document_bytes()), std::vector<std::string>{});
    EXPECT_EQ(qt::plain_text(doc, RecordKind::kBodyPage, 1), "abc");
    EXPECT_EQ(qt::plain_text(doc, RecordKind::kBodyPage, 2), "");
    EXPECT_EQ(qt::plain_text(doc, RecordKind::kBodyPage, 3), "d");
}

// Codes from 0x20 to 0x7F stay as they are, and those from 0x80 go through the map: 81 gives 0xE8
// and C4 a hyphen. 0D is dropped without moving the column, so the first case ends at 1 + 3 = 4.
// 141 is dropped as a whole, not cut down to 41. FFFF reads as a negative 16-bit value and ends
// the list, so the 42 behind it is lost.
TEST(CharCodes, HexCodesBecomeCharactersThroughTheMap) {
    check_text_cases({
        {"the example: one dropped, two mapped", tok("UCS", {"41", "0D", "81", "C4"}), "A\\xE8-",
         4},
        {"ends of the map and box drawing", tok("UCS", {"80", "B3", "CD", "E0", "FF"}), "\\x99|=aX",
         6},
        {"lower-case hex", tok("UCS", {"9b", "f3"}), "\\x7F<", 3},
        {"controls below 32 are dropped", "a" + tok("UCS", {"1F", "00", "20"}), "a ", 3},
        {"a code above 255 is dropped", tok("UCS", {"141", "42"}), "B", 2},
        {"a negative value ends the codes", tok("UCS", {"41", "FFFF", "42"}), "A", 2},
        {"no parameters", "a" + tok("UCS"), "a", 2},
    });
}

// The row of UCS has no character of its own; the mapped characters mark the text as started.
TEST(CharCodes, StartTheText) {
    TokenRun r(tok("UCS", {"41"}));
    ASSERT_EQ(r.run(), 0);
    EXPECT_TRUE(r.s.text.started);
}

// Parameters are passed over before the characters go out. The end of the nested ZZZ does not end
// PPN, so none of its bytes show up in the text. Placeholder characters do count: "ab###" ends at
// 1 + 5 = 6.
TEST(Placeholders, EmitTheirCharactersAfterSkippingTheToken) {
    check_text_cases({
        {"X placeholder", "a" + tok("HEX"), "aX", 3},
        {"X placeholder with parameters", tok("HEX", {"5", "6"}) + "b", "Xb", 3},
        {"hash placeholder", "ab" + tok("PPN"), "ab###", 6},
        {"hash placeholder with a nested token", tok("PPN", {"1" + tok("ZZZ", {"2"})}) + "c",
         "###c", 5},
    });
}

// Like a letter, and unlike a soft line end, a placeholder marks the text as started.
TEST(Placeholders, StartTheText) {
    for (const char* name : {"HEX", "PPN"}) {
        SCOPED_TRACE(name);
        TokenRun r(tok(name));
        ASSERT_EQ(r.run(), 0);
        EXPECT_TRUE(r.s.text.started);
    }
}

// Each start token redirects the characters that follow until HFX, including the line mark that
// HNL emits, and "body" then lands in the body page untouched by either.
TEST(RunningText, TextBetweenStartAndEndGoesToItsOwnRecord) {
    TokenRun r(tok("HF1") + "head" + tok("HFX") + tok("HF2") + "foot" + tok("HNL") + "x" +
               tok("HFX") + "body");
    ASSERT_EQ(r.run(), 0);
    inspect::Document doc = r.finish();
    EXPECT_EQ(inspect::check_document(r.document_bytes()), std::vector<std::string>{});
    EXPECT_EQ(qt::plain_text(doc, RecordKind::kRunningText1), "head");
    EXPECT_EQ(qt::plain_text(doc, RecordKind::kRunningText2), "foot\nx");
    EXPECT_EQ(qt::plain_text(doc, RecordKind::kBodyPage), "body");
}

// The first run stops right after HFX to look at the state in between; the second adds a letter.
// As the text has not started by then, that letter asks for a format line of its own, and both
// records open with one at offset 0.
TEST(RunningText, TheFirstBodyCharacterAfterRunningTextGetsAFormatLine) {
    TokenRun r(tok("HF1") + "head" + tok("HFX"));
    ASSERT_EQ(r.run(), 0);
    EXPECT_FALSE(r.s.text.started);
    EXPECT_EQ(r.s.writer.format_line_pending, 0);  // the running text's format line took it
    TokenRun whole(tok("HF1") + "head" + tok("HFX") + "b");
    ASSERT_EQ(whole.run(), 0);
    EXPECT_TRUE(whole.s.text.started);
    inspect::Document doc = whole.finish();
    for (RecordKind kind : {RecordKind::kBodyPage, RecordKind::kRunningText1}) {
        SCOPED_TRACE(inspect::record_kind_name(kind));
        const inspect::Record* rec = nullptr;
        for (const inspect::Record& candidate : doc.records) {
            // Keeps the first record of the kind and passes over later ones.
            if (candidate.kind == kind && rec == nullptr) rec = &candidate;
        }
        ASSERT_NE(rec, nullptr);
        ASSERT_EQ(rec->format_lines.size(), 1u);
        EXPECT_EQ(rec->format_lines[0].offset, 0u);
    }
}

// `seen` stays set after HFX, so the second HF1 no longer switches the mode on and its text falls
// through to the body.
TEST(RunningText, EachKindIsTakenOncePerConversion) {
    TokenRun r(tok("HF1") + "a" + tok("HFX") + tok("HF1") + "b" + tok("HFX"));
    ASSERT_EQ(r.run(), 0);
    EXPECT_FALSE(r.s.running[0].active);
    EXPECT_TRUE(r.s.running[0].seen);
    inspect::Document doc = r.finish();
    EXPECT_EQ(qt::plain_text(doc, RecordKind::kRunningText1), "a");
    EXPECT_EQ(qt::plain_text(doc, RecordKind::kBodyPage), "b");
}

// Expected flags for running text 1 and 2. Running text 1 is at index 0 of the state's array,
// running text 2 at index 1.
struct ModeCase {
    std::string input;
    int16_t in_1, in_2, seen_1, seen_2;
};

// HFX clears both modes at once but leaves both `seen` flags, which is why HF1 after HF1 and HFX
// stays off. HFX without a start changes nothing.
TEST(RunningText, ModeFlags) {
    const ModeCase cases[] = {
        {tok("HF1"), 1, 0, 1, 0},
        {tok("HF2"), 0, 1, 0, 1},
        {tok("HF2") + tok("HF1"), 1, 1, 1, 1},
        {tok("HF2") + tok("HF1") + tok("HFX"), 0, 0, 1, 1},
        {tok("HF1") + tok("HFX") + tok("HF1"), 0, 0, 1, 0},
        {tok("HFX"), 0, 0, 0, 0},
    };
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(c.input);
        TokenRun r(c.input);
        ASSERT_EQ(r.run(), 0);
        EXPECT_EQ(r.s.running[0].active, c.in_1);
        EXPECT_EQ(r.s.running[1].active, c.in_2);
        EXPECT_EQ(r.s.running[0].seen, c.seen_1);
        EXPECT_EQ(r.s.running[1].seen, c.seen_2);
    }
}

// Running text 2 wins whichever order the two starts come in here: HF1 is the later one and still
// gets nothing. One HFX ends both, so the y is body text.
TEST(RunningText, WithBothModesSetTheTextGoesToRunningText2) {
    TokenRun r(tok("HF2") + tok("HF1") + "x" + tok("HFX") + "y");
    ASSERT_EQ(r.run(), 0);
    inspect::Document doc = r.finish();
    EXPECT_EQ(qt::plain_text(doc, RecordKind::kRunningText2), "x");
    EXPECT_EQ(qt::plain_text(doc, RecordKind::kRunningText1), "");
    EXPECT_EQ(qt::plain_text(doc, RecordKind::kBodyPage), "y");
}

// The X is lost together with its ESC, and the ESC that ends the input has no byte after it to
// take. Only a, b and c count, so the column is 1 + 3 = 4.
TEST(Dispatch, AnEscapeWithoutGsIsDroppedWithTheByteAfterIt) {
    TokenRun r("a\x1bXbc\x1b");
    ASSERT_EQ(r.run(), 0);
    EXPECT_EQ(r.s.pending_status, kStrayByte);
    EXPECT_EQ(r.s.text.column, 4);
    inspect::Document doc = r.finish();
    EXPECT_EQ(qt::plain_text(doc, RecordKind::kBodyPage), "abc");
}

TEST(Dispatch, AnEscapeBeforeABrokenTokenLetsItsRestReadAsText) {
    // The literal is split because \x1eb would be read as one escape. The first ESC takes the RS
    // after it, so the name is never seen as a token and its letters are plain text.
    TokenRun r(
        "\x1b\x1eSNL1\x1f\x1e"
        "b");
    ASSERT_EQ(r.run(), 0);
    EXPECT_EQ(r.s.pending_status, kStrayByte);  // the ESC, then US and RS
    inspect::Document doc = r.finish();
    EXPECT_EQ(qt::plain_text(doc, RecordKind::kBodyPage), "SNL1b");
}

// A handler runs as soon as the three letters of its name are there, so a cut-off SNL still ends
// the line and emits its space, while S and SN emit nothing. None of these inputs counts as a
// stray byte, so the status stays kOk.
TEST(Dispatch, ATokenCutOffByTheEndOfTheInputIsConsumed) {
    struct Case {
        std::string input, body;
    } cases[] = {
        {"a\x1b\x1d", "a"},       {"a\x1b\x1dS", "a"},
        {"a\x1b\x1dSN", "a"},     {"a\x1b\x1dSNL", "a "},  // a soft line end all the same
        {"a\x1b\x1dSNL12", "a "}, {"a\x1b\x1dUCS41\x1f", "aA"},
        {"a\x1b\x1dUCS41", "aA"},  // the last value ends with the input
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        TokenRun r(c.input);
        EXPECT_EQ(r.run(), 0);
        EXPECT_EQ(r.s.pending_status, kOk);
        inspect::Document doc = r.finish();
        EXPECT_EQ(qt::plain_text(doc, RecordKind::kBodyPage), c.body);
        EXPECT_EQ(inspect::check_document(r.document_bytes()), std::vector<std::string>{});
    }
}

// The second parameter holds a whole token of its own. It is consumed along with the outer one, so
// the b after it is the next byte read as text.
TEST(Dispatch, AnUnlistedTokenWithoutReportIsConsumedWhole) {
    Outcome out = convert_body("a" + tok("ZZZ", {"1", tok("YYY", {"2"})}) + "b");
    EXPECT_EQ(out.body, "ab");
    EXPECT_EQ(out.column, 3);
}

}  // namespace
