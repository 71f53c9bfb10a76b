/*
 * Runs whole conversions through QLXT inside the test process and checks the returned status, the
 * progress reports and which of the two files, input and document, remain on disk. Many tests go
 * through convert and then expect_clean; others call QLXT directly because the paths themselves
 * are what they vary. The library keeps its state after a call, which lets tests read qlxt_state()
 * once QLXT has returned. The fault plan, the heap budget and the working directory also outlive a
 * test, so tests that change one put it back.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "entry/qlxt.h"
#include "input/queue.h"
#include "platform/platform.h"
#include "qlx26t.h"
#include "state/conversion_state.h"
#include "support/conversion.h"

namespace {

using qt::ConversionCall;
using qt::convert;
using qt::TempDir;

std::vector<int16_t> all_steps() {
    std::vector<int16_t> v;
    for (int16_t p = 0; p <= 100; p += 2) v.push_back(p);
    return v;
}

// Holds after failures and cancels as much as after success: each way out of a conversion must
// close its files, free its memory and leave no queue in the library's table.
void expect_clean(const qt::ConversionRun& run) {
    EXPECT_EQ(run.descriptors_leaked, 0);
    EXPECT_EQ(run.heap_bytes_leaked, 0);
    EXPECT_EQ(library_queue_table().queue_count, 0);
}

// Copies the argument vector out of the state, passing over unused slots, which are null. An empty
// argument is not null and stays in the list.
std::vector<std::string> vector_of(const ConversionState& s) {
    std::vector<std::string> v;
    for (const char* arg : s.args.argv)
        if (arg != nullptr) v.emplace_back(arg);
    return v;
}

// A host that never cancels: 0 lets the conversion go on, where -1 would ask it to stop.
int16_t go_on(int16_t) {
    return 0;
}

// The vector the driver receives, for each combination of optional arguments.
TEST(Qlxt, ArgumentVector) {
    TempDir dir;
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);  // the default and relative inputs land here
    std::string out = dir.file("o");
    struct Case {
        const char* location;
        const char* version;
        const char* extra;
        // The output path comes second, then the version behind "/V", with 0 standing in for an
        // empty one and only seven characters kept, so "123456789" gives "/V1234567". A location
        // turns into a "/T=" option after "/N", and the extra option comes last.
        std::vector<std::string> argv;
    } cases[] = {
        {"", "", "", {"", out, "/V0", "/N"}},
        {"in", "", "", {"", out, "/V0", "/N", "/T=in"}},
        {"", "3.1", "/PC", {"", out, "/V3.1", "/N", "/PC"}},
        {"in", "123456789", "/X", {"", out, "/V1234567", "/N", "/T=in", "/X"}},
    };
    for (const auto& c : cases) {
        // The status is ignored, since the new directory holds no input to convert. Only the
        // vector left in the state matters here.
        QLXT(c.location, out.c_str(), c.version, c.extra, go_on);
        EXPECT_EQ(vector_of(qlxt_state()), c.argv) << c.location << c.extra;
    }
    // The working directory belongs to the whole process, so later tests would inherit the
    // temporary one.
    ASSERT_EQ(chdir(cwd), 0);
}

TEST(Qlxt, TextOnlyConversionSucceedsWithFiftyOneReports) {
    TempDir dir;
    auto run = convert(dir, "Hello, world.");
    EXPECT_EQ(run.status, QLXT_OK);
    EXPECT_EQ(run.reports, all_steps());
    EXPECT_FALSE(run.input_left) << "the intermediate file is deleted at the finish";
    EXPECT_TRUE(run.document_left);
    EXPECT_EQ(run.document.size() % 1024, 0u);
    // Thirteen bytes of text already give a document of at least two 1024-byte units, and its size
    // is a whole number of them.
    EXPECT_GE(run.document.size(), 2048u);
    expect_clean(run);
}

TEST(Qlxt, MissingIntermediateFileGives3AndLeavesNoDocument) {
    TempDir dir;
    auto run = convert(dir, "", ConversionCall().without_input());
    EXPECT_EQ(run.status, QLXT_CANNOT_OPEN_INPUT);
    EXPECT_FALSE(run.document_left);
    // The report of 0 goes out before the input is found missing, and no further step follows it.
    EXPECT_EQ(run.reports, std::vector<int16_t>{0});
    expect_clean(run);
}

TEST(Qlxt, MissingOutputDirectoryGives1AndKeepsTheInput) {
    TempDir dir;
    std::string in = dir.file("in.tmp");
    qt::write_file(in, "text");
    int16_t status = QLXT(in.c_str(), dir.file("no/such/out").c_str(), "", "", go_on);
    EXPECT_EQ(status, QLXT_CANNOT_CREATE_OUTPUT);
    EXPECT_EQ(qt::read_file(in).size(), 4u);
}

// A directory named where the intermediate file should be (a location that
// ends in a separator) is a file that cannot be opened, not a read error.
TEST(Qlxt, IntermediatePathThatIsADirectoryGives3AndLeavesNoDocument) {
    TempDir dir;
    std::string out = dir.file("out.wpc");
    // The trailing separator is kept as given, because no default name is added to such a
    // location, so the path names the directory itself.
    std::string location = dir.path() + "/";
    EXPECT_EQ(QLXT(location.c_str(), out.c_str(), "", "", go_on), QLXT_CANNOT_OPEN_INPUT);
    EXPECT_FALSE(qt::exists(out));
}

// Creating the document would empty the input, and the failure would delete it.
TEST(Qlxt, OutputThatIsTheIntermediateFileIsRefusedAndTheInputKept) {
    TempDir dir;
    std::string in = dir.file("in.tmp");
    qt::write_file(in, "precious input");
    // The "/./" spells the same file differently, so comparing the two path strings would not
    // reveal that they are one file.
    std::string same_file = dir.path() + "/./in.tmp";
    EXPECT_EQ(QLXT(in.c_str(), same_file.c_str(), "", "", go_on), QLXT_CANNOT_CREATE_OUTPUT);
    // All 14 bytes are still there, so the input was neither emptied nor deleted.
    EXPECT_EQ(qt::read_file(in).size(), 14u);
}

TEST(Qlxt, ExceptionListThatCannotBeOpenedGives6BeforeAnythingElse) {
    TempDir dir;
    auto run = convert(dir, "text", ConversionCall().option("/PE=" + dir.file("no/x.lst")));
    EXPECT_EQ(run.status, QLXT_CANNOT_OPEN_EXCEPTION_LIST);
    EXPECT_TRUE(run.input_left);
    EXPECT_FALSE(run.document_left);
    // Not even the report of 0 was made, so this failure comes before progress starts.
    EXPECT_TRUE(run.reports.empty());
    expect_clean(run);
}

TEST(Qlxt, FirstReadFailingGives2AndKeepsTheEmptyDocument) {
    TempDir dir;
    fault_plan_reset();
    // Makes the very first read fail. The document has been created by then and stays behind with
    // no bytes in it, unlike the case of a missing input, where none is left.
    fault_plan().fail_read_at = 1;
    auto run = convert(dir, "text");
    fault_plan_reset();
    EXPECT_EQ(run.status, QLXT_READ_ERROR);
    EXPECT_TRUE(run.input_left);
    EXPECT_TRUE(run.document_left);
    EXPECT_TRUE(run.document.empty());
    expect_clean(run);
}

TEST(Qlxt, MemoryTooShortForTheReaderGives8) {
    TempDir dir;
    // The budget is set from the bytes already in use, so the conversion has 1000 more to allocate
    // whatever earlier tests still hold.
    heap_set_budget(heap_live_bytes() + 1000);
    auto run = convert(dir, "text");
    heap_set_budget(kDefaultHeapBudget);
    EXPECT_EQ(run.status, QLXT_OUT_OF_MEMORY);
    EXPECT_TRUE(run.input_left);
    expect_clean(run);
}

// Arguments too long for their buffers are refused before any file is touched:
// a cut path would name another file.
TEST(Qlxt, OverlongArgumentsAreRefusedAndTouchNoFile) {
    TempDir dir;
    std::string in = dir.file("in.tmp");
    qt::write_file(in, "text");
    std::string out = dir.file("out");
    std::string long_out = dir.file(std::string(80, 'o'));
    // The 77 characters would fit as a path, but the location is passed on as "/T=" plus the path,
    // which makes 80.
    std::string long_location = std::string(77, 'l');
    struct Case {
        std::string location, output, extra;
        int16_t status;
    } cases[] = {
        {in, long_out, "", QLXT_CANNOT_CREATE_OUTPUT},
        {long_location, out, "", QLXT_CANNOT_OPEN_INPUT},
        {in, out, "/T=" + std::string(80, 't'), QLXT_CANNOT_OPEN_INPUT},
        {in, out, "/PE=" + std::string(80, 'e'), QLXT_CANNOT_OPEN_EXCEPTION_LIST},
        {in, out, "/T=" + std::string(70, 't') + "/x", QLXT_CANNOT_OPEN_INPUT},
    };
    for (const auto& c : cases) {
        int calls = 0;
        static int* counter;
        // A lambda that captures nothing can serve as the callback, so it reaches the count
        // through this static pointer, aimed anew at each case's own counter.
        counter = &calls;
        int16_t status =
            QLXT(c.location.c_str(), c.output.c_str(), "", c.extra.c_str(), [](int16_t) -> int16_t {
                ++*counter;
                return 0;
            });
        EXPECT_EQ(status, c.status) << c.extra;
        // A missing input would have given the report of 0 first, so no calls at all show that the
        // arguments were refused before the conversion began.
        EXPECT_EQ(calls, 0);
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"in.tmp"});
    }
}

TEST(Qlxt, DefaultIntermediateNameInTheCurrentDirectory) {
    TempDir dir;
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    qt::write_file("QLX99INT.TMP", "default");
    int16_t status = QLXT("", "out.wpc", "", "", go_on);
    EXPECT_EQ(status, QLXT_OK);
    EXPECT_FALSE(qt::exists("QLX99INT.TMP"));
    EXPECT_TRUE(qt::exists("out.wpc"));
    ASSERT_EQ(chdir(cwd), 0);
}

TEST(Qlxt, CancelGives13AndRemovesTheDocument) {
    // These numbers count reports from 0 and are not percentages: 1 is the report of 2, 25 that of
    // 50, and 50 the last one, of 100. Even a cancel on that last report removes the document.
    for (int at : {0, 1, 25, 50}) {
        TempDir dir;
        auto run = convert(dir, "Some text to convert.", ConversionCall().cancel_at(at));
        EXPECT_EQ(run.status, QLXT_CANCELLED) << "report " << at;
        EXPECT_FALSE(run.document_left);
        EXPECT_FALSE(run.input_left);
        EXPECT_EQ(run.reports, all_steps()) << "reports go on to 100 after a cancel";
        expect_clean(run);
    }
}

// The host asked for no document: a pending warning does not keep it.
TEST(Qlxt, CancelAfterAStrayByteStillGives13) {
    TempDir dir;
    // Report k comes on byte k of this short file: the stray byte 6 is seen first.
    auto run = convert(dir, "stray\x01 byte and more text", ConversionCall().cancel_at(9));
    // The warning stays in the state after the call, which proves that the stray byte was met
    // before the cancel at report 9 and still lost to it.
    EXPECT_EQ(qlxt_state().pending_status, QLXT_STRAY_BYTE) << "the warning was pending";
    EXPECT_EQ(run.status, QLXT_CANCELLED);
    EXPECT_FALSE(run.document_left);
}

// A warning or a failed write still deletes the input and keeps the document, unlike a cancel. In
// the third case the byte 255 ends the text, so the stray byte after it is never met and the
// status is OK. A fail_write_at of 0 makes no write fail.
TEST(Qlxt, WarningsAndFatalStatusesInOrderOfPrecedence) {
    struct Case {
        std::string input;
        int64_t fail_write_at;
        int16_t status;
    } cases[] = {
        {"tab\tand\rreturn", 0, QLXT_STRAY_BYTE},
        {"\x1bXescape without GS", 0, QLXT_STRAY_BYTE},
        {"text\xff after 255 \x01", 0, QLXT_OK},
        // the block write fails: the failure wins over the pending stray byte
        {"stray\x01 then a failed block", 4, QLXT_WRITE_FAILED},
    };
    for (const auto& c : cases) {
        TempDir dir;
        fault_plan_reset();
        fault_plan().fail_write_at = c.fail_write_at;
        auto run = convert(dir, c.input);
        fault_plan_reset();
        EXPECT_EQ(run.status, c.status) << c.input;
        EXPECT_FALSE(run.input_left);
        EXPECT_TRUE(run.document_left);
        expect_clean(run);
    }
}

TEST(Qlxt, TwoCallsInARowStartFresh) {
    TempDir dir;
    // The first call leaves a pending warning, a cancel and the /PC flags in the library's state.
    // The second must start without them.
    auto first = convert(dir, "one\x01", ConversionCall().option("/PC").cancel_at(0));
    EXPECT_EQ(first.status, QLXT_CANCELLED);
    auto second = convert(dir, "two");
    EXPECT_EQ(second.status, QLXT_OK);
    EXPECT_EQ(second.reports, all_steps());
    // 0x0001 + 0x0100 for /V + 0x0080 for /N + 0x0010 for /T = 0x0191. With /PC left over it would
    // be 0x01B9.
    EXPECT_EQ(qlxt_state().options.flags, 0x0191) << "no /PC left over from the first call";
}

}  // namespace
