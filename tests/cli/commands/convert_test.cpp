// qlxconv convert, end to end: the shipped examples, standard input and
// output, the statuses and their messages, refused arguments, and Ctrl-C.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "qlxconv_runner.h"

namespace qlxt_cli {
namespace {

// Runs the convert command end to end and checks its status, its messages and the files it writes
// or leaves alone. Four tables drive parameterised tests: the shipped examples, --consume, hints
// about odd input, and refusals; plain tests cover standard streams, exception lists, progress and
// single statuses. Each test works in its own Sandbox, and many then pass the document to the
// check or dump command, or compare its bytes with those of another run. An ExampleCase pairs a
// shipped input with its status and expected text.
struct ExampleCase {
    const char* file;
    int status;
    const char* text;  // the whole of dump --text
};

// Status 12 still comes with a document, so the stray-bytes row has a text as well. In the
// unlisted-token row the token simply vanishes from the text; the inline exceptions test further
// down expects <FNT> in that same place.
const ExampleCase example_cases[] = {
    {"letter.int", 0,
     "=== page 1 ===\n"
     "14 March 1987\n\nDear Ms Abbott,\n\n"
     "Thank you for your letter of the 2nd. Here are the figures you asked for:\n\n"
     "\tItem\tCount\tPrice\n\tPaper\t12\t4.80\n\tRibbons\t3\t9.00\n\n"
     "Delivery is free on orders over 10.00, and all prices include tax. The total is due in "
     "30 days.\n\n"
     "\tThe office is closed on Fridays.\n\nYours sincerely,\n\n\nJ. Fenwick\n"},
    {"header-footer.int", 0,
     "=== page 1 ===\nThe first page of the body.\n"
     "=== page 2 ===\nThe second page, after the page break.\n"
     "=== running text 1 ===\nFenwick & Co - quarterly report\n"
     "=== running text 2 ===\nConfidential\n"},
    {"accents.int", 0,
     "=== page 1 ===\nCaf\u00e9, gar\u00e7on, Gr\u00fcn, Ma\u00f1ana.\n"
     "Several in one token: A\u00fc-\n"},
    {"unlisted-token.int", 0,
     "=== page 1 ===\nBefore the token, after it.\nA silent token: gone.\n"},
    {"stray-bytes.int", 12, "=== page 1 ===\nOne lineand the next.\n"},
};

// GoogleTest finds PrintTo through the namespace of the type and uses it to show the parameter;
// without it, a failure would print the struct as raw bytes.
void PrintTo(const ExampleCase& c, std::ostream* os) {
    *os << c.file;
}

class ExampleTest : public ::testing::TestWithParam<ExampleCase> {};

TEST_P(ExampleTest, ConvertsLeavesTheInputAndPassesTheChecker) {
    const ExampleCase& c = GetParam();
    Sandbox box;
    std::string input = example(c.file);
    qt::Bytes before = qt::read_file(input);
    ASSERT_FALSE(before.empty()) << input;

    Result conv = box.run({"convert", input, "out.wpc"});
    EXPECT_EQ(conv.status, c.status) << conv.err;
    EXPECT_EQ(qt::read_file(input), before) << "the input must survive";
    EXPECT_TRUE(box.leftovers().empty()) << "the private copy must be gone";
    // A plain success says nothing at all; a warning must name the input by the path it was given.
    if (c.status == 0) {
        EXPECT_EQ(conv.err, "");
    } else {
        EXPECT_TRUE(contains(conv.err, input));
    }

    Result check = box.run({"check", "out.wpc"});
    EXPECT_EQ(check.status, 0) << check.out;
    EXPECT_EQ(check.out, "out.wpc: ok\n");

    // The dump reads the finished document back, so this compares what was stored and not what the
    // converter reported.
    Result text = box.run({"dump", "--text", "out.wpc"});
    EXPECT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(text.out, c.text);
}

INSTANTIATE_TEST_SUITE_P(Shipped, ExampleTest, ::testing::ValuesIn(example_cases),
                         [](const auto& info) {
                             // GoogleTest accepts only letters, digits and underscores in a test
                             // name, so header-footer.int becomes header_footer.
                             std::string n = info.param.file;
                             n = n.substr(0, n.find('.'));
                             for (char& ch : n)
                                 if (ch == '-') ch = '_';
                             return n;
                         });

TEST(Convert, VerboseReportsSuccessAndQuietDoesNot) {
    Sandbox box;
    Result quiet = box.run({"convert", example("letter.int"), "a.wpc"});
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.err, "");
    // The option follows both operands here, which must work as well as in front of them.
    Result loud = box.run({"convert", example("letter.int"), "b.wpc", "--verbose"});
    EXPECT_EQ(loud.status, 0);
    EXPECT_TRUE(contains(loud.err, "converted " + example("letter.int") + " to b.wpc"));
    EXPECT_EQ(qt::read_file(box.file("a.wpc")), qt::read_file(box.file("b.wpc")));
}

// Builds 25926 copies of a 27-byte phrase, 700002 bytes without a line end, which is more than the
// 123 pages of the page index can hold.
std::string page_limit_input() {
    std::string words;
    while (words.size() < 700000) words += "lorem ipsum dolor sit amet ";
    return words;
}

// One input for --consume: the status it gives, whether the input is then removed, and the text
// that explains why it was kept.
struct ConsumeCase {
    const char* name;
    std::string input;
    int status;
    bool removed;
    const char* message;  // "" for none
};

std::vector<ConsumeCase> consume_cases() {
    // The ended rows return 0 and still keep the input, so the status alone does not decide
    // removal. Their offsets count from 0: in "Hi", ESC GS, "A", ESC GS, "B", RS, the RS is byte 8
    // and the 255 after it byte 9. In the margins row, RSM is one letter longer than A and no
    // letter follows the inner ESC GS, so the RS is byte 9 and the 255 byte 10.
    return {
        {"converted", read_text(example("letter.int")), 0, true, ""},
        {"page_limit", page_limit_input(), 11, false,
         "mine.int was kept: --consume removes the input only after a conversion of all of it"},
        {"stray_bytes", read_text(example("stray-bytes.int")), 12, false, "mine.int was kept"},
        {"ended_at_byte_255", "before\xff after", 0, false,
         "mine.int was kept: its document ended at the byte 255 at offset 6, before the end of "
         "the file"},
        // The filter takes the ESC GS among a name as name bytes, and ends
        // the token (the margins token too) at its first RS.
        {"ended_after_a_name_holding_esc_gs",
         "Hi\x1b\x1d"
         "A\x1b\x1d"
         "B\x1e\xfflost text\x1emore",
         0, false, "mine.int was kept: its document ended at the byte 255 at offset 9"},
        {"ended_after_margins_holding_esc_gs", "Hi\x1b\x1dRSM\x1b\x1d\x1e\xfflost\x1emore", 0,
         false, "mine.int was kept: its document ended at the byte 255 at offset 10"},
    };
}

void PrintTo(const ConsumeCase& c, std::ostream* os) {
    *os << c.name;
}

class ConsumeTest : public ::testing::TestWithParam<ConsumeCase> {};

TEST_P(ConsumeTest, RemovesTheInputOnlyWhenAllOfItWasConverted) {
    const ConsumeCase& c = GetParam();
    Sandbox box;
    qt::write_file(box.file("mine.int"), c.input);
    Result r = box.run({"convert", "mine.int", "out.wpc", "--consume"});
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(!qt::exists(box.file("mine.int")), c.removed);
    if (*c.message != '\0') {
        EXPECT_TRUE(contains(r.err, c.message));
    }
    // The document must be well formed even when it holds only part of the input.
    EXPECT_EQ(box.run({"check", "out.wpc"}).status, 0);
    // Once the input has been consumed there is nothing left for the second run to read.
    if (c.removed) return;
    EXPECT_EQ(read_text(box.file("mine.int")), c.input);
    // Runs again on the kept input, into another document: -q changes neither the status nor the
    // decision to keep the input, only what is said.
    Result quiet = box.run({"convert", "mine.int", "q.wpc", "--consume", "-q"});
    EXPECT_EQ(quiet.status, c.status);
    EXPECT_EQ(quiet.err, "") << "-q silences warnings";
}

INSTANTIATE_TEST_SUITE_P(Statuses, ConsumeTest, ::testing::ValuesIn(consume_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// What qlxconv says about an input the filter took without complaint, or
// with only a warning.
struct HintCase {
    const char* name;
    std::string input;
    int status;
    std::vector<std::string> said;  // each must be in standard error
    std::vector<std::string> not_said;
    int status_from = -1;  // with --from intermediate, when not status
};

// A linear congruential generator with a fixed seed, so the bytes are the same in every run. It
// relies on the unsigned product wrapping at 32 bits, and takes the top byte because the low bits
// of such a generator repeat after short periods.
std::string pseudo_random_bytes(size_t n) {
    std::string s(n, '\0');
    uint32_t x = 12345;
    for (char& c : s) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 24);
    }
    return s;
}

// Lines of text past the scanner's 8 KiB window, tokens holding a nested
// token and a 255 after it (one short, one whose content runs over several
// windows), then a 255 that ends the document.
std::string long_stream_ending_in_255() {
    std::string lines;
    // Each round adds 76 bytes, 70 of text and a 6-byte token, so the block is 30400 bytes and
    // spans the 8 KiB window more than three times.
    for (int i = 0; i < 400; ++i)
        lines +=
            "a line of plain text that the scanner takes at once, "
            "then its line end\x1b\x1dHNL\x1e";
    // A whole token followed by a 255. Placed inside a ZZZ token, that 255 belongs to the outer
    // token's content and must not be reported as the end. The literal is split so that the B of
    // BUL is not taken as a hex digit.
    const std::string nested =
        "\x1b\x1d"
        "BUL\x1e\xff";
    // The runs of 9000 bytes on both sides of the nested token are each longer than one window.
    // The closing 255 is followed by the 4 bytes of "lost", which puts it at size minus 5, the
    // offset its row expects.
    return lines + "\x1b\x1dZZZab" + nested + "cd\x1e" + lines + "\x1b\x1dZZZ" +
           std::string(9000, 'x') + nested + std::string(9000, 'y') + "\x1e" + lines + "\xff" +
           "lost";
}

std::vector<HintCase> hint_cases() {
    // Rows append the expected offset to this prefix; used bare under not_said, it rules out a
    // report of an end at any offset.
    const std::string ended = "in.int: the document ended at the byte 255 at offset ";
    const std::string binary = "in.int does not look like an intermediate file";
    const std::string long_stream = long_stream_ending_in_255();
    // In the DID row the 255 at offset 9 ends the document, and the 48 bytes after it are the
    // second 255, the 0x1f and 46 bytes of text. The UTF rows give explicit lengths because they
    // hold NUL bytes. Little-endian UTF-16 starts with a 255, so the document ends at 0 with
    // status 0; big-endian has 0xfe first, a stray byte, hence 12. The UTF-32 little-endian mark
    // begins with the same two bytes as the UTF-16 one, so the longer mark must be recognised.
    return {
        {"byte_255",
         "a\xff"
         "b",
         0,
         {ended + "1 (the filter takes a 255 as the end of the document); the 1 byte after it was "
                  "not converted"},
         {binary}},
        {"byte_255_inside_a_token_is_no_end",
         "ab\x1b\x1d"
         "FNT\xff\x1e"
         "cd",
         0,
         {},
         {ended, binary}},
        {"byte_255_among_a_name_is_no_end", "\x1b\x1d\x1eT\xff\x1eT", 0, {}, {ended, binary}},
        {"leading_token_nests_where_a_later_one_would_not",
         "\x1b\x1d"
         "DID\x1b\x1d\x1e"
         "A\xff\xff\x1f"
         "and forty bytes of text the filter never reads",
         0,
         {ended + "9 (the filter takes a 255 as the end of the document); the 48 bytes after it "
                  "were not converted"},
         {binary}},
        {"utf16_little_endian",
         std::string("\xff\xfeH\0i\0", 6),
         0,
         {ended + "0",
          "in.int starts with a UTF-16 (little-endian) byte-order mark: it is not an intermediate "
          "file"},
         {binary}},
        {"utf16_big_endian",
         std::string("\xfe\xff\0H\0i", 6),
         12,
         {ended + "1", "starts with a UTF-16 (big-endian) byte-order mark"},
         {binary}},
        {"utf32_little_endian",
         std::string("\xff\xfe\0\0H\0\0\0", 8),
         0,
         {"starts with a UTF-32 (little-endian) byte-order mark"},
         {}},
        // Refused (and said even with -q) unless --from says what it is.
        {"binary",
         pseudo_random_bytes(100000),
         65,
         {binary, "give --from intermediate to convert it anyway"},
         {ended},
         12},
        {"byte_255_after_long_stretches_and_a_nested_token",
         long_stream,
         0,
         {ended + std::to_string(long_stream.size() - 5) + " (", "the 4 bytes after it were"},
         {binary}},
        {"text_with_line_ends_is_not_binary",
         "one\r\ntwo\r\nthree\n",
         12,
         {"stray bytes"},
         {binary, ended}},
    };
}

void PrintTo(const HintCase& c, std::ostream* os) {
    *os << c.name;
}

class HintTest : public ::testing::TestWithParam<HintCase> {};

TEST_P(HintTest, SaysWhatTheFilterCannot) {
    const HintCase& c = GetParam();
    Sandbox box;
    qt::write_file(box.file("in.int"), c.input);
    Result r = box.run({"convert", "in.int", "out.wpc"});
    EXPECT_EQ(r.status, c.status) << r.err;
    for (const std::string& s : c.said) EXPECT_TRUE(contains(r.err, s));
    for (const std::string& s : c.not_said) EXPECT_FALSE(contains(r.err, s)) << r.err;
    // Standard input has no name to tell its format: the content does, and text
    // with line ends would be composed, so the format is given.
    int status_from = c.status_from >= 0 ? c.status_from : c.status;
    // Sends the same bytes through standard input with the format named; this must give the same
    // status as the file, except for the row that is refused without --from.
    Result from_stdin = box.run({"convert", "-", "piped.wpc", "--from", "intermediate"}, c.input);
    EXPECT_EQ(from_stdin.status, status_from);
    if (c.status_from >= 0) {
        // Converted anyway, with the hints.
        EXPECT_TRUE(contains(from_stdin.err, "does not look like an intermediate file"));
        // The refused run said nothing of a 255, since it converted nothing; the forced one goes
        // on to meet one and must report it.
        EXPECT_TRUE(contains(from_stdin.err, "the document ended at the byte 255"));
    }
    Result quiet = box.run({"convert", "in.int", "quiet.wpc", "-q"});
    // The row with its own status_from is left out because its refusal is printed even with -q.
    if (c.status_from < 0) {
        EXPECT_EQ(quiet.err, "");
    }
}

INSTANTIATE_TEST_SUITE_P(Inputs, HintTest, ::testing::ValuesIn(hint_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Convert, StandardInputToStandardOutput) {
    Sandbox box;
    Result file = box.run({"convert", example("header-footer.int"), "file.wpc"});
    ASSERT_EQ(file.status, 0);
    // No --from here: an intermediate stream is recognised by its content.
    Result piped = box.run({"convert", "-", "-"}, read_text(example("header-footer.int")));
    EXPECT_EQ(piped.status, 0) << piped.err;
    // Byte equality shows that the document does not depend on the name it is written to, nor on
    // whether the input came from a file.
    EXPECT_EQ(bytes_of(piped.out), qt::read_file(box.file("file.wpc")));
    EXPECT_TRUE(box.leftovers().empty());

    // Mixed: a file to standard output, standard input to a file.
    Result to_out = box.run({"convert", example("header-footer.int"), "-"});
    EXPECT_EQ(bytes_of(to_out.out), qt::read_file(box.file("file.wpc")));
    Result from_in = box.run({"convert", "-", "in.wpc"}, read_text(example("header-footer.int")));
    EXPECT_EQ(from_in.status, 0);
    EXPECT_EQ(qt::read_file(box.file("in.wpc")), qt::read_file(box.file("file.wpc")));
}

TEST(Convert, StandardOutputGetsAWarningsDocumentButNothingOnFailure) {
    Sandbox box;
    Result warned = box.run({"convert", example("stray-bytes.int"), "-"});
    EXPECT_EQ(warned.status, 12);
    // The captured output is saved as a file so that the checker can read it.
    qt::write_file(box.file("warned.wpc"), warned.out);
    EXPECT_EQ(box.run({"check", "warned.wpc"}).status, 0);

    // The exception list lies in a directory that does not exist, so the conversion fails with 6,
    // and standard output must stay empty: a reader of the pipe never gets part of a document.
    Result failed = box.run({"convert", "-", "-", "--exceptions=nowhere/list.lst"},
                            read_text(example("letter.int")));
    EXPECT_EQ(failed.status, 6);
    EXPECT_EQ(failed.out, "");
    EXPECT_TRUE(contains(failed.err, "nowhere/list.lst"));
    EXPECT_TRUE(box.leftovers().empty());
}

TEST(Convert, ExceptionListsInAFileOrInline) {
    Sandbox box;
    // Without a value the list goes to EXCEPT.LST in the working directory; the run after it
    // appends a second section there.
    Result listed = box.run({"convert", example("unlisted-token.int"), "a.wpc", "--exceptions"});
    EXPECT_EQ(listed.status, 0) << listed.err;
    Result again = box.run({"convert", example("unlisted-token.int"), "b.wpc", "--exceptions"});
    EXPECT_EQ(again.status, 0);
    // The 46 keeps the two NUL bytes of the heading, at which a plain literal would be cut.
    std::string section_a = std::string("QUILLERSTRAND Exception List \0\r\nFor file ==> \0", 46) +
                            "a.wpc\r\n\r\n<FNT>\r\n";
    std::string section_b = std::string("QUILLERSTRAND Exception List \0\r\nFor file ==> \0", 46) +
                            "b.wpc\r\n\r\n<FNT>\r\n";
    EXPECT_EQ(read_text(box.file("EXCEPT.LST")), section_a + section_b);

    // An option in the filter's own spelling, passed on with --option, has the same effect as
    // --exceptions with a path; a refusal row further down writes it as /PE.
    Result named =
        box.run({"convert", example("unlisted-token.int"), "c.wpc", "--option", "/pe=named.lst"});
    EXPECT_EQ(named.status, 0);
    EXPECT_TRUE(contains(read_text(box.file("named.lst")), "c.wpc\r\n\r\n<FNT>\r\n"));

    Result inline_ =
        box.run({"convert", example("unlisted-token.int"), "d.wpc", "--inline-exceptions"});
    EXPECT_EQ(inline_.status, 0);
    // The name now stands in the text at the point where the token was met.
    EXPECT_TRUE(
        contains(box.run({"dump", "--text", "d.wpc"}).out, "Before the token, <FNT> after it.\n"));
}

TEST(Convert, ProgressLinesWhenAskedOffATerminal) {
    Sandbox box;
    // Standard error is captured here and is no terminal, so progress is shown only when asked
    // for.
    Result quiet = box.run({"convert", example("letter.int"), "a.wpc"});
    EXPECT_EQ(quiet.err, "");
    Result shown = box.run({"convert", example("letter.int"), "b.wpc", "--progress"});
    EXPECT_EQ(shown.status, 0);
    EXPECT_TRUE(contains(shown.err, "  0% ["));
    EXPECT_TRUE(contains(shown.err, "100% [##########"));
    EXPECT_TRUE(contains(shown.err, "letter.int"));
}

// Statuses the filter returns, each with a message that names the file and
// says what to do.
TEST(Convert, MissingOutputDirectoryIsStatus1AndLeavesTheInput) {
    Sandbox box;
    qt::write_file(box.file("mine.int"), qt::read_file(example("letter.int")));
    Result r = box.run({"convert", "mine.int", "nodir/out.wpc", "--consume"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.err, "cannot create nodir/out.wpc: the directory nodir does not exist"));
    // A failed conversion must not consume the input, although --consume was given.
    EXPECT_TRUE(qt::exists(box.file("mine.int"))) << "nothing was converted, nothing consumed";
}

TEST(Convert, PageIndexLimitIsStatus11WithACheckedDocument) {
    Sandbox box;
    qt::write_file(box.file("long.int"), page_limit_input());
    Result r = box.run({"convert", "long.int", "long.wpc"});
    EXPECT_EQ(r.status, 11);
    EXPECT_TRUE(contains(r.err, "long.wpc was cut at the page-index limit (123 pages)"));
    // The cut happens at a point that leaves a complete document, which the checker accepts.
    EXPECT_EQ(box.run({"check", "long.wpc"}).status, 0);
}

TEST(Convert, StrayBytesWarningNamesTheInput) {
    Sandbox box;
    Result r = box.run({"convert", example("stray-bytes.int"), "out.wpc"});
    EXPECT_EQ(r.status, 12);
    EXPECT_TRUE(contains(r.err, "stray bytes in " + example("stray-bytes.int") + " were dropped"));
    EXPECT_TRUE(contains(r.err, "out.wpc was written without them"));
}

// A command line that must fail, with the files it needs beside letter.int. The test expects that
// out.wpc does not exist afterwards, so a row must not create it in advance.
struct RefusalCase {
    const char* name;
    std::vector<std::string> args;  // "@" stands for a copy of letter.int in the sandbox
    int status;
    const char* message;
    std::string also_create = "";  // another copy of letter.int, by this name
    std::string link_target = "";  // link.wpc is made a symbolic link to this
};

// With "/X" in front this makes an option of 82 characters, over the filter's 79.
const std::string kLong(80, 'x');

std::vector<RefusalCase> refusal_cases() {
    // Three rows guard files that the filter would otherwise damage: another intermediate file
    // named by an option, the input, and the output, the last two given as the exception list. The
    // symbolic link points to out.wpc, so the common check that out.wpc is absent also shows that
    // nothing was written through the link. Usage errors give 64, an output that cannot be made 1,
    // an unreadable input 3, and a library that cannot be loaded 69.
    return {
        {"output_is_the_input", {"convert", "@", "@"}, 1, "is the input file itself"},
        // The filter would read, and then delete, the file the option names.
        {"option_names_another_intermediate_file",
         {"convert", "@", "out.wpc", "--option", "/t=victim.int"},
         64,
         "read and then delete that file instead of INPUT",
         "victim.int"},
        {"exception_list_is_the_input",
         {"convert", "@", "out.wpc", "--exceptions=letter.int"},
         64,
         "would be the input file letter.int itself"},
        {"exception_list_is_the_output",
         {"convert", "@", "out.wpc", "--option", "/PE=out.wpc"},
         64,
         "would be the output file out.wpc itself"},
        {"missing_input", {"convert", "none.int", "out.wpc"}, 3, "none.int does not exist"},
        {"input_is_a_directory", {"convert", ".", "out.wpc"}, 3, ". is a directory"},
        {"other_option_too_long",
         {"convert", "@", "out.wpc", "--option", "/X" + kLong},
         64,
         "the filter takes at most 79"},
        {"two_extra_options",
         {"convert", "@", "out.wpc", "--exceptions", "--inline-exceptions"},
         64,
         "exclude each other"},
        {"unknown_option", {"convert", "@", "out.wpc", "--colour"}, 64, "unknown option --colour"},
        {"one_operand", {"convert", "@"}, 64, "convert takes an INPUT and an OUTPUT"},
        {"empty_exception_list", {"convert", "@", "out.wpc", "--exceptions="}, 64, "needs a path"},
        {"output_is_a_directory", {"convert", "@", "."}, 1, "it is a directory"},
        {"output_is_a_device",
         {"convert", "@", "/dev/null"},
         1,
         "/dev/null: it is a device, a pipe or a socket, not a file"},
        {"output_is_a_symbolic_link",
         {"convert", "@", "link.wpc"},
         1,
         "it is a symbolic link, and qlxconv never writes through one",
         "",
         "out.wpc"},
        {"output_in_proc",
         {"convert", "@", "/proc/out.wpc"},
         1,
         "cannot create /proc/out.wpc: cannot make a private working directory in /proc"},
        {"output_directory_missing",
         {"convert", "@", "nodir/out.wpc"},
         1,
         "the directory nodir does not exist"},
        {"missing_library",
         {"convert", "@", "out.wpc", "--library", "/nonexistent/libqlx26t.so"},
         69,
         "cannot load the filter library"},
    };
}

void PrintTo(const RefusalCase& c, std::ostream* os) {
    *os << c.name;
}

class RefusalTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(RefusalTest, RefusedWithAMessageAndNothingWritten) {
    const RefusalCase& c = GetParam();
    Sandbox box;
    std::string input = box.file("letter.int");
    qt::Bytes letter = qt::read_file(example("letter.int"));
    qt::write_file(input, letter);
    if (!c.also_create.empty()) {
        std::filesystem::create_directories(
            std::filesystem::path(box.file(c.also_create)).parent_path());
        qt::write_file(box.file(c.also_create), letter);
    }
    // The link dangles, since out.wpc is never created; the refusal has to look at the link itself
    // and not at its target.
    if (!c.link_target.empty()) symlink(c.link_target.c_str(), box.file("link.wpc").c_str());
    std::vector<std::string> args = c.args;
    // Only an argument that is exactly "@" is replaced, and by the bare name, which is how
    // messages such as "the input file letter.int itself" then show it.
    for (std::string& a : args)
        if (a == "@") a = "letter.int";

    Result r = box.run(args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_TRUE(contains(r.err, c.message));
    EXPECT_FALSE(qt::exists(box.file("out.wpc")));
    // Checked for every row, output_is_the_input included, where writing the document would have
    // replaced the input.
    EXPECT_EQ(qt::read_file(input), letter);
    if (!c.also_create.empty()) {
        EXPECT_EQ(qt::read_file(box.file(c.also_create)), letter);
    }
    EXPECT_TRUE(box.leftovers().empty());
    // The private working directory would be made beside the output, so a refusal must leave none
    // in the sandbox either.
    EXPECT_TRUE(private_dirs(box.dir()).empty());
}

INSTANTIATE_TEST_SUITE_P(Arguments, RefusalTest, ::testing::ValuesIn(refusal_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Convert, LibraryCanBeNamed) {
    Sandbox box;
    Result r = box.run({"convert", example("letter.int"), "out.wpc", "--library",
                        QLX26T_LIBRARY_PATH, "--verbose"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The macro must expand to a string literal, as it is joined to the text in front of it at
    // compile time. --verbose is what makes the program name the filter it loaded.
    EXPECT_TRUE(contains(r.err, "filter " QLX26T_LIBRARY_PATH));
}

}  // namespace
}  // namespace qlxt_cli
