// qlxconv batch, end to end: parallel members, a failing one, exception
// lists gathered in input order, and Ctrl-C.
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "qlxconv_runner.h"

namespace qlxt_cli {
namespace {

// Runs the batch command on files in a fresh Sandbox and judges it by its exit status, its
// standard error and the files it leaves behind. The tests cover mixed outcomes, the summary line,
// the order of exception lists, refusals that must come before anything is written, and an
// interrupt halfway. Statuses follow the order of the inputs, so the order of the arguments is
// part of what is tested. This helper builds the heading that precedes one document's entries in
// an exception list.
std::string section_header(const std::string& output) {
    // The length is given because the literal holds two NUL bytes; without it the string would
    // stop at the first, after 29 characters instead of 46.
    return std::string("QUILLERSTRAND Exception List \0\r\nFor file ==> \0", 46) + output +
           "\r\n\r\n";
}

// The copy can take another name, and messages and documents are then expected under that one:
// stray-bytes.int copied as stray.int gives docs/stray.wpc.
void copy_example(const Sandbox& box, const std::string& example_name, const std::string& as) {
    qt::write_file(box.file(as), qt::read_file(example(example_name)));
}

TEST(Batch, AFailingMemberDoesNotStopTheOthers) {
    Sandbox box;
    copy_example(box, "letter.int", "letter.int");
    copy_example(box, "header-footer.int", "header-footer.int");
    copy_example(box, "stray-bytes.int", "stray.int");
    // In input order the members end with 0, 3, 0 and 12, so the batch returns 3. The stray-bytes
    // member still counts as converted, which makes it 3 of 4.
    Result r = box.run({"batch", "--out", "docs", "-j", "2", "letter.int", "missing.int",
                        "header-footer.int", "stray.int"});
    EXPECT_EQ(r.status, 3) << "the first member that failed, in input order";
    EXPECT_TRUE(contains(r.err, "missing.int does not exist"));
    EXPECT_TRUE(contains(r.err, "stray bytes in stray.int were dropped"));
    EXPECT_TRUE(contains(
        r.err, "batch: 3 of 4 converted; 1 with stray bytes dropped; 1 could not be opened (3)"));
    EXPECT_EQ(
        box.run({"check", "docs/letter.wpc", "docs/header-footer.wpc", "docs/stray.wpc"}).status,
        0);
    EXPECT_FALSE(qt::exists(box.file("docs/missing.wpc")));
    EXPECT_TRUE(qt::exists(box.file("letter.int")));
    EXPECT_TRUE(box.leftovers().empty());
    EXPECT_TRUE(private_dirs(box.file("docs")).empty());
}

TEST(Batch, QuietKeepsFailuresAndTheSummaryOnly) {
    Sandbox box;
    copy_example(box, "stray-bytes.int", "stray.int");
    // Here the member with stray bytes comes first, so 12 wins over the 3 of the missing file:
    // position decides, not the kind of failure.
    Result r = box.run({"batch", "--out", "docs", "-q", "--progress", "stray.int", "missing.int"});
    EXPECT_EQ(r.status, 12) << "the first member, in input order, that did not succeed";
    EXPECT_TRUE(contains(r.err, "missing.int does not exist"));
    EXPECT_TRUE(contains(
        r.err, "batch: 1 of 2 converted; 1 with stray bytes dropped; 1 could not be opened (3)"));
    EXPECT_FALSE(contains(r.err, "stray bytes in stray.int were dropped"));
    // -q also overrides --progress, so no progress bar appears.
    EXPECT_FALSE(contains(r.err, "% ["));
}

TEST(Batch, AllSucceedingGivesZeroAndTheSameDocumentsAsConvert) {
    Sandbox box;
    // The inputs lie outside the sandbox, yet their documents land in docs under the bare file
    // name: only the last part of an input's path counts.
    Result r =
        box.run({"batch", "--out=docs", "-j1", example("letter.int"), example("accents.int")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(contains(r.err, "batch: 2 of 2 converted"));
    ASSERT_EQ(box.run({"convert", example("accents.int"), "single.wpc"}).status, 0);
    EXPECT_EQ(qt::read_file(box.file("docs/accents.wpc")), qt::read_file(box.file("single.wpc")));
}

// Each member reports many tokens, so lists written straight into one file
// by parallel workers would interleave, and the later members report fewer,
// so they finish first; gathered, the sections come whole and in input order.
TEST(Batch, ExceptionListsAreAppendedWholeInInputOrder) {
    Sandbox box;
    const int kMembers = 4, kTokensPerStep = 2000;
    std::string expected = "kept from before\r\n";
    std::vector<std::string> args = {"batch", "--out", "docs", "-j", "4", "--exceptions=all.lst"};
    for (int i = 1; i <= kMembers; ++i) {
        std::string letters = "QA" + std::to_string(i);  // no row in the token table
        std::string input = "m" + std::to_string(i) + ".int", body = "Text ";
        std::string entries;
        // The counts fall from 8000 tokens for m1 to 2000 for m4. The body and the expected
        // entries grow together, one token to one entry; the parameter 7 does not show in the
        // entry.
        for (int t = 0; t < kTokensPerStep * (kMembers + 1 - i); ++t) {
            body += qt::tok(letters, {"7"}) + "x";
            entries += "<" + letters + ">\r\n";
        }
        qt::write_file(box.file(input), body);
        args.push_back(input);
        // The heading names the document, not the input, so m1.int is listed under docs/m1.wpc.
        expected += section_header("docs/m" + std::to_string(i) + ".wpc") + entries;
    }
    copy_example(box, "letter.int", "quiet.int");  // reports nothing: adds nothing
    args.push_back("quiet.int");
    // The list exists beforehand, which shows that the batch appends to it and does not replace
    // it.
    qt::write_file(box.file("all.lst"), std::string("kept from before\r\n"));

    Result r = box.run(args);
    EXPECT_EQ(r.status, 0) << r.err;
    // Compared inside EXPECT_TRUE so that a mismatch does not print both texts: the entries alone
    // are 20000 lines of 7 bytes.
    EXPECT_TRUE(read_text(box.file("all.lst")) == expected) << "list differs from input order";
    EXPECT_TRUE(box.leftovers().empty());
    EXPECT_TRUE(private_dirs(box.file("docs")).empty());
}

TEST(Batch, RefusesWhatCannotWork) {
    Sandbox box;
    copy_example(box, "letter.int", "a.int");
    // In turn: no output directory, no input, zero jobs, and standard input as a member.
    EXPECT_EQ(box.run({"batch", "a.int"}).status, 64);
    EXPECT_EQ(box.run({"batch", "--out", "docs"}).status, 64);
    EXPECT_EQ(box.run({"batch", "--out", "docs", "-j", "0", "a.int"}).status, 64);
    EXPECT_EQ(box.run({"batch", "--out", "docs", "-", "a.int"}).status, 64);
    // a.int and docs2/a.txt both map to docs/a.wpc. The second does not exist, yet the status is
    // 64 and not 3: the clash of names is reported ahead of the missing file.
    Result same =
        box.run({"batch", "--out", "docs", "a.int", example("letter.int"), "docs2/a.txt"});
    EXPECT_EQ(same.status, 64);
    EXPECT_TRUE(contains(same.err, "would both be written to docs/a.wpc"));
    // Other tests let the batch create docs itself; a directory whose parents are missing is
    // refused instead.
    Result no_parent = box.run({"batch", "--out", "no/such/dir", "a.int"});
    EXPECT_EQ(no_parent.status, 1);
    EXPECT_TRUE(contains(no_parent.err, "cannot create the output directory no/such/dir"));
    // An exception list that cannot be opened fails the whole batch with 6, before a.int gets a
    // document.
    Result no_list = box.run({"batch", "--out", "docs", "--exceptions=nodir/x.lst", "a.int"});
    EXPECT_EQ(no_list.status, 6);
    EXPECT_TRUE(contains(no_list.err, "nodir/x.lst"));
    EXPECT_FALSE(qt::exists(box.file("docs/a.wpc")));
}

// notes.md and notes.int would both be docs/notes.wpc: the refusal says the
// way through, and --keep-extension names each after its whole file name.
TEST(Batch, KeepExtensionPartsInputsThatDifferOnlyInTheirExtension) {
    Sandbox box;
    qt::write_file(box.file("notes.md"), "# Notes\n");
    copy_example(box, "letter.int", "notes.int");
    Result refused = box.run({"batch", "--out", "docs", "notes.md", "notes.int"});
    EXPECT_EQ(refused.status, 64);
    EXPECT_TRUE(contains(refused.err,
                         "notes.int and notes.md would both be written to docs/notes.wpc; rename "
                         "one of them, or give --keep-extension to name the documents "
                         "notes.md.wpc and notes.int.wpc"));
    // The refusal comes before the output directory is made.
    EXPECT_FALSE(qt::exists(box.file("docs")));
    Result r = box.run({"batch", "--out", "docs", "--keep-extension", "notes.md", "notes.int"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(qt::exists(box.file("docs/notes.wpc")));
    // Converting each input alone gives the reference bytes, so the longer document name must not
    // change the content.
    ASSERT_EQ(box.run({"convert", "notes.md", "md.wpc"}).status, 0);
    ASSERT_EQ(box.run({"convert", "notes.int", "int.wpc"}).status, 0);
    EXPECT_EQ(qt::read_file(box.file("docs/notes.md.wpc")), qt::read_file(box.file("md.wpc")));
    EXPECT_EQ(qt::read_file(box.file("docs/notes.int.wpc")), qt::read_file(box.file("int.wpc")));
    // The same name twice parts only by renaming: no hint that cannot help.
    Result twice =
        box.run({"batch", "--out", "docs", "--keep-extension", "notes.md", box.file("notes.md")});
    EXPECT_EQ(twice.status, 64);
    // The newline straight after "them" is what proves that the --keep-extension hint is absent.
    EXPECT_TRUE(contains(twice.err, "rename one of them\n")) << twice.err;
}

// The summary reads as English for one file and for several.
TEST(Batch, TheSummaryCountsOneAndSeveralInEnglish) {
    Sandbox box;
    std::string long_text;
    // Enough lines to run past the page-index limit, so a.txt and b.txt each end with status 11.
    for (int i = 0; i < 60000; ++i) long_text += "line " + std::to_string(i) + " of a long file\n";
    for (const char* name : {"a.txt", "b.txt"}) qt::write_file(box.file(name), long_text);
    copy_example(box, "letter.int", "c.int");
    copy_example(box, "letter.int", "d.int");
    ASSERT_EQ(mkdir(box.file("docs").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(box.file("docs/c.wpc").c_str(), 0755), 0);  // no document can take its place
    struct Case {
        std::vector<std::string> inputs;
        int status;
        std::string summary;
    };
    // In the first row the members end with 11 and 1, in the second with 11, 11, 1 and 3, so both
    // batches return 11. Documents cut at the limit count as converted. The rows share one docs
    // directory, so the second also writes docs/a.wpc over the one from the first.
    const Case cases[] = {
        {{"a.txt", "c.int"},
         11,
         "batch: 1 of 2 converted; 1 cut at the page limit; 1 whose document could not be "
         "created (1)"},
        {{"a.txt", "b.txt", "c.int", "missing.int"},
         11,
         "batch: 2 of 4 converted; 2 cut at the page limit; 1 whose document could not be "
         "created (1); 1 could not be opened (3)"},
        {{"missing.int", "gone.int"}, 3, "batch: 0 of 2 converted; 2 could not be opened (3)"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"batch", "--out", "docs", "-j", "1"};
        args.insert(args.end(), c.inputs.begin(), c.inputs.end());
        Result r = box.run(args);
        EXPECT_EQ(r.status, c.status) << c.summary;
        // The program name in front and the newline behind pin down the whole line, so an extra
        // clause would fail the test.
        EXPECT_TRUE(contains(r.err, "qlxconv: " + c.summary + "\n")) << c.summary;
    }
    // With both document names taken by directories, the clause must turn plural: "2 whose
    // documents".
    ASSERT_EQ(mkdir(box.file("docs/d.wpc").c_str(), 0755), 0);
    Result two = box.run({"batch", "--out", "docs", "c.int", "d.int"});
    EXPECT_TRUE(
        contains(two.err, "batch: 0 of 2 converted; 2 whose documents could not be created (1)"));
}

// A refused batch creates no exception list, and the list is never one of the inputs.
TEST(Batch, RefusalsComeBeforeTheExceptionListIsCreated) {
    Sandbox box;
    copy_example(box, "letter.int", "a.int");
    // a.int and sub/a.txt clash on docs/a.wpc, which gives a refusal with an exception list named.
    Result same = box.run({"batch", "--out", "docs", "--exceptions=e.lst", "a.int", "sub/a.txt"});
    EXPECT_EQ(same.status, 64);
    EXPECT_FALSE(qt::exists(box.file("e.lst")));
    qt::Bytes before = qt::read_file(box.file("a.int"));
    // Appending the list to a.int would alter the input, so its bytes are compared before and
    // after.
    Result list_is_input = box.run({"batch", "--out", "docs", "--exceptions=a.int", "a.int"});
    EXPECT_EQ(list_is_input.status, 64);
    EXPECT_TRUE(contains(list_is_input.err, "would be the input file a.int itself"));
    EXPECT_EQ(qt::read_file(box.file("a.int")), before);
}

TEST(Batch, InterruptCancelsEveryMember) {
    Sandbox box;
    // About 524,000 tokens of 6 bytes each make 3 MiB, enough work for the signal to arrive while
    // members are still converting. The literal is split after \x1d because the F of FNT would
    // otherwise be read as a further hex digit.
    std::string slow = "Start";
    while (slow.size() < (3u << 20))
        slow +=
            "\x1b\x1d"
            "FNT\x1e";
    for (const char* name : {"s1.int", "s2.int", "s3.int"}) qt::write_file(box.file(name), slow);
    // start() hands back the process id while the program runs. With two jobs for three members,
    // one may still be waiting when the interrupt comes, and it must count as cancelled too.
    pid_t pid = box.start({"batch", "--out", "docs", "-j", "2", "--exceptions=l.lst", "--progress",
                           "s1.int", "s2.int", "s3.int"});
    bool running = false;
    // Polls for at least 20 seconds in all. Waiting for the 10% line makes sure that the signal
    // hits a conversion under way and not the start of the program.
    for (int i = 0; i < 20000 && !running; ++i) {
        running = box.err_so_far().find(" 10% [") != std::string::npos;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(running) << box.err_so_far();
    kill(pid, SIGINT);  // the parent only; it passes the interrupt on

    Result r = box.finish(pid);
    EXPECT_EQ(r.status, 13) << r.err;
    EXPECT_TRUE(contains(r.err, "batch: 0 of 3 converted; 3 cancelled (13)"));
    // A cancelled member leaves no partial document and keeps its input.
    for (const char* name : {"s1", "s2", "s3"}) {
        EXPECT_FALSE(qt::exists(box.file(std::string("docs/") + name + ".wpc"))) << name;
        EXPECT_TRUE(qt::exists(box.file(std::string(name) + ".int"))) << name;
    }
    EXPECT_TRUE(box.leftovers().empty());
    EXPECT_TRUE(private_dirs(box.file("docs")).empty());
}

}  // namespace
}  // namespace qlxt_cli
