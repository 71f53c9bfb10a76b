// The journal of a publication of several files, as it is read back from a
// dead run's private directory: only the whole text it was written as, and
// a journal cut short means a publication that never began.
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/publish_journal.h"
#include "host/safe_output.h"
#include "qlxconv_runner.h"

namespace qlxt_cli {
namespace {

using qlxconv::Journal;
using qlxconv::journal_text;
using qlxconv::parse_journal;

// Names as a user may give them: spaces, line ends, colons and digits.
Journal odd_journal() {
    Journal j;
    j.documents.push_back({"piece-1.wpc", "my report-1.wpc", {2049, 1234567, 125952, 17}, true});
    j.documents.push_back({"piece-2.wpc", "two\nlines 12:3-2.wpc", {0, 0, 0, 0}, false});
    j.obsolete = {"my report-3.wpc", "my report.wpc.pieces"};
    return j;
}

TEST(JournalText, ReadsBackAsWrittenAndNotAtAllWhenCutShort) {
    const Journal j = odd_journal();
    const std::string text = journal_text(j);
    ASSERT_EQ(parse_journal(text), j);
    EXPECT_EQ(parse_journal(journal_text(Journal{})), Journal{}) << "nothing to do is a journal";
    for (size_t n = 0; n < text.size(); ++n)
        EXPECT_FALSE(parse_journal(text.substr(0, n))) << "cut after " << n << " bytes";
}

TEST(JournalText, AnythingButWhatWasWrittenIsNone) {
    const std::string head = "qlxconv publication journal 1\n";
    const std::string doc = "document 1 1 2 3 4 5:a.wpc 5:b.wpc\n";
    ASSERT_TRUE(parse_journal(head + doc + "end 1 0\n")) << "the cases below differ from it";
    const std::string cases[] = {
        head + doc + "end 1 0\nx",                                 // bytes past the end
        head + doc + "end 2 0\n",                                  // counts that disagree
        head + doc + "end 1 1\n",                                  //
        head + "document 2 1 2 3 4 5:a.wpc 5:b.wpc\nend 1 0\n",    // a flag of 2
        head + "document 1 01 2 3 4 5:a.wpc 5:b.wpc\nend 1 0\n",   // two spellings of 1
        head + "document 1 1 2 3 4 5:a/wpc 5:b.wpc\nend 1 0\n",    // a name elsewhere
        head + "document 1 1 2 3 4 2:.. 5:b.wpc\nend 1 0\n",       //
        head + "document 1 1 2 3 4 0: 5:b.wpc\nend 1 0\n",         // an empty name
        head + "document 1 1 2 3 4 5:a.wpc 9:b.wpc\nend 1 0\n",    // a name past its line
        head + "document 1 1 2 3 4 5:a.wpc 5:b.wpc\n\nend 1 0\n",  // a blank line
        head + "document 1 18446744073709551616 2 3 4 5:a.wpc 5:b.wpc\nend 1 0\n",  // too big
        head + "obsolete 5:c.wpc\n" + doc + "end 1 1\n",                            // out of order
        "qlxconv publication journal 2\n" + doc + "end 1 0\n",  // another version
        head + doc + std::string("end 1 0\0", 8),               //
    };
    for (const std::string& text : cases) EXPECT_FALSE(parse_journal(text)) << text;
}

// A dead run's directory whose journal was cut short while it was being
// written: nothing was renamed yet, so the sweep removes the directory with
// the copies in it and leaves every name as it is.
TEST(Sweep, ADeadRunsTornJournalMeansNothingWasReplaced) {
    qt::TempDir root;
    qt::write_file(root.file("a.wpc"), std::string("the old a"));
    ASSERT_EQ(mkdir(root.file(".qlxconv-dead01").c_str(), 0700), 0);
    ASSERT_EQ(link(root.file("a.wpc").c_str(), root.file(".qlxconv-dead01/old-0").c_str()), 0);
    qt::write_file(root.file(".qlxconv-dead01/piece-1.wpc"), std::string("the new a"));
    Journal j;
    j.documents.push_back({"piece-1.wpc", "a.wpc", {}, true});
    std::string text = journal_text(j);
    qt::write_file(root.file(".qlxconv-dead01/journal"), text.substr(0, text.size() - 3));

    EXPECT_EQ(qlxconv::sweep_stale_private_dirs(root.path()), 1);
    EXPECT_EQ(root.entries(), std::vector<std::string>{"a.wpc"});
    EXPECT_EQ(read_text(root.file("a.wpc")), "the old a");
}

}  // namespace
}  // namespace qlxt_cli
