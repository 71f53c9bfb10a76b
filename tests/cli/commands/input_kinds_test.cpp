// Inputs that are not what they seem: gzip is unpacked and read as what it
// holds, other compressions and binary data are refused, and text in UTF-16
// or UTF-32 is decoded. convert and compose decide alike.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "characters.h"
#include "qlxconv_runner.h"

namespace qlxt_cli {
namespace {

// Every character the document keeps or spells, and one outside the basic
// plane (a surrogate pair in UTF-16).
const std::u32string kText = U"Hello \u201Cworld\u201D \u20AC caf\u00E9 \U0001F600\nline two\n";
// No character here lies outside the basic plane, so in UTF-16 each one is a single unit; the
// surrogate branch of marked() is reached through kText alone. The heading, the quotes and the
// emphasis make the Markdown reading differ from a plain text one.
const std::u32string kMarkdown = U"# Title\n\n\u201Cquoted\u201D \u20AC caf\u00E9 *em*\n";

std::string utf8(const std::u32string& text) {
    std::string out;
    for (char32_t c : text) frontend::append_utf8(c, out);
    return out;
}

// Writes the low bytes of unit in the chosen order by picking a shift for each output position.
// For 0xFEFF in two bytes, big uses shifts 8 and 0 and gives FE FF; little uses 0 and 8 and gives
// FF FE.
void put_unit(uint32_t unit, int bytes, bool big, std::string& out) {
    for (int i = 0; i < bytes; ++i) {
        int shift = big ? 8 * (bytes - 1 - i) : 8 * i;
        out += static_cast<char>((unit >> shift) & 0xFF);
    }
}

// The text in UTF-16 or UTF-32 (unit 2 or 4) with its byte-order mark.
std::string marked(const std::u32string& text, int unit, bool big) {
    std::string out;
    // The mark goes through put_unit like the text after it, so its byte order is that of the
    // text. In UTF-32 little-endian it is FF FE 00 00, whose first two bytes are also the UTF-16
    // little-endian mark; a reader has to try the longer one first.
    put_unit(0xFEFF, unit, big, out);
    for (char32_t c : text) {
        // Only UTF-16 needs a pair. U+1F600 less 0x10000 is 0xF600: its upper ten bits are 0x3D
        // and its lower ten 0x200, which gives D83D DE00. In UTF-32 the same character takes the
        // other branch as one unit.
        if (unit == 2 && c >= 0x10000) {
            put_unit(0xD800 + ((c - 0x10000) >> 10), 2, big, out);
            put_unit(0xDC00 + ((c - 0x10000) & 0x3FF), 2, big, out);
        } else {
            put_unit(c, unit, big, out);
        }
    }
    return out;
}

// The bytes depend on n and seed alone, so a failing case fails the same way on the next run. The
// arithmetic relies on uint32_t wrapping at 2^32.
std::string random_bytes(size_t n, uint32_t seed) {
    std::string s(n, '\0');
    for (char& c : s) {
        seed = seed * 1103515245u + 12345u;
        // The top byte is taken because the low bits of such a generator repeat after very few
        // steps; the lowest one merely alternates.
        c = static_cast<char>(seed >> 24);
    }
    return s;
}

// Makes a reference document, name + ".wpc", from plain UTF-8. No --from is given, so the format
// comes from the name's extension. A failure is recorded but does not stop the caller.
void make_document(const Sandbox& box, const std::string& name, const std::string& bytes) {
    qt::write_file(box.file(name), bytes);
    Result r = box.run({"convert", name, name + ".wpc"});
    EXPECT_EQ(r.status, 0) << name << ": " << r.err;
}

// Their text first, for a failure one can read; then every byte.
void expect_same_document(const Sandbox& box, const std::string& made, const std::string& expected,
                          const std::string& what) {
    EXPECT_EQ(box.run({"dump", "--text", made}).out, box.run({"dump", "--text", expected}).out)
        << what;
    // EXPECT_TRUE around == instead of EXPECT_EQ keeps a mismatch from printing two whole binary
    // documents.
    EXPECT_TRUE(qt::read_file(box.file(made)) == qt::read_file(box.file(expected))) << what;
}

// An input and the reference document it must reproduce byte for byte. The options go to both
// convert and compose, so an entry may only use ones that both accept.
struct SameCase {
    const char* name;
    const char* file;
    std::string bytes;
    std::vector<std::string> options;
    bool markdown;      // the same document as the Markdown, else as the text
    const char* guess;  // part of the guess line, "" for none
};

// These entries are computed at start-up from kText and kMarkdown. Objects in one source file are
// initialised in the order they are defined, so the table has to stay below both strings.
const SameCase kSameCases[] = {
    {"gzip text",
     "notes.txt.gz",
     gzip(utf8(kText)),
     {},
     false,
     "notes.txt.gz as text (guessed from its name)"},
    {"gzip Markdown",
     "notes.md.gz",
     gzip(utf8(kMarkdown)),
     {},
     true,
     "as markdown (guessed from its name)"},
    {"gzip named .txt", "notes.txt", gzip(utf8(kText)), {}, false, "as text"},
    {"gzip without an extension inside",
     "README.gz",
     gzip(utf8(kText)),
     {},
     false,
     "as text (guessed from its content)"},
    {"gzip, its format given", "notes.gz", gzip(utf8(kMarkdown)), {"--from", "markdown"}, true, ""},
    {"two gzip members",
     "two.txt.gz",
     gzip(utf8(kText.substr(0, 9))) + gzip(utf8(kText.substr(9))),
     {},
     false,
     "as text"},
    {"gzip then zero padding",
     "pad.txt.gz",
     gzip(utf8(kText)) + std::string(100, '\0'),
     {},
     false,
     "as text"},
    {"UTF-16 LE text", "le.txt", marked(kText, 2, false), {}, false, "as text"},
    {"UTF-16 BE text", "be.txt", marked(kText, 2, true), {}, false, "as text"},
    {"UTF-32 LE text", "le32.txt", marked(kText, 4, false), {}, false, "as text"},
    {"UTF-32 BE text", "be32.txt", marked(kText, 4, true), {}, false, "as text"},
    {"UTF-16 LE Markdown", "le.md", marked(kMarkdown, 2, false), {}, true, "as markdown"},
    {"UTF-16 BE Markdown", "be.md", marked(kMarkdown, 2, true), {}, true, "as markdown"},
    {"UTF-32 LE Markdown", "le32.md", marked(kMarkdown, 4, false), {}, true, "as markdown"},
    {"UTF-16 without an extension",
     "notes",
     marked(kText, 2, false),
     {},
     false,
     "as text (guessed from its content)"},
    {"UTF-32 BE without an extension",
     "notes32",
     marked(kText, 4, true),
     {},
     false,
     "as text (guessed from its content)"},
    {"gzip of UTF-16 text", "le.txt.gz", gzip(marked(kText, 2, false)), {}, false, "as text"},
};

// Each case is compared with a reference made from plain UTF-8 in the same sandbox, so no case may
// use a file name that overwrites plain.txt.wpc or plain.md.wpc.
TEST(InputKinds, ReadAsWhatTheyHold) {
    Sandbox box;
    make_document(box, "plain.txt", utf8(kText));
    make_document(box, "plain.md", utf8(kMarkdown));
    // Proves that the reference really holds the text, here the two UTF-8 bytes of é. Without it,
    // a converter that lost the text everywhere would still produce equal documents.
    ASSERT_TRUE(contains(box.run({"dump", "--text", "plain.txt.wpc"}).out, "caf\xC3\xA9"));
    for (const SameCase& c : kSameCases) {
        qt::write_file(box.file(c.file), c.bytes);
        // -v: a guess from a known extension is said only then.
        std::vector<std::string> args = {"convert", "-v", c.file, "out.wpc"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        Result r = box.run(args);
        EXPECT_EQ(r.status, 0) << c.name << ": " << r.err;
        EXPECT_TRUE(contains(r.err, c.guess)) << c.name;
        // A mark that was decoded properly is not worth a message, not even under -v.
        EXPECT_FALSE(contains(r.err, "byte-order mark")) << c.name;
        expect_same_document(box, "out.wpc", c.markdown ? "plain.md.wpc" : "plain.txt.wpc", c.name);
        EXPECT_EQ(read_text(box.file(c.file)), c.bytes) << c.name << ": the input is untouched";
        // compose writes the stream convert converted.
        std::vector<std::string> compose = {"compose", c.file, "-o", "out.int"};
        compose.insert(compose.end(), c.options.begin(), c.options.end());
        Result composed = box.run(compose);
        EXPECT_EQ(composed.status, 0) << c.name << ": " << composed.err;
        box.run({"convert", "out.int", "again.wpc"});
        // out.wpc was compared with the reference earlier in this round, so matching it ties the
        // composed stream to the same reference.
        expect_same_document(box, "again.wpc", "out.wpc", c.name);
    }
    // Standard input has no name: its content decides.
    Result piped = box.run({"convert", "-", "piped.wpc"}, gzip(utf8(kText)));
    EXPECT_EQ(piped.status, 0) << piped.err;
    expect_same_document(box, "piped.wpc", "plain.txt.wpc", "standard input");
    // Looked at once after the last run, so a failure here does not tell which case left something
    // behind.
    EXPECT_TRUE(box.leftovers().empty());
    EXPECT_TRUE(private_dirs(box.dir()).empty());
}

struct RefusedCase {
    const char* name;
    const char* file;
    std::string bytes;
    const char* said;  // in the one line of the refusal
};

std::string damaged_gzip() {
    std::string g = gzip(utf8(kText));
    // A gzip member ends with four bytes of CRC and four of length, so the sixth byte from the end
    // is the third of the CRC. XOR with a nonzero value is certain to change it, while the
    // compressed data stays intact: only verifying the checksum can reveal the damage.
    g[g.size() - 6] ^= 0x55;  // the CRC
    return g;
}

// Defined above kRefusedCases because that table copies it during start-up. The --from test
// further down uses the same bytes, so there the option alone turns a refusal into a conversion.
const std::string kRandom = random_bytes(20000, 7);

// The xz signature is written as two literals because a hex escape takes every hex digit that
// follows, and \xFD7 would be read as one number. The explicit length 6 keeps its final NUL. In
// the last entry the forty EE bytes form ten units of 0xEEEEEEEE, all far above the highest code
// point 0x10FFFF, so nothing after the mark can be decoded.
const RefusedCase kRefusedCases[] = {
    {"bzip2", "n.txt.bz2", "BZh91AY&SY" + random_bytes(40, 1),
     "n.txt.bz2 is compressed with bzip2; unpack it first: bunzip2 -k n.txt.bz2"},
    {"xz", "n.txt.xz",
     std::string("\xFD"
                 "7zXZ\0",
                 6) +
         random_bytes(40, 2),
     "n.txt.xz is compressed with xz; unpack it first: unxz -k n.txt.xz"},
    {"zstd", "my notes.md.zst", "\x28\xB5\x2F\xFD" + random_bytes(40, 3),
     "my notes.md.zst is compressed with zstd; unpack it first: unzstd -k 'my notes.md.zst'"},
    {"xz named .txt", "plain.txt",
     std::string("\xFD"
                 "7zXZ\0",
                 6) +
         random_bytes(40, 2),
     "plain.txt is compressed with xz"},
    {"truncated gzip", "cut.txt.gz", gzip(utf8(kText)).substr(0, 25),
     "cut.txt.gz is a gzip file cut short"},
    {"damaged gzip", "bad.txt.gz", damaged_gzip(), "bad.txt.gz is a damaged gzip file"},
    {"gzip with junk after it", "junk.txt.gz", gzip(utf8(kText)) + "junk",
     "junk.txt.gz has bytes after its gzip data that are not gzip"},
    {"gzip of xz", "n.gz",
     gzip(std::string("\xFD"
                      "7zXZ\0",
                      6) +
          "x"),
     "n.gz holds data compressed with xz inside its gzip"},
    {"random bytes named .txt", "r.txt", kRandom, "r.txt does not look like text: "},
    {"random bytes named .md", "r.md", kRandom, "r.md does not look like markdown: "},
    // A 255 ends a stream, not a text: a JPEG's head is all the file.
    {"a JPEG named .txt", "photo.txt", "\xFF\xD8\xFF\xE0" + kRandom,
     "photo.txt does not look like text"},
    {"random bytes named .int", "r.int", kRandom,
     "r.int does not look like an intermediate file: "},
    {"random bytes without a name", "r", kRandom, "r does not look like an intermediate file"},
    {"random gzip", "r.txt.gz", gzip(kRandom), "r.txt.gz does not look like text"},
    {"a UTF-32 mark and nothing of it", "m.txt",
     std::string("\xFF\xFE\0\0", 4) + std::string(40, '\xEE'),
     "m.txt starts with a UTF-32 (little-endian) byte-order mark, but nothing after it is "
     "UTF-32 (little-endian) text"},
};

TEST(InputKinds, RefusedWithOneLineAndNothingWritten) {
    Sandbox box;
    // compose is pointed at this existing file, so a refusal that comes after the output was
    // opened or truncated shows up as lost content.
    qt::write_file(box.file("mine.int"), "precious");
    for (const RefusedCase& c : kRefusedCases) {
        qt::write_file(box.file(c.file), c.bytes);
        // Both commands get the same input, one with an output that does not exist yet and one
        // with an output that does.
        const std::vector<std::string> runs[] = {{"convert", c.file, "out.wpc"},
                                                 {"compose", c.file, "-o", "mine.int"}};
        for (const std::vector<std::string>& args : runs) {
            const std::string& command = args[0];
            Result r = box.run(args);
            // The status is 65 for every kind of refusal here, whether the input is compressed,
            // damaged or just not text.
            EXPECT_EQ(r.status, 65) << c.name << " " << command << ": " << r.err;
            // Counting line ends also catches a message without its final newline, which would
            // give 0.
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1)
                << c.name << " " << command << ": one line, not " << r.err;
            EXPECT_TRUE(contains(r.err, c.said)) << c.name << " " << command;
            // out.wpc is never removed between cases, so if one case wrongly creates it, the cases
            // after it fail here too; the first one reported is the culprit.
            EXPECT_FALSE(qt::exists(box.file("out.wpc"))) << c.name;
            EXPECT_EQ(read_text(box.file("mine.int")), "precious") << c.name;
        }
        EXPECT_EQ(read_text(box.file(c.file)), c.bytes) << c.name << ": the input is untouched";
    }
    Result piped = box.run({"convert", "-", "out.wpc"}, std::string("\xFD"
                                                                    "7zXZ\0",
                                                                    6) +
                                                            "x");
    // A pipe has no file to name, so the advice is a filter to pipe through instead of the unxz -k
    // command given for files.
    EXPECT_EQ(piped.status, 65);
    EXPECT_TRUE(
        contains(piped.err, "standard input is compressed with xz; pipe it through unxz -c"));
    EXPECT_TRUE(box.leftovers().empty());
    EXPECT_TRUE(private_dirs(box.dir()).empty());
}

TEST(InputKinds, BinaryDataIsConvertedWhenFromSaysWhatItIs) {
    Sandbox box;
    struct Case {
        const char* file;
        const char* from;
        int status;
    };
    // Text's control bytes are dropped with a warning; a stream's with the
    // filter's status 12 and the hint.
    const Case cases[] = {{"r.txt", "text", 0}, {"r.md", "markdown", 0}, {"r", "intermediate", 12}};
    for (const Case& c : cases) {
        qt::write_file(box.file(c.file), kRandom);
        Result r = box.run({"convert", "--from", c.from, c.file, "out.wpc"});
        EXPECT_EQ(r.status, c.status) << c.file << ": " << r.err;
        // Asked for every case, including the one that ends with status 12: that run too must
        // leave a complete, valid document.
        EXPECT_EQ(box.run({"check", "out.wpc"}).out, "out.wpc: ok\n") << c.file;
    }
}

// A man page kept with its overstrikes, a log kept with its colours: text
// whose control bytes are a terminal's, not binary data.
TEST(InputKinds, OverstrikeAndColourAreText) {
    Sandbox box;
    struct Case {
        const char* file;
        std::string bytes;
    };
    // A letter struck over itself, as in N\bN, and an underscore struck over by a letter, as in
    // _\bd, are the two overstrikes of the first file; the second has terminal colour sequences
    // that start with ESC.
    const Case cases[] = {
        {"ls.txt", "N\bNA\bAM\bME\bE\n     ls - list _\bd_\bi_\br contents\n"},
        {"build.log", "\x1b[1m\x1b[31merror:\x1b[0m no such file\n\x1b[32mok\x1b[0m done\n"},
    };
    for (const Case& c : cases) {
        qt::write_file(box.file(c.file), c.bytes);
        Result r = box.run({"convert", "--from", "text", c.file, "out.wpc"});
        // The run told to read text is the yardstick for the guessed one, so the test stops here
        // if it failed.
        ASSERT_EQ(r.status, 0) << c.file << ": " << r.err;
        Result guessed = box.run({"convert", c.file, "guessed.wpc"});
        EXPECT_EQ(guessed.status, 0) << c.file << ": " << guessed.err;
        EXPECT_FALSE(contains(guessed.err, "does not look like text")) << c.file;
        EXPECT_EQ(box.run({"dump", "--text", "guessed.wpc"}).out,
                  box.run({"dump", "--text", "out.wpc"}).out)
            << c.file;
    }
}

TEST(InputKinds, TextThatPartlyDecodesIsReadWithACount) {
    Sandbox box;
    std::string text = marked(U"one\ntwo\n", 2, false);
    // Offset 4 is past the two-byte mark and the two bytes of "o", so the stray unit DC00 lands
    // between "o" and "n". The length 2 is needed because the literal begins with a NUL.
    text.insert(4, std::string("\x00\xDC", 2));  // a low surrogate alone
    qt::write_file(box.file("s.txt"), text);
    Result r = box.run({"convert", "s.txt", "s.wpc"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(contains(
        r.err, "s.txt: warning: 1 sequence that is not UTF-16 (little-endian) replaced by U+FFFD"));
    // The "?" between "o" and "n" is how the replacement character comes out in the dump; the text
    // on both sides of it survives.
    EXPECT_EQ(box.run({"dump", "--text", "s.wpc"}).out, "=== page 1 ===\no?ne\ntwo\n");
}

TEST(InputKinds, ConsumeNeverTakesASourceOfAnotherFormat) {
    Sandbox box;
    // Only the content shows that these are text.
    qt::write_file(box.file("README"), "one\ntwo\n");
    qt::write_file(box.file("NEWS.gz"), gzip("one\ntwo\n"));
    // Neither name gives a format, since NEWS.gz without its .gz has no extension either. The
    // format is known only once the content is read, so the conversion goes ahead and just the
    // removal is withheld.
    for (const char* file : {"README", "NEWS.gz"}) {
        Result r = box.run({"convert", "--consume", file, "out.wpc"});
        EXPECT_EQ(r.status, 0) << file << ": " << r.err;
        EXPECT_TRUE(qt::exists(box.file(file))) << file;
        EXPECT_TRUE(contains(r.err, std::string(file) + " was kept"));
    }
    // A name that says so is refused before anything is done.
    qt::write_file(box.file("notes.md.gz"), gzip("# A\n"));
    // Under the .gz the name still ends in .md, which is enough to refuse the option as a usage
    // error.
    EXPECT_EQ(box.run({"convert", "--consume", "notes.md.gz", "n.wpc"}).status, 64);
    // A compressed stream is used up like any other.
    qt::write_file(box.file("s.int.gz"), gzip("A\x1b\x1dHNL\x1e"
                                              "B"));
    // In the stream above, B is a literal of its own because it is a hex digit and would otherwise
    // be taken into the \x1e escape.
    EXPECT_EQ(box.run({"convert", "--consume", "s.int.gz", "s.wpc"}).status, 0);
    EXPECT_FALSE(qt::exists(box.file("s.int.gz")));
}

TEST(InputKinds, BatchAndSplitUnpackToo) {
    Sandbox box;
    qt::write_file(box.file("a.md.gz"), gzip("**A**\n"));
    qt::write_file(box.file("b.txt"), marked(U"B\n", 2, true));
    Result r = box.run({"batch", "--out", "docs", "a.md.gz", "b.txt"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The output name loses .gz but keeps .md, while b.txt becomes b.wpc with its extension
    // replaced. The dump shows A without its asterisks, which proves that the unpacked data was
    // read as Markdown and not as text.
    EXPECT_EQ(box.run({"dump", "--text", "docs/a.md.wpc"}).out, "=== page 1 ===\nA\n");
    EXPECT_EQ(box.run({"dump", "--text", "docs/b.wpc"}).out, "=== page 1 ===\nB\n");
    Result split = box.run({"convert", "--split", "a.md.gz", "s.wpc"});
    EXPECT_EQ(split.status, 0) << split.err;
    // With a single page there is nothing to split, and the document is written under the name
    // that was asked for, without a piece number.
    EXPECT_EQ(box.run({"dump", "--text", "s.wpc"}).out, "=== page 1 ===\nA\n");
}

}  // namespace
}  // namespace qlxt_cli
