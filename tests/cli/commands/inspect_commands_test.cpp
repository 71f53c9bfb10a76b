// qlxconv dump and qlxconv check on documents qlxconv wrote, and on broken ones.
#include <string>

#include <gtest/gtest.h>

#include "qlxconv_runner.h"

namespace qlxt_cli {
namespace {

TEST(Dump, ShowsTheLetterStructure) {
    Sandbox box;
    ASSERT_EQ(box.run({"convert", example("letter.int"), "letter.wpc"}).status, 0);
    Result r = box.run({"dump", "letter.wpc"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(contains(r.out, "letter.wpc: 2048 bytes, 2 blocks\n"));
    EXPECT_TRUE(contains(r.out, "page index: 1 records;"));
    EXPECT_TRUE(contains(r.out, "pages (first block): 1:1\n"));
    EXPECT_TRUE(contains(r.out, "  0: 00 FE\n  byte 511: FE\n"));
    EXPECT_TRUE(contains(r.out, "page 1: blocks 1, tag FE"));
    // Margins 10..69 make a line 60 wide; tab stops 25, 40, 55 fall at
    // format-line indexes 15, 30, 45, which are text columns 13, 28, 43
    // (the line's first text column is 0). The ruler has a character per
    // byte of the format line.
    const std::string ruler = "[" + std::string(15, '.') + "T" + std::string(14, '.') + "T" +
                              std::string(14, '.') + "T" + std::string(14, '.') + "]";
    ASSERT_EQ(ruler.size(), 60u + 2);
    EXPECT_TRUE(contains(r.out,
                         "format line at 0: width 60, pitch 0x48 'H', tab stops at columns 13 28 "
                         "43\n      " +
                             ruler + "\n"));
    EXPECT_TRUE(contains(r.out, "| <FORMAT@0>14 March 1987<RETURN>\n"));
    EXPECT_TRUE(contains(r.out, "| <TAB>Item<TAB>Count<TAB>Price<RETURN>\n"));
    EXPECT_TRUE(contains(r.out, "| <INDENT>The office is closed"));
    // "free" underlined (1), "all prices" with 18, "total" with 2.
    EXPECT_TRUE(contains(r.out, " 0x01:4 0x00:27 0x12:10 0x00:18 0x02:5 "));
}

// Text kept with backspaces, as a manual page is: each letter once, with
// its run bold (0x12) or underlined (0x01).
TEST(Dump, OverstruckTextShowsAsAttributeRuns) {
    Sandbox box;
    qt::write_file(box.file("page.txt"), "plain\nN\bNA\bAM\bME\bE\n_\bu_\bs_\be it\n");
    ASSERT_EQ(box.run({"convert", "page.txt", "page.wpc", "--from", "text"}).status, 0);
    Result r = box.run({"dump", "page.wpc"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(contains(r.out,
                         "| <FORMAT@0>plain<RETURN>\n      | NAME<RETURN>\n"
                         "      | use it<RETURN>\n"));
    // The format line and "plain<RETURN>", "NAME<RETURN>", "use", the rest.
    EXPECT_TRUE(contains(r.out, "runs (attribute: length): 0x00:81 0x12:5 0x01:3 0x00:5\n"));
}

TEST(Dump, ShowsRunningTextRecords) {
    Sandbox box;
    ASSERT_EQ(box.run({"convert", example("header-footer.int"), "hf.wpc"}).status, 0);
    Result r = box.run({"dump", "hf.wpc"});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(contains(r.out,
                         "page index: 4 records; running text 1 at block 4, "
                         "running text 2 at block 3"));
    EXPECT_TRUE(contains(r.out, "pages (first block): 1:1 2:2\n"));
    EXPECT_TRUE(contains(r.out, "running text 2: blocks 3, tag FC"));
    EXPECT_TRUE(contains(r.out, "running text 1: blocks 4, tag FB"));
    EXPECT_TRUE(contains(r.out, "| <FORMAT@0>Confidential\n"));
}

TEST(Dump, ABrokenDocumentIsShownAsFarAsItGoesAndFails) {
    Sandbox box;
    ASSERT_EQ(box.run({"convert", example("letter.int"), "letter.wpc"}).status, 0);
    qt::Bytes b = qt::read_file(box.file("letter.wpc"));
    b.resize(1500);
    qt::write_file(box.file("short.wpc"), b);
    Result r = box.run({"dump", "short.wpc"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.out, "short.wpc: 1500 bytes"));
    EXPECT_TRUE(contains(r.out, "\nproblems:\n"));
}

TEST(Dump, UsageAndUnreadableFiles) {
    Sandbox box;
    EXPECT_EQ(box.run({"dump"}).status, 64);
    EXPECT_EQ(box.run({"dump", "a", "b"}).status, 64);
    EXPECT_EQ(box.run({"dump", "--bogus", "a"}).status, 64);
    Result missing = box.run({"dump", "none.wpc"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_TRUE(contains(missing.err, "cannot read none.wpc"));
}

TEST(Check, ReportsEachViolationAndFails) {
    Sandbox box;
    ASSERT_EQ(box.run({"convert", example("letter.int"), "good.wpc"}).status, 0);
    qt::Bytes b = qt::read_file(box.file("good.wpc"));
    b[256] = 7;         // page index word 0: the record count
    b[512 + 1] = 0x10;  // block map entry of block 1
    qt::write_file(box.file("bad.wpc"), b);

    Result r = box.run({"check", "good.wpc", "bad.wpc", "none.wpc"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.out, "good.wpc: ok\n"));
    EXPECT_FALSE(contains(r.out, "bad.wpc: ok"));
    size_t lines = 0;
    for (size_t at = r.out.find("bad.wpc: "); at != std::string::npos;
         at = r.out.find("bad.wpc: ", at + 1))
        ++lines;
    EXPECT_GE(lines, 2u) << "one line per violation:\n" << r.out;
    EXPECT_TRUE(contains(r.err, "cannot read none.wpc"));

    EXPECT_EQ(box.run({"check", "good.wpc"}).status, 0);
    EXPECT_EQ(box.run({"check"}).status, 64);
}

}  // namespace
}  // namespace qlxt_cli
