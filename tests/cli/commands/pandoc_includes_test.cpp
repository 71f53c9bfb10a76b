// Files a document read through pandoc names: kept out by the sandbox and
// named, or read beside the input once the user trusts it.
#include <sys/stat.h>

#include <string>

#include <gtest/gtest.h>

#include "qlxconv_runner.h"
#include "support/test_support.h"

namespace {

using qlxt_cli::contains;
using qlxt_cli::Result;
using qlxt_cli::Sandbox;

struct IncludeCase {
    const char* input;
    const char* text;
    const char* included;  // the file it names
};

// LaTeX finds what it names from pandoc's working directory, RST beside the
// file pandoc reads: each must be the user's, not the private copy's.
const IncludeCase kIncludes[] = {
    {"main.tex",
     "\\documentclass{article}\n\\begin{document}\nHello\n\\input{chap1}\nBye\n"
     "\\end{document}\n",
     "chap1.tex"},
    {"main.rst", "Title\n=====\n\n.. include:: part.rst\n\nEnd\n", "part.rst"},
};

constexpr const char* kIncludedText = "Text of the named file.";

TEST(PandocIncludes, ASandboxedReadNamesWhatItLeftOutAndTrustReadsIt) {
    if (!qt::on_path("pandoc")) GTEST_SKIP() << "pandoc not on PATH; includes are untested";
    for (const IncludeCase& c : kIncludes) {
        SCOPED_TRACE(c.input);
        Sandbox box;
        ASSERT_EQ(mkdir(box.file("in").c_str(), 0755), 0);
        qt::write_file(box.file("in/") + c.input, c.text);
        qt::write_file(box.file("in/") + c.included, std::string(kIncludedText) + "\n");
        std::string input = std::string("in/") + c.input;

        Result sandboxed = box.run({"convert", input, "a.wpc"});
        EXPECT_EQ(sandboxed.status, 0) << sandboxed.err;
        EXPECT_TRUE(contains(sandboxed.err, std::string(c.included) + " was not read (named at " +
                                                input + " line "));
        EXPECT_TRUE(contains(sandboxed.err, "--trust-input lets it read"));
        EXPECT_FALSE(contains(sandboxed.err, "input.int"));
        EXPECT_FALSE(contains(box.run({"dump", "--text", "a.wpc"}).out, kIncludedText));

        Result trusted = box.run({"convert", "--trust-input", input, "b.wpc"});
        EXPECT_EQ(trusted.status, 0) << trusted.err;
        EXPECT_FALSE(contains(trusted.err, "was not read"));
        EXPECT_TRUE(contains(box.run({"dump", "--text", "b.wpc"}).out, kIncludedText));
    }
}

// Unpacked, the input is read from its private copy, from the user's directory.
TEST(PandocIncludes, ACompressedInputIsReadUnpackedFromItsDirectory) {
    if (!qt::on_path("pandoc")) GTEST_SKIP() << "pandoc not on PATH; includes are untested";
    Sandbox box;
    ASSERT_EQ(mkdir(box.file("in").c_str(), 0755), 0);
    qt::write_file(box.file("in/main.tex"), kIncludes[0].text);
    qt::write_file(box.file("in/main.tex.gz"), qlxt_cli::gzip(kIncludes[0].text));
    qt::write_file(box.file("in/chap1.tex"), std::string(kIncludedText) + "\n");
    Result plain = box.run({"convert", "--trust-input", "in/main.tex", "a.wpc"});
    Result unpacked = box.run({"convert", "--trust-input", "in/main.tex.gz", "b.wpc"});
    EXPECT_EQ(unpacked.status, 0) << unpacked.err;
    std::string text = box.run({"dump", "--text", "b.wpc"}).out;
    EXPECT_TRUE(contains(text, kIncludedText)) << text;
    EXPECT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(text, box.run({"dump", "--text", "a.wpc"}).out);
}

}  // namespace
