// A --split run killed outright between two of its publication's renames,
// then an ordinary run in the same folder: the folder must hold the earlier
// run's pieces and manifest, every one, or the new run's, never a mix, and
// no old piece may be lost on the way. The kill comes from strace, at the
// n-th rename of the real program.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "qlxconv_runner.h"

namespace qlxt_cli {
namespace {

// 600 pages make five pieces, 300 three; the words differ, so that no new
// piece has the bytes of an old one.
std::string report(int pages, const std::string& word) {
    std::string s;
    for (int p = 1; p <= pages; ++p) {
        for (int l = 1; l <= 3; ++l)
            s += "Page " + std::to_string(p) + ", line " + std::to_string(l) + " of the " + word +
                 " report." + qt::tok("HNL");
        s += qt::tok("SNP");
    }
    return s;
}

constexpr int kOldPieces = 5;
constexpr int kNewPieces = 3;

std::string piece(int k) {
    return "report-" + std::to_string(k) + ".wpc";
}

const std::string kManifest = "report.wpc.pieces";

bool strace_available() {
    return std::system("strace -V >/dev/null 2>&1") == 0;
}

// qlxconv convert --split new.int report.wpc in box, under strace; with
// kill_at > 0 the kill_at-th rename is not made, and the signal ends the
// run there.
void run_under_strace(const Sandbox& box, int kill_at, const std::string& trace,
                      const std::string& signal = "SIGKILL") {
    std::string inject = kill_at > 0
                             ? " -e inject=rename,renameat,renameat2:error=EIO:signal=" + signal +
                                   ":when=" + std::to_string(kill_at)
                             : "";
    std::string command = "cd " + box.dir() + " && TMPDIR=" + box.tmp() +
                          " ASAN_OPTIONS=detect_leaks=0 strace -f -qq -e "
                          "trace=rename,renameat,renameat2" +
                          inject + " -o " + trace + " " + QLXCONV_PATH +
                          " convert --split new.int report.wpc >/dev/null 2>&1";
    // strace ends as its tracee did: the status says nothing more.
    (void)std::system(command.c_str());
}

// How many renames the run makes before its publication's first: the
// split's own, inside its private directory, which the input alone decides.
// Found in a folder of its own; the pieces it makes there are the new run's.
int renames_before_publication(const Sandbox& calibration) {
    qt::write_file(calibration.file("new.int"), report(300, "new"));
    std::string trace = calibration.file("trace");
    run_under_strace(calibration, 0, trace);
    std::ifstream in(trace);
    std::string line;
    for (int n = 0; std::getline(in, line);) {
        if (line.find("rename") == std::string::npos) continue;
        if (line.find("/" + piece(1) + "\"") != std::string::npos) return n;
        ++n;
    }
    return -1;
}

// The folder's files but the runner's own.
std::set<std::string> names_in(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        std::string name = e.path().filename().string();
        if (name.rfind(".runner-", 0) != 0) names.insert(name);
    }
    return names;
}

struct Earlier {
    std::vector<qt::Bytes> pieces;  // [k - 1] is piece k
    qt::Bytes manifest;
};

// The earlier run's five pieces and manifest, and the new run's input.
Earlier leave_earlier_run(const Sandbox& box) {
    qt::write_file(box.file("old.int"), report(600, "old"));
    Result r = box.run({"convert", "--split", "old.int", "report.wpc", "-q"});
    EXPECT_EQ(r.status, 0) << r.err;
    Earlier e;
    for (int k = 1; k <= kOldPieces; ++k) e.pieces.push_back(qt::read_file(box.file(piece(k))));
    e.manifest = qt::read_file(box.file(kManifest));
    qt::write_file(box.file("new.int"), report(300, "new"));
    return e;
}

// Kills the new run when it has made renames_done of its publication's
// renames: pieces 1 to 3 take their names, then the earlier pieces 4 and
// 5 are moved aside. Then an ordinary run in the folder.
Result kill_then_run_again(const Sandbox& box, int renames_done,
                           const std::string& user_writes = "",
                           const std::string& signal = "SIGKILL") {
    Sandbox calibration;
    int before = renames_before_publication(calibration);
    EXPECT_GE(before, 0) << "no rename onto " << piece(1) << " in the trace";
    run_under_strace(box, before + renames_done + 1, box.file("trace"), signal);
    EXPECT_EQ(private_dirs(box.dir()).size(), 1u) << "the run was not killed";
    std::filesystem::remove(box.file("trace"));
    if (!user_writes.empty())
        qt::write_file(box.file(user_writes), "the user's own " + user_writes);
    return box.run({"convert", example("letter.int"), "other.wpc"});
}

struct KillCase {
    const char* name;
    int renames_done;
    const char* user_writes;  // a file the user writes after the kill, or ""
    const char* signal = "SIGKILL";
};

void PrintTo(const KillCase& c, std::ostream* os) {
    *os << c.name;
}

const KillCase kill_cases[] = {
    {"before the first rename", 0, ""},
    {"after the first piece", 1, ""},
    {"after every piece, before the obsolete ones go", 3, ""},
    {"after obsolete piece 4 was moved aside", 4, ""},
    {"after the first piece, which the user replaced since", 1, "report-1.wpc"},
    {"after piece 4 was moved aside, and the user wrote one since", 4, "report-4.wpc"},
    // A signal whose handler would remove the private directory leaves it.
    {"by SIGABRT, after the first piece", 1, "", "SIGABRT"},
};

class KilledPublicationTest : public ::testing::TestWithParam<KillCase> {};

TEST_P(KilledPublicationTest, TheNextRunPutsBackEveryEarlierPiece) {
    if (!strace_available()) GTEST_SKIP() << "strace is not installed";
    const KillCase& c = GetParam();
    Sandbox box;
    Earlier earlier = leave_earlier_run(box);
    std::string user = c.user_writes;
    Result r = kill_then_run_again(box, c.renames_done, user, c.signal);
    EXPECT_EQ(r.status, 0) << r.err;

    std::set<std::string> expected = {"old.int", "new.int", "other.wpc", kManifest, "t"};
    for (int k = 1; k <= kOldPieces; ++k) {
        std::string name = piece(k);
        expected.insert(name);
        if (name != user) {
            EXPECT_TRUE(qt::read_file(box.file(name)) == earlier.pieces[k - 1])
                << name << " is not the earlier one";
            continue;
        }
        EXPECT_EQ(read_text(box.file(name)), "the user's own " + name) << "never replaced";
        expected.insert(name + ".old");
        EXPECT_TRUE(qt::read_file(box.file(name + ".old")) == earlier.pieces[k - 1]);
        EXPECT_TRUE(contains(r.err, box.file(name) + " was written after a run of qlxconv"));
        EXPECT_TRUE(contains(r.err, "the file that was there before is kept as " + name + ".old"));
    }
    EXPECT_TRUE(qt::read_file(box.file(kManifest)) == earlier.manifest)
        << "it describes them again";
    EXPECT_EQ(names_in(box.dir()), expected) << "nothing more, nothing less";
    if (c.renames_done > 0) {
        EXPECT_TRUE(contains(r.err, "a run of qlxconv was killed while it replaced files in " +
                                        box.dir() + "; what it had replaced is back"));
    }
}

INSTANTIATE_TEST_SUITE_P(Split, KilledPublicationTest, ::testing::ValuesIn(kill_cases));

// Killed after its last rename, on the way to its manifest: the publication
// was whole, and the next run must not take it back.
TEST(KilledPublication, AFinishedPublicationStays) {
    if (!strace_available()) GTEST_SKIP() << "strace is not installed";
    Sandbox box, reference;
    leave_earlier_run(box);
    ASSERT_GE(renames_before_publication(reference), 0);
    Result r = kill_then_run_again(box, kNewPieces + 2);
    EXPECT_EQ(r.status, 0) << r.err;
    for (int k = 1; k <= kNewPieces; ++k)
        EXPECT_TRUE(qt::read_file(box.file(piece(k))) == qt::read_file(reference.file(piece(k))))
            << piece(k) << " is not the new one";
    for (int k = kNewPieces + 1; k <= kOldPieces; ++k)
        EXPECT_FALSE(qt::exists(box.file(piece(k)))) << piece(k);
    EXPECT_TRUE(private_dirs(box.dir()).empty());
    EXPECT_EQ(r.err, "");
}

// A disk too full for the journal: the run fails before its first rename,
// every earlier file as it was, and takes its directory with it.
TEST(KilledPublication, AJournalThatCannotBeWrittenPublishesNothing) {
    Sandbox box;
    Earlier earlier = leave_earlier_run(box);
    box.set_env("LD_PRELOAD", WRITE_FAULT_SHIM);
    const char* asan = getenv("ASAN_OPTIONS");
    box.set_env("ASAN_OPTIONS",
                std::string(asan != nullptr ? asan : "") + ":verify_asan_link_order=0");
    box.set_env("QLXT_FAULT_NAME", "/journal");
    box.set_env("QLXT_FAULT_AFTER", "10");
    box.set_env("QLXT_FAULT_MODE", "full");
    Result r = box.run({"convert", "--split", "new.int", "report.wpc"});
    EXPECT_EQ(r.status, 74) << r.err;
    EXPECT_TRUE(contains(r.err, "cannot keep a journal in "));
    for (int k = 1; k <= kOldPieces; ++k)
        EXPECT_TRUE(qt::read_file(box.file(piece(k))) == earlier.pieces[k - 1]) << piece(k);
    EXPECT_TRUE(private_dirs(box.dir()).empty());
}

}  // namespace
}  // namespace qlxt_cli
