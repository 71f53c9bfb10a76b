/*
 * Checks run_pandoc from both sides: with the real pandoc where one is on PATH, and with a shell
 * script in its place for slow, noisy, oversized or failing runs. A test sets up PandocLimits,
 * passes a format and an input name, and reads the PandocRun, in which either ok is set and json
 * holds the program's standard output, or error holds a single line. The script is given through
 * limits.program and often prints its own arguments, so that json shows the exact command line.
 * The input files named to the scripts mostly do not exist, since the scripts do not open them.
 */
#include "host/pandoc_runner.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "pandoc_reader.h"
#include "support/test_support.h"

namespace {

using qlxconv::is_pandoc_format;
using qlxconv::PandocLimits;
using qlxconv::PandocRun;
using qlxconv::run_pandoc;

// A macro because GTEST_SKIP returns from the function it stands in. In a helper function it would
// leave only the helper, and the test would go on.
#define REQUIRE_PANDOC() \
    if (!qt::on_path("pandoc")) GTEST_SKIP() << "pandoc not on PATH"

// A stand-in for pandoc: a shell script, so that the runner's own handling
// of slow, noisy and failing programs is tried without pandoc.
std::string fake_program(const qt::TempDir& dir, std::string_view body) {
    // The name is fixed, so a second call with the same directory replaces the first script.
    std::string path = dir.file("fake-pandoc");
    qt::write_file(path, "#!/bin/sh\n" + std::string(body) + "\n");
    // The script is run directly through its #! line, which needs the execute bits.
    chmod(path.c_str(), 0755);
    return path;
}

// The tests run from the directory a bare relative name is found in.
class InDirectory {
  public:
    // With a null buffer getcwd allocates the path itself, so the destructor must free it. A
    // failed chdir shows only in ok(), which has to be checked before the directory is relied on.
    explicit InDirectory(const std::string& dir) : old_(getcwd(nullptr, 0)) {
        ok_ = chdir(dir.c_str()) == 0;
    }
    ~InDirectory() {
        // The working directory belongs to the whole process. If it cannot be restored, every
        // later test would run in the wrong place, so the program stops here.
        if (old_ != nullptr && chdir(old_) != 0) std::abort();
        free(old_);
    }
    bool ok() const { return ok_; }

  private:
    char* old_;
    bool ok_ = false;
};

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST(PandocRunner, ReadsADocumentIntoJsonTheFrontEndWalks) {
    REQUIRE_PANDOC();
    qt::TempDir dir;
    std::string input = dir.file("in.html");
    qt::write_file(input, "<p>Hello <b>world</b></p>");
    PandocRun run = run_pandoc("html", input);
    ASSERT_TRUE(run.ok) << run.error;
    frontend::PandocRead read = frontend::read_pandoc_json(run.json);
    ASSERT_TRUE(read.ok) << read.error;
    ASSERT_FALSE(read.document.blocks.empty());
    // "Hello world" and its line end are 12 characters; the bold mark leaves no trace in the plain
    // text.
    EXPECT_EQ(frontend::plain_text(read.document).substr(0, 12), "Hello world\n");
    // The run leaves nothing beside its input.
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"in.html"});
}

TEST(PandocRunner, AFileNamedLikeAnOptionIsReadAsAFile) {
    REQUIRE_PANDOC();
    qt::TempDir dir;
    // Were the name taken as the option, this filter would replace every word.
    qt::write_file(dir.file("x.lua"), "function Str(s) return pandoc.Str('FILTERED') end\n");
    // This file really bears the name of an option, one that would load the filter written above.
    qt::write_file(dir.file("--lua-filter=x.lua"), "plain words\n");
    InDirectory here(dir.path());
    ASSERT_TRUE(here.ok());
    PandocRun run = run_pandoc("markdown", "--lua-filter=x.lua");
    ASSERT_TRUE(run.ok) << run.error;
    // Both checks are needed: the first shows that the file was read, the second that the filter
    // did not run.
    EXPECT_NE(run.json.find("\"plain\""), std::string::npos) << run.json;
    EXPECT_EQ(run.json.find("FILTERED"), std::string::npos) << run.json;
}

TEST(PandocRunner, FailureIsOneLineWithPandocsFirstLine) {
    REQUIRE_PANDOC();
    qt::TempDir dir;
    PandocRun missing = run_pandoc("markdown", dir.file("absent.md"));
    EXPECT_FALSE(missing.ok);
    EXPECT_NE(missing.error.find("does not exist"), std::string::npos) << missing.error;
    std::string input = dir.file("in.txt");
    qt::write_file(input, "x");
    PandocRun unknown = run_pandoc("nosuchformat", input);
    EXPECT_FALSE(unknown.ok);
    EXPECT_NE(unknown.error.find("nosuchformat"), std::string::npos) << unknown.error;
    // A failed run is one line of error and no JSON, whether the input or the format was at fault.
    for (const PandocRun& r : {missing, unknown}) {
        EXPECT_EQ(r.error.find('\n'), std::string::npos) << r.error;
        EXPECT_TRUE(r.json.empty());
    }
}

TEST(PandocRunner, PandocOverItsTimeLimitIsStopped) {
    REQUIRE_PANDOC();
    qt::TempDir dir;
    std::string input = dir.file("in.md");
    qt::write_file(input, "text\n");
    PandocLimits limits;
    limits.time_limit_ms = 1;  // pandoc takes longer than this to start
    PandocRun run = run_pandoc("markdown", input, limits);
    EXPECT_FALSE(run.ok);
    EXPECT_NE(run.error.find("took longer than 1 ms"), std::string::npos) << run.error;
}

// Alive and not merely waiting to be reaped.
bool running(pid_t pid) {
    qt::Bytes b = qt::read_file("/proc/" + std::to_string(pid) + "/stat");
    std::string stat(b.begin(), b.end());
    // As the command name may hold a parenthesis, the last one is taken. A text without one, such
    // as an empty read, counts as not running.
    size_t paren = stat.rfind(')');
    return paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] != 'Z';
}

TEST(PandocRunner, AStopReachesWhatTheProgramStarted) {
    qt::TempDir dir;
    PandocLimits limits;
    // The script records the number of its background sleep in a file beside itself, because a
    // stopped run does not hand back its output. The 200 ms limit leaves it time to do so.
    limits.program =
        fake_program(dir, "sleep 30 & echo $! > \"$(dirname \"$0\")/child\"; sleep 30");
    limits.time_limit_ms = 200;
    auto start = std::chrono::steady_clock::now();
    PandocRun run = run_pandoc("markdown", dir.file("in.md"), limits);
    EXPECT_FALSE(run.ok);
    EXPECT_NE(run.error.find("took longer than 200 ms"), std::string::npos) << run.error;
    EXPECT_LT(seconds_since(start), 10.0);
    qt::Bytes child = qt::read_file(dir.file("child"));
    pid_t pid = std::stoi(std::string(child.begin(), child.end()));
    // Up to 100 waits of 20 ms, 2 s in all, as a killed process need not be gone the moment the
    // run returns.
    for (int i = 0; i < 100 && running(pid); ++i) usleep(20'000);
    EXPECT_FALSE(running(pid)) << "the program's own child outlived the stop";
}

TEST(PandocRunner, ACancelStopsTheRun) {
    qt::TempDir dir;
    PandocLimits limits;
    limits.program = fake_program(dir, "sleep 30");
    limits.cancelled = [] { return true; };
    auto start = std::chrono::steady_clock::now();
    PandocRun run = run_pandoc("markdown", dir.file("in.md"), limits);
    EXPECT_FALSE(run.ok);
    // The message has to name the cancel and not the time limit, which also ends a run early.
    EXPECT_NE(run.error.find("cancelled"), std::string::npos) << run.error;
    EXPECT_LT(seconds_since(start), 10.0);
}

TEST(PandocRunner, OutputBeyondTheLimitStopsTheRun) {
    qt::TempDir dir;
    PandocLimits limits;
    // exec puts yes in the place of the shell. Its output never ends, so the run can finish
    // quickly only through max_output.
    limits.program = fake_program(dir, "exec yes");
    // 1 << 20 is 1,048,576 bytes, which the message gives as 1 MiB.
    limits.max_output = 1 << 20;
    PandocRun run = run_pandoc("markdown", dir.file("in.md"), limits);
    EXPECT_FALSE(run.ok);
    EXPECT_NE(run.error.find("larger than 1 MiB"), std::string::npos) << run.error;
    EXPECT_TRUE(run.json.empty());
}

TEST(PandocRunner, TheArgumentsAreAVectorWithTheInputAfterTheOptions) {
    qt::TempDir dir;
    PandocLimits limits;
    // Prints one argument to a line. The quoted "$@" does not split them again, so the lines of
    // json are the arguments as they were passed.
    limits.program = fake_program(dir, "for a in \"$@\"; do printf '%s\\n' \"$a\"; done");
    // A shell would run the command in the name.
    std::string input = dir.file("a b;$(touch pwned)*.md");
    PandocRun run = run_pandoc("gfm+smart", input, limits);
    ASSERT_TRUE(run.ok) << run.error;
    // The whole text is compared because the order matters: "--" ends the options, and the input
    // follows it as one argument with its blank, semicolon and star intact.
    EXPECT_EQ(run.json, "--sandbox\n-f\ngfm+smart\n-t\njson\n--\n" + input + "\n");
    EXPECT_FALSE(qt::exists(dir.file("pwned")));
    // For "-" nothing follows the "--", and pandoc without a file argument reads its standard
    // input.
    PandocRun from_stdin = run_pandoc("html", "-", limits);
    ASSERT_TRUE(from_stdin.ok) << from_stdin.error;
    EXPECT_EQ(from_stdin.json, "--sandbox\n-f\nhtml\n-t\njson\n--\n");
}

// Trusted: no sandbox, and run where the document's own files are.
TEST(PandocRunner, ATrustedRunHasNoSandboxAndRunsInItsDirectory) {
    qt::TempDir dir;
    PandocLimits limits;
    // pwd comes first, so the first line of json is the directory the program ran in.
    limits.program = fake_program(dir, "pwd; for a in \"$@\"; do printf '%s\\n' \"$a\"; done");
    limits.trusted = true;
    limits.working_directory = "/";
    PandocRun run = run_pandoc("latex", dir.file("a.tex"), limits);
    ASSERT_TRUE(run.ok) << run.error;
    // Apart from the directory line, the arguments differ from those of an ordinary run only in
    // the missing --sandbox.
    EXPECT_EQ(run.json, "/\n-f\nlatex\n-t\njson\n--\n" + dir.file("a.tex") + "\n");
}

// Only pandoc's warnings, without their mark; its other chatter is not ours.
TEST(PandocRunner, WarningsAreKeptOneEach) {
    qt::TempDir dir;
    PandocLimits limits;
    limits.program = fake_program(dir,
                                  "echo '[INFO] Skipped x' >&2; echo '[WARNING] Could not load "
                                  "include file a.tex at b line 4 column 1' >&2; echo 'plain' >&2; "
                                  "echo '[WARNING] second' >&2; echo '{}'");
    PandocRun run = run_pandoc("latex", dir.file("b"), limits);
    ASSERT_TRUE(run.ok) << run.error;
    // The order is kept, and neither the INFO line nor the unmarked one appears. Warnings do not
    // make the run fail.
    EXPECT_EQ(run.warnings,
              (std::vector<std::string>{"Could not load include file a.tex at b line 4 column 1",
                                        "second"}));
}

TEST(PandocRunner, FormatsThatCouldBeOptionsAreRefusedBeforeAnythingRuns) {
    qt::TempDir dir;
    PandocLimits limits;
    // Leaves a file named ran beside the script if it is ever started; the check after the loop
    // finds none.
    limits.program = fake_program(dir, "touch \"$(dirname \"$0\")/ran\"");
    // Refused are an empty name, a leading hyphen or digit, and a blank, semicolon, line end or
    // slash in any place.
    for (std::string_view format :
         {"", "--lua-filter=x.lua", "-f", "html json", "html;ls", "1x", "docx\n", "a/b"}) {
        PandocRun run = run_pandoc(format, dir.file("in"), limits);
        EXPECT_FALSE(run.ok) << format;
        EXPECT_NE(run.error.find("not a pandoc input format"), std::string::npos) << run.error;
        EXPECT_EQ(run.error.find('\n'), std::string::npos) << run.error;
    }
    EXPECT_FALSE(qt::exists(dir.file("ran")));
    // Underscores, extensions switched with + and -, and a digit after the first letter are all
    // allowed.
    for (std::string_view format :
         {"docx", "markdown_strict+smart-raw_html", "commonmark_x", "t2t"}) {
        EXPECT_TRUE(is_pandoc_format(format)) << format;
    }
}

// A script that fails, with one text that the error must hold and one that it must not.
struct FailingProgram {
    std::string_view script;
    std::string_view shown;      // in the one-line message
    std::string_view not_shown;  // what must stay out of it
};

// The exit status or the signal is named, then the first line that is not blank. Control
// characters turn into question marks, as the bell and the escape do. The last script kills its
// own shell, so the end is a signal and not an exit status, and the "partial" it had printed must
// not reach json.
constexpr FailingProgram kFailingPrograms[] = {
    {"echo 'first line' >&2; echo 'second line' >&2; exit 3", "(exit 3): first line", "second"},
    {"printf '\\n\\n  after blank lines\\n' >&2; exit 1", "(exit 1): after blank lines", "\n"},
    {"exit 2", "(exit 2): no message", "\n"},
    {"printf 'bell\\007 and escape\\033[2J\\n' >&2; exit 1", "bell? and escape?[2J", "\033"},
    {"echo partial; kill -9 $$", "ended by signal 9", "\n"},
};

TEST(PandocRunner, AFailingProgramIsOneLineFromTheFirstLineOfItsErrors) {
    for (const FailingProgram& p : kFailingPrograms) {
        // Each case gets a fresh directory and so its own script.
        qt::TempDir dir;
        PandocLimits limits;
        limits.program = fake_program(dir, p.script);
        PandocRun run = run_pandoc("markdown", dir.file("in.md"), limits);
        EXPECT_FALSE(run.ok) << p.script;
        EXPECT_TRUE(run.json.empty()) << p.script;
        EXPECT_NE(run.error.find(p.shown), std::string::npos) << run.error;
        EXPECT_EQ(run.error.find(p.not_shown), std::string::npos) << run.error;
    }
}

TEST(PandocRunner, AMissingPandocSaysHowToInstallIt) {
    PandocLimits limits;
    // No such program exists, so the test holds with or without pandoc installed. The missing
    // program is reported although in.docx is missing too.
    limits.program = "qlx26t-no-such-pandoc";
    PandocRun run = run_pandoc("docx", "in.docx", limits);
    EXPECT_FALSE(run.ok);
    EXPECT_NE(
        run.error.find("not installed or not on PATH; install it with: apt-get install pandoc"),
        std::string::npos)
        << run.error;
}

}  // namespace
