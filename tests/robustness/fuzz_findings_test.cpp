// Inputs the fuzzer found to break a promise, kept as tests of their own.
#include <gtest/gtest.h>

#include <string>

#include "qlx26t.h"
#include "robustness/robustness_fixture.h"

namespace {

using qt::Outcome;
using qt::Scene;

// Any byte can follow ESC GS as a token letter. An unlisted token's letters
// go into the list as read, and into an inline mark in the body text, where a
// letter such as 0x1F or 0x86 once ended the page or opened a bogus format
// line in the middle of the record.
TEST(FuzzFindings, EveryTokenLetterByteKeepsTheDocumentWhole) {
    Scene inline_scene("");
    inline_scene.option = "/PC";
    Scene list_scene("");
    for (int position = 0; position < 3; ++position) {
        for (int b = 0; b < 256; ++b) {
            std::string name = "ZZZ";
            name[position] = static_cast<char>(b);
            std::string input = "a\x1b\x1d" + name + "\x1e" + "b";
            std::string where = "letter " + std::to_string(position) + " = " + std::to_string(b);

            inline_scene.input = input;
            Outcome marked = inline_scene.run();
            EXPECT_TRUE(marked.run.status == QLXT_OK || marked.run.status == QLXT_STRAY_BYTE)
                << where << ": status " << marked.run.status;
            EXPECT_EQ(qt::document_problems(marked.run.document), "") << where;

            list_scene.input = input;
            Outcome listed = list_scene.run();
            EXPECT_EQ(qt::document_problems(listed.run.document), "") << where;
            EXPECT_EQ(listed.list,
                      list_scene.old_list + qt::section_header(list_scene) + "<" + name + ">\r\n")
                << where;
        }
    }
}

// ESC followed by four zero bytes and RS is no token: its ESC is a stray
// byte. The lookup of simple tokens by their raw bytes once took the four
// zeros for a free slot of its table and skipped the six bytes silently.
TEST(FuzzFindings, EscapeWithoutGsAmidTextIsAStrayByte) {
    for (size_t at : {size_t{10}, size_t{5000}, size_t{8190}, size_t{19000}}) {
        std::string input(20000, 'a');
        input.insert(at, std::string("\x1b\0\0\0\0\x1e", 6));
        Scene scene(input);
        Outcome out = scene.run();
        EXPECT_EQ(out.run.status, QLXT_STRAY_BYTE) << "at " << at;
        EXPECT_EQ(qt::document_problems(out.run.document), "") << "at " << at;
    }
}

}  // namespace
