// The exception list: its three forms, its file layout across conversions,
// the silent tokens, nesting, and what each kind of write failure does.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "entry/exception_list.h"
#include "input/file_access.h"
#include "input/lexer.h"
#include "input/reader.h"
#include "inspect/inspect.h"
#include "platform/platform.h"
#include "state/conversion_state.h"
#include "support/conversion.h"
#include "support/test_support.h"
#include "tokens/dispatch.h"

namespace {

using qt::Bytes;
using qt::tok;

// The three values share bit 0x01. The file and inline forms add 0x08, and inline adds 0x20 on top
// of that.
constexpr uint16_t kFileForm = 0x0009;
constexpr uint16_t kInlineForm = 0x0029;
constexpr uint16_t kNoForm = 0x0001;

// Copies by range rather than through a C string, because the section header holds NUL bytes that
// would otherwise end the text early.
std::string as_string(const Bytes& b) {
    return std::string(b.begin(), b.end());
}

// One section header as the file holds it, for the given output path.
std::string section_header(const std::string& output_path) {
    // The explicit lengths keep the embedded NULs. A plain C string would stop at the first NUL
    // and lose the CR LF after it, so a change to either text must change its count too.
    return std::string("QUILLERSTRAND Exception List \0\r\n", 32) +
           std::string("For file ==> \0", 14) + output_path + "\r\n\r\n";
}

// The state of a conversion at the moment the dispatcher has read an unlisted
// token's letters: the reader sits on the rest of the stream.
class ListRun {
  public:
    // Writes the stream to a real file and reads it back through the reader. It does not open the
    // list, so each test opens it itself and can check the result.
    explicit ListRun(std::string_view rest, uint16_t flags = kFileForm,
                     const char* output_path = "C:\\DOCS\\REPORT.WPC")
        : list_path(dir.file("EXCEPT.LST")) {
        std::string in = dir.file("in.tmp");
        qt::write_file(in, rest);
        s.options.flags = flags;
        s.output_path = output_path;
        s.in_fd = open_file(in.c_str(), kOpenRead);
        // A constructor cannot use gtest's fatal assertions, which return from the function, so a
        // failed setup aborts the whole test program.
        if (s.in_fd < 0 || reader_setup(s, s.in_fd, kInputBufferRequest) != 0) std::abort();
        s.token_name_buf = static_cast<uint8_t*>(heap_alloc(256));
        if (s.token_name_buf == nullptr) std::abort();
    }
    // Closes the list first, so a test that returns early still gives up that descriptor. The
    // reader is torn down before the input descriptor it reads from is closed.
    ~ListRun() {
        close_exception_list(s);
        reader_teardown(s);
        heap_free(s.token_name_buf);
        file_close(s.in_fd);
    }

    // Calls the logger directly, without the dispatcher, so the stream must hold just what follows
    // the letters. Exactly three bytes are copied, so a name needs at least three; memcpy lets NUL
    // or high bytes through unchanged.
    int16_t log(std::string_view name) {
        std::memcpy(s.token_name_buf, name.data(), 3);
        s.token_name_buf[3] = 0;
        return log_exception_token(s);
    }
    // The dispatcher right after the driver read an ESC, with GS and the name
    // next in the stream.
    TokenResult dispatch(std::string_view name) {
        // Bytes put back come out last in, first out, so the name goes in from its end and GS goes
        // last. For "RUL" the pushes are L, U, R, GS and the dispatcher reads GS, R, U, L.
        for (int i = 2; i >= 0; --i) unread_byte(s, static_cast<uint8_t>(name[i]));
        unread_byte(s, kGs);
        return dispatch_token(s);
    }
    // Drains the stream, so it can be asked just once per run. The 16-bit result keeps a 0xff byte
    // apart from the negative value that ends the loop.
    std::string rest() {
        std::string r;
        for (int16_t b = read_byte(s); b >= 0; b = read_byte(s)) r += static_cast<char>(b);
        return r;
    }
    std::string list() { return as_string(qt::read_file(list_path)); }

    // Members are built in this order, and the constructor derives list_path from dir, so dir has
    // to stay first. It is also destroyed last, after the descriptors in it were closed.
    qt::TempDir dir;
    std::string list_path;
    ConversionState s;
};

TEST(ExceptionFile, OneHeaderThenOneSevenByteEntryPerToken) {
    // The first call takes "1", US and RS, the second "2" and RS, which leaves "tail". The
    // literals are split because a hex escape runs on through following hex digits: \x1e2 would be
    // read as one character.
    ListRun r(
        "1\x1f\x1e"
        "2\x1e"
        "tail");
    ASSERT_EQ(open_exception_list(r.s, r.list_path.c_str()), 0);
    EXPECT_EQ(r.log("ZZZ"), 0);
    EXPECT_TRUE(r.s.exceptions.banner_written);
    EXPECT_EQ(r.log("Q9X"), 0);
    EXPECT_EQ(r.rest(), "tail");
    close_exception_list(r.s);
    EXPECT_EQ(r.s.exceptions.fd, -1);
    EXPECT_EQ(r.list(), section_header("C:\\DOCS\\REPORT.WPC") + "<ZZZ>\r\n<Q9X>\r\n");
    EXPECT_EQ(r.s.first_status, 0);
}

TEST(ExceptionFile, EachConversionAppendsItsOwnSection) {
    qt::TempDir dir;
    std::string path = dir.file("EXCEPT.LST");
    qt::write_file(path, std::string("earlier\r\n"));
    // Each pass destroys its ListRun and so closes the list before the next one opens the same
    // path. The list lies in the outer directory, which outlives both runs.
    for (const char* out : {"first.wpc", "second.wpc"}) {
        ListRun r("\x1e", kFileForm, out);
        ASSERT_EQ(open_exception_list(r.s, path.c_str()), 0);
        EXPECT_EQ(r.log("ZZZ"), 0);
    }
    EXPECT_EQ(as_string(qt::read_file(path)), "earlier\r\n" + section_header("first.wpc") +
                                                  "<ZZZ>\r\n" + section_header("second.wpc") +
                                                  "<ZZZ>\r\n");
}

// Opening alone writes no header; that waits for the first reported token. A conversion with
// nothing to report therefore leaves a new file empty and an old one as it was.
TEST(ExceptionFile, OpeningCreatesAMissingFileAndNeverTruncates) {
    ListRun r("");
    ASSERT_EQ(open_exception_list(r.s, r.list_path.c_str()), 0);
    close_exception_list(r.s);
    EXPECT_TRUE(qt::exists(r.list_path));
    EXPECT_EQ(r.list(), "");

    qt::write_file(r.list_path, std::string("kept"));
    ASSERT_EQ(open_exception_list(r.s, r.list_path.c_str()), 0);
    close_exception_list(r.s);
    EXPECT_EQ(r.list(), "kept");
}

TEST(ExceptionFile, APathThatCannotBeOpenedGivesSix) {
    ListRun r("");
    std::string bad = r.dir.file("missing/EXCEPT.LST");
    EXPECT_EQ(open_exception_list(r.s, bad.c_str()), 6);
    EXPECT_EQ(r.s.exceptions.fd, -1);
    close_exception_list(r.s);  // nothing open: no effect
    close_exception_list(r.s);
    EXPECT_EQ(r.s.exceptions.fd, -1);
}

// A result of 0 means no error, not that a file is open; the descriptor stays -1 for these two
// forms.
TEST(ExceptionFile, OnlyTheFileFormOpensAFile) {
    for (uint16_t flags : {kNoForm, kInlineForm}) {
        SCOPED_TRACE(flags);
        ListRun r("", flags);
        EXPECT_EQ(open_exception_list(r.s, r.list_path.c_str()), 0);
        EXPECT_EQ(r.s.exceptions.fd, -1);
        EXPECT_FALSE(qt::exists(r.list_path));
    }
}

TEST(ExceptionFile, LettersAreWrittenAsRead) {
    ListRun r("\x1e");
    ASSERT_EQ(open_exception_list(r.s, r.list_path.c_str()), 0);
    // The length is given with the view, and the literal is split after \x01 because the letter a
    // is a hex digit and would join the escape.
    EXPECT_EQ(r.log(std::string_view("\x01"
                                     "a\xff",
                                     3)),
              0);
    close_exception_list(r.s);
    EXPECT_EQ(r.list(), section_header("C:\\DOCS\\REPORT.WPC") +
                            "<\x01"
                            "a\xff>\r\n");
}

// Consuming a reported token counts nesting: the RS after "2" closes YYY, and the one after "3"
// closes ZZZ. YYY gets no entry of its own.
TEST(ExceptionFile, AReportedTokenTakesItsNestedTokensWithIt) {
    ListRun r(
        "1\x1f\x1b\x1dYYY2\x1e"
        "3\x1e"
        "tail");
    ASSERT_EQ(open_exception_list(r.s, r.list_path.c_str()), 0);
    EXPECT_EQ(r.log("ZZZ"), 0);
    EXPECT_EQ(r.rest(), "tail");
    close_exception_list(r.s);
    EXPECT_EQ(r.list(), section_header("C:\\DOCS\\REPORT.WPC") + "<ZZZ>\r\n");
}

// The 36 silent codes, by their letters.
constexpr const char* kSilentNames[] = {
    "DCA", "PIC", "HFD", "DID", "EOD", "SOD", "MSD", "MWD", "DIF", "QAH", "OFH", "RFH",
    "MMH", "WPH", "VWH", "WPI", "SSI", "VWI", "RUL", "BTO", "EOP", "TWP", "FOR", "MAS",
    "MCS", "IPS", "RFT", "IDV", "PDV", "IWV", "PWV", "MMW", "XYW", "WS4", "WP5", "WS5",
};

TEST(SilentTokens, AreConsumedWithoutAReportInEveryForm) {
    // Every silent token gets the same three bytes, "1", US and RS. If one call took more or
    // fewer, the later ones would be out of step and the rest would not be "tail".
    std::string stream;
    for (size_t i = 0; i < std::size(kSilentNames); ++i) stream += "1\x1f\x1e";
    stream += "tail";
    for (uint16_t flags : {kNoForm, kFileForm, kInlineForm}) {
        SCOPED_TRACE(flags);
        ListRun r(stream, flags);
        ASSERT_EQ(open_exception_list(r.s, r.list_path.c_str()), 0);
        for (const char* name : kSilentNames) {
            SCOPED_TRACE(name);
            EXPECT_EQ(r.dispatch(name), TokenResult::kHandled);
        }
        EXPECT_EQ(r.rest(), "tail");
        EXPECT_FALSE(r.s.exceptions.banner_written);
        close_exception_list(r.s);
        // The other two forms create no list, so there is nothing to read back for them.
        if (flags == kFileForm) {
            EXPECT_EQ(r.list(), "");
        }
    }
}

// Unlike a reported token, a silent one does not count nesting. RUL ends at the RS after "2",
// which belongs to YYY, and its own tail "3" and RS stay in the stream.
TEST(SilentTokens, StopAtTheFirstEndMarkEvenOfANestedToken) {
    ListRun r(
        "1\x1f\x1b\x1dYYY2\x1e"
        "3\x1e"
        "tail");
    ASSERT_EQ(open_exception_list(r.s, r.list_path.c_str()), 0);
    EXPECT_EQ(r.dispatch("RUL"), TokenResult::kHandled);
    EXPECT_EQ(r.rest(), "3\x1etail");
}

// These names differ from DCA and WS4 in the last letter alone, so a silent check on two letters
// or on a range of codes would wrongly drop them.
TEST(SilentTokens, NeighboursOfSilentCodesAreReported) {
    ListRun r("\x1e\x1e");
    ASSERT_EQ(open_exception_list(r.s, r.list_path.c_str()), 0);
    EXPECT_EQ(r.log("DCB"), 0);  // 2148: one above DCA in the third letter
    EXPECT_EQ(r.log("WS3"), 0);
    close_exception_list(r.s);
    EXPECT_EQ(r.list(), section_header("C:\\DOCS\\REPORT.WPC") + "<DCB>\r\n<WS3>\r\n");
}

// With no report asked for, nesting is still counted: the first RS closes YYY and the second
// closes ZZZ.
TEST(NoForm, ConsumesTheTokenAndWritesNothing) {
    ListRun r(
        "1\x1f\x1b\x1dYYY\x1e\x1e"
        "tail",
        kNoForm);
    ASSERT_EQ(open_exception_list(r.s, r.list_path.c_str()), 0);
    EXPECT_EQ(r.log("ZZZ"), 0);
    EXPECT_EQ(r.rest(), "tail");
    EXPECT_FALSE(qt::exists(r.list_path));
}

// The eight writes of a first entry: six for the header, "<" with the
// letters, and ">" CR LF.
std::vector<std::string> entry_writes(const std::string& output_path) {
    // One element stands for one write call, so element k is write k + 1 of the entry. If the
    // logger splits or joins its writes, this list has to change with it.
    return {std::string("QUILLERSTRAND Exception List \0", 30),
            "\r\n",
            std::string("For file ==> \0", 14),
            output_path,
            "\r\n",
            "\r\n",
            "<ZZZ",
            ">\r\n"};
}

// Passing pieces.size() as the skipped index leaves nothing out and gives the whole entry.
std::string joined_except(const std::vector<std::string>& pieces, size_t skipped) {
    std::string all;
    for (size_t i = 0; i < pieces.size(); ++i) {
        if (i != skipped) all += pieces[i];
    }
    return all;
}

TEST(WriteFailures, AnErrorStopsAtOnceWithSevenAndRecordsNothing) {
    const std::vector<std::string> pieces = entry_writes("C:\\DOCS\\REPORT.WPC");
    for (size_t k = 0; k < pieces.size(); ++k) {
        SCOPED_TRACE(k + 1);
        ListRun r(
            "1\x1f\x1e"
            "tail");
        ASSERT_EQ(open_exception_list(r.s, r.list_path.c_str()), 0);
        // The plan is reset after the list is opened, so that write 1 is the first write of the
        // entry.
        fault_plan_reset();
        fault_plan().fail_write_at = static_cast<int64_t>(k + 1);
        fault_plan().write_fault = WriteFault::kError;
        EXPECT_EQ(r.log("ZZZ"), 7);
        fault_plan_reset();
        // The error reaches the caller through the return value 7 alone; the state keeps status 0
        // and no abort request.
        EXPECT_EQ(r.s.first_status, 0);
        EXPECT_FALSE(r.s.abort_requested);
        // Only the last write comes after the token was consumed.
        EXPECT_EQ(r.rest(), k + 1 == pieces.size() ? "tail" : "1\x1f\x1etail");
        close_exception_list(r.s);
        std::string written;
        // The list keeps what was written before the failure. With k = 6, the seventh write, that
        // is the six header pieces and no "<ZZZ".
        for (size_t i = 0; i < k; ++i) written += pieces[i];
        EXPECT_EQ(r.list(), written);
    }
}

// Here the return value is 0 and the failure shows up in the state instead, as status 4 with an
// abort request. The token is still consumed.
TEST(WriteFailures, AWriteOfNothingRecordsFourAndTheEntryGoesOn) {
    const std::vector<std::string> pieces = entry_writes("C:\\DOCS\\REPORT.WPC");
    for (size_t k = 0; k < pieces.size(); ++k) {
        SCOPED_TRACE(k + 1);
        ListRun r(
            "1\x1f\x1e"
            "tail");
        ASSERT_EQ(open_exception_list(r.s, r.list_path.c_str()), 0);
        fault_plan_reset();
        fault_plan().fail_write_at = static_cast<int64_t>(k + 1);
        fault_plan().write_fault = WriteFault::kNothing;
        EXPECT_EQ(r.log("ZZZ"), 0);
        fault_plan_reset();
        EXPECT_EQ(r.s.first_status, 4);
        EXPECT_TRUE(r.s.abort_requested);
        EXPECT_EQ(r.rest(), "tail");
        close_exception_list(r.s);
        // Just the failed piece is missing. With k = 6 the list holds the header followed by ">"
        // CR LF, without the letters.
        EXPECT_EQ(r.list(), joined_except(pieces, k));
    }
}

// A write that takes part of its bytes is no failure: the remainder is written next, so the list
// comes out whole and the status stays 0.
TEST(WriteFailures, ShortWritesAreContinued) {
    const std::vector<std::string> pieces = entry_writes("C:\\DOCS\\REPORT.WPC");
    for (size_t k = 0; k < pieces.size(); ++k) {
        SCOPED_TRACE(k + 1);
        ListRun r(
            "1\x1f\x1e"
            "tail");
        ASSERT_EQ(open_exception_list(r.s, r.list_path.c_str()), 0);
        fault_plan_reset();
        fault_plan().fail_write_at = static_cast<int64_t>(k + 1);
        fault_plan().write_fault = WriteFault::kShort;
        EXPECT_EQ(r.log("ZZZ"), 0);
        fault_plan_reset();
        EXPECT_EQ(r.s.first_status, 0);
        close_exception_list(r.s);
        EXPECT_EQ(r.list(), joined_except(pieces, pieces.size()));
    }
}

// ---- whole conversions ------------------------------------------------------

// Runs the rest of a test in another directory, for the default file name.
class InDirectory {
  public:
    // The current directory belongs to the whole process, so the old one is saved here and
    // restored by the destructor. Failing to restore it aborts, since later tests would run in the
    // wrong place.
    explicit InDirectory(const std::string& dir) {
        if (getcwd(old_, sizeof old_) == nullptr || chdir(dir.c_str()) != 0) std::abort();
    }
    ~InDirectory() {
        if (chdir(old_) != 0) std::abort();
    }

  private:
    char old_[PATH_MAX];
};

qt::ConversionCall option(const std::string& extra) {
    qt::ConversionCall call;
    call.extra_option = extra;
    return call;
}

// Joins the text of the body page records in document order and passes over other kinds of record.
std::string body_text(const Bytes& document) {
    inspect::Document doc = inspect::parse_document(document);
    std::string text;
    for (const inspect::Record& r : doc.records) {
        if (r.kind == inspect::RecordKind::kBodyPage) text += inspect::record_plain_text(r);
    }
    return text;
}

// The checker returns its findings as strings, so comparing with an empty vector prints them when
// the test fails.
void expect_clean(const qt::ConversionRun& run) {
    EXPECT_EQ(inspect::check_document(run.document), std::vector<std::string>{});
    EXPECT_EQ(run.descriptors_leaked, 0);
    EXPECT_EQ(run.heap_bytes_leaked, 0);
}

TEST(ExceptionConversions, PEWithAPathGrowsByOneSectionPerReportingConversion) {
    qt::TempDir dir;
    std::string list = dir.file("tokens.lst");
    qt::ConversionCall call = option("/PE=" + list);
    std::string out = qt::output_path(dir);

    qt::ConversionRun first =
        qt::convert(dir, "a" + tok("ZZZ", {"1"}) + "b" + tok("YYY") + "c", call);
    EXPECT_EQ(first.status, 0);
    expect_clean(first);
    EXPECT_EQ(body_text(first.document), "abc");
    const std::string section_1 = section_header(out) + "<ZZZ>\r\n<YYY>\r\n";
    EXPECT_EQ(as_string(qt::read_file(list)), section_1);

    // HNL is not reported, so this conversion adds no header either, and the list stays byte for
    // byte the same.
    qt::ConversionRun quiet = qt::convert(dir, "nothing to report" + tok("HNL"), call);
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(as_string(qt::read_file(list)), section_1);

    qt::ConversionRun second = qt::convert(dir, tok("XXX") + "d", call);
    EXPECT_EQ(second.status, 0);
    expect_clean(second);
    // The header is written once per conversion, not once per file: the list already has one for
    // this same output path and gets another.
    EXPECT_EQ(as_string(qt::read_file(list)), section_1 + section_header(out) + "<XXX>\r\n");
}

TEST(ExceptionConversions, PEWritesExceptLstInTheCurrentDirectory) {
    qt::TempDir cwd;
    qt::TempDir dir;
    // Declared after cwd, so it is destroyed first and the process leaves the directory before cwd
    // goes away.
    InDirectory in(cwd.path());
    qt::ConversionRun run = qt::convert(dir, "a" + tok("TBT", {"1"}) + "b", option("/PE"));
    EXPECT_EQ(run.status, 0);
    expect_clean(run);
    EXPECT_EQ(as_string(qt::read_file(cwd.file("EXCEPT.LST"))),
              section_header(qt::output_path(dir)) + "<TBT>\r\n");
}

TEST(ExceptionConversions, PCMarksTokensInTheTextAndOpensNoFile) {
    qt::TempDir cwd;
    qt::TempDir dir;
    InDirectory in(cwd.path());
    // The mark leaves the column alone: the fill to column 5 still counts from 3.
    qt::ConversionRun run = qt::convert(
        dir, "ab" + tok("ZZZ", {"1", tok("YYY")}) + tok("AFR", {"10", "0", "6"}) + "c" + tok("Q1?"),
        option("/PC"));
    EXPECT_EQ(run.status, 0);
    expect_clean(run);
    // YYY is nested in ZZZ and gets no mark. The fill covers columns 3 to 5, hence three spaces;
    // had the five characters of <ZZZ> counted, the column would already be past 5.
    EXPECT_EQ(body_text(run.document), "ab<ZZZ>   c<Q1?> ");
    EXPECT_EQ(cwd.entries(), std::vector<std::string>{});
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"out.wpc"});
}

TEST(ExceptionConversions, WithoutAnOptionTokensVanishAndNoFileIsOpened) {
    qt::TempDir cwd;
    qt::TempDir dir;
    InDirectory in(cwd.path());
    qt::ConversionRun run = qt::convert(dir, "ab" + tok("ZZZ", {"1"}) + "c", {});
    EXPECT_EQ(run.status, 0);
    expect_clean(run);
    EXPECT_EQ(body_text(run.document), "abc");
    EXPECT_EQ(cwd.entries(), std::vector<std::string>{});
}

TEST(ExceptionConversions, TheRestOfASilentTokenAfterANestedOneIsReadAsBytes) {
    qt::TempDir dir;
    // RUL ends at the nested token's RS; "q" is then text and US, RS stray bytes.
    qt::ConversionRun run =
        qt::convert(dir, "a" + tok("RUL", {"1" + tok("ZZZ", {"2"}) + "q"}) + "b", option("/PC"));
    EXPECT_EQ(run.status, 12);
    expect_clean(run);
    // ZZZ shows no mark although /PC is on, because the silent RUL swallowed it up to its RS.
    EXPECT_EQ(body_text(run.document), "aqb");
}

TEST(ExceptionConversions, AnUnopenableListEndsTheConversionWithSix) {
    qt::TempDir dir;
    qt::ConversionRun run =
        qt::convert(dir, "abc", option("/PE=" + dir.file("missing/tokens.lst")));
    EXPECT_EQ(run.status, 6);
    // No document is left to parse, so the leak checks are made directly instead of through
    // expect_clean.
    EXPECT_FALSE(run.document_left);
    EXPECT_EQ(run.descriptors_leaked, 0);
    EXPECT_EQ(run.heap_bytes_leaked, 0);
}

// Every write of a conversion fails in turn, document and list alike. A list
// write that fails ends the conversion at once with 7 and keeps the
// intermediate file; one that writes nothing records 4, and the conversion
// winds down normally with the rest of the list written.
TEST(ExceptionConversions, EveryWriteFailureGivesAnAllowedResult) {
    const std::string input = "ab" + tok("ZZZ", {"1"}) + "c" + tok("YYY") + "d";
    for (WriteFault fault : {WriteFault::kError, WriteFault::kNothing}) {
        SCOPED_TRACE(fault == WriteFault::kError ? "error" : "nothing written");
        int list_failures = 0;
        // The failing write moves on by one per pass until a conversion finishes before reaching
        // it; that pass must succeed in full and ends the loop. The limit of 100 just keeps the
        // loop finite.
        for (int64_t k = 1; k < 100; ++k) {
            SCOPED_TRACE(k);
            qt::TempDir dir;
            std::string list = dir.file("tokens.lst");
            // Built anew in each pass, because the header holds the output path and each pass has
            // its own directory.
            const std::string full = section_header(qt::output_path(dir)) + "<ZZZ>\r\n<YYY>\r\n";
            fault_plan_reset();
            fault_plan().fail_write_at = k;
            fault_plan().write_fault = fault;
            qt::ConversionRun run = qt::convert(dir, input, option("/PE=" + list));
            // Read before the reset that follows, while the plan still holds this conversion's
            // write count.
            bool injected = fault_plan().writes >= k;
            fault_plan_reset();
            EXPECT_EQ(run.descriptors_leaked, 0);
            EXPECT_EQ(run.heap_bytes_leaked, 0);
            if (!injected) {
                EXPECT_EQ(run.status, 0);
                EXPECT_EQ(as_string(qt::read_file(list)), full);
                break;
            }
            std::string written = as_string(qt::read_file(list));
            if (fault == WriteFault::kError && run.status == 7) {
                ++list_failures;
                EXPECT_TRUE(run.input_left);
                // Strictly shorter, as even a failure of the last list write loses the final ">"
                // CR LF. An empty list also passes, which is the case when the first header write
                // fails.
                EXPECT_LT(written.size(), full.size());
                EXPECT_EQ(written, full.substr(0, written.size()));
            } else if (fault == WriteFault::kNothing && !written.empty() && written != full) {
                ++list_failures;
                EXPECT_EQ(run.status, 4);
                EXPECT_FALSE(run.input_left);
                EXPECT_EQ(inspect::check_document(run.document), std::vector<std::string>{});
            } else {
                // A document write: the list is whole, or the conversion never
                // reached the tokens.
                EXPECT_TRUE(written == full || written.empty());
                // The same fault gives another status on the document than on the list: an error
                // gives 4 here and 7 there, a write of nothing gives 10 here and 4 there.
                EXPECT_EQ(run.status, fault == WriteFault::kError ? 4 : 10);
            }
        }
        // 6 + 2 * 2 = 10. The exact count shows that each list write was hit and sorted into a
        // list branch, not passed over as a document write.
        EXPECT_EQ(list_failures, 10);  // six header writes and two per entry
    }
}

}  // namespace
