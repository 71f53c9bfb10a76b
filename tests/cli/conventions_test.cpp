// Habits of command-line tools that qlxconv keeps: - for standard input,
// help from either end, write errors on standard output reported, no binary
// on a terminal, and a version that names the library in use.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qlxconv_runner.h"

namespace qlxt_cli {
namespace {

// Every command that prints to standard output, each with what it needs.
std::vector<std::vector<std::string>> printing_commands() {
    return {
        {"--help"},
        {"--version"},
        {"help", "convert"},
        {"convert", "--help"},
        {"convert", example("letter.int"), "-"},
        {"dump", "doc.wpc"},
        {"dump", "--text", "doc.wpc"},
        {"check", "doc.wpc"},
        // Far more than a buffer holds: the write that fails is long over when
        // the command ends, and its reason must still be the one given.
        {"dump", "long.wpc"},
        {"export", "long.wpc", "--to", "text"},
    };
}

// A document of many pages, made from text.
void make_long_document(const Sandbox& box) {
    std::string text;
    while (text.size() < 300000) text += "a line of words that fills the pipe\n";
    qt::write_file(box.file("long.txt"), text);
    ASSERT_EQ(box.run({"convert", "long.txt", "long.wpc", "-q"}).status, 0);
}

TEST(Conventions, AWriteErrorOnStandardOutputIsStatus74WithAMessage) {
    Sandbox box;
    ASSERT_EQ(box.run({"convert", example("letter.int"), "doc.wpc"}).status, 0);
    make_long_document(box);
    box.send_stdout_to("/dev/full");
    for (const std::vector<std::string>& args : printing_commands()) {
        Result r = box.run(args);
        std::string shown = args[0] + (args.size() > 1 ? " " + args[1] : "");
        EXPECT_EQ(r.status, 74) << shown;
        EXPECT_TRUE(contains(r.err, "standard output failed: No space left on device")) << shown;
    }
    EXPECT_TRUE(private_dirs(box.dir()).empty());
    EXPECT_TRUE(box.leftovers().empty());
}

// A usage error: its line, then where the command's usage is.
std::string usage(const std::string& command, const std::string& line) {
    return "qlxconv " + command + ": " + line + "\nRun 'qlxconv " + command +
           " --help' for its usage.\n";
}

// A reader that stops early (`| head`) ends a command quietly, as seq's
// output into head does: no message and the command's own status. Each
// output is far longer than a pipe holds, so the write does meet the closed
// pipe.
TEST(Conventions, AClosedPipeEndsACommandQuietly) {
    Sandbox box;
    make_long_document(box);
    const char* commands[] = {"dump long.wpc", "dump --text long.wpc", "export long.wpc --to text",
                              "export long.wpc --to html", "view long.wpc"};
    for (const char* command : commands) {
        std::string line = "cd " + box.dir() + " && " + QLXCONV_PATH + " " + command +
                           " 2>err | head -c 10 >/dev/null; echo ${PIPESTATUS[0]} >status";
        ASSERT_EQ(std::system(("bash -c '" + line + "'").c_str()), 0) << command;
        EXPECT_EQ(read_text(box.file("status")), "0\n") << command;
        EXPECT_EQ(read_text(box.file("err")), "") << command;
    }
}

// A document cut short is no document: convert into a pipe whose reader
// goes early must not look like success, as a quiet end would.
TEST(Conventions, ADocumentAClosedPipeCutsShortIsAFailure) {
    Sandbox box;
    make_long_document(box);
    ASSERT_EQ(box.run({"compose", "long.txt", "-o", "long.int"}).status, 0);
    std::string line = "cd " + box.dir() + " && " + QLXCONV_PATH +
                       " convert long.int - 2>err | head -c 10 >/dev/null; echo ${PIPESTATUS[0]} "
                       ">status";
    ASSERT_EQ(std::system(("bash -c '" + line + "'").c_str()), 0);
    EXPECT_NE(read_text(box.file("status")), "0\n");
    std::string err = read_text(box.file("err"));
    EXPECT_TRUE(contains(err, "standard output failed: Broken pipe"));
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

// -q is silence on success, warnings included: a run that would warn (the
// page limit, letters replaced) still ends with the warning's status, and
// says nothing. Where the output is a file, standard output stays empty too.
TEST(Conventions, QuietRunsOfEveryCommandSayNothingOnSuccess) {
    Sandbox box;
    std::string long_text;
    for (int i = 0; i < 60000; ++i) long_text += "line " + std::to_string(i) + " of a long file\n";
    qt::write_file(box.file("long.txt"), long_text);
    qt::write_file(box.file("notes.md"), "Snow \xE2\x98\x83 and \xE2\x80\x9Cquotes\xE2\x80\x9D\n");
    qt::write_file(box.file("plain.md"), "# Plain\n\ntext\n");
    ASSERT_EQ(box.run({"convert", "plain.md", "doc.wpc"}).status, 0);
    struct Case {
        std::vector<std::string> args;
        int status;
        bool warns;  // whether the run without -q says something
    };
    const Case cases[] = {
        {{"convert", "plain.md", "a.wpc"}, 0, false},
        {{"convert", "notes.md", "a.wpc"}, 0, true},
        {{"convert", "long.txt", "a.wpc"}, 11, true},
        {{"convert", "long.txt", "a.wpc", "--split", "--progress"}, 0, true},
        {{"convert", "long.txt", "-"}, 11, true},
        {{"batch", "--out", "docs", "notes.md", "plain.md", "long.txt"}, 11, true},
        {{"compose", "notes.md", "-o", "a.int"}, 0, true},
        {{"compose", "long.txt", "-o", "a.int"}, 11, true},
        {{"compose", "long.txt"}, 11, true},
        {{"view", "doc.wpc", "-o", "a.html"}, 0, false},
        {{"export", "doc.wpc", "--to", "text", "-o", "a.txt"}, 0, false},
        {{"check", "doc.wpc"}, 0, false},  // "doc.wpc: ok" only without -q
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& a : c.args) shown += a + " ";
        Result plain = box.run(c.args);
        EXPECT_EQ(plain.status, c.status) << shown << plain.err;
        EXPECT_EQ(plain.err.empty(), !c.warns) << shown << plain.err;
        std::vector<std::string> quiet = c.args;
        quiet.push_back("-q");
        Result r = box.run(quiet);
        EXPECT_EQ(r.status, c.status) << shown;
        EXPECT_EQ(r.err, "") << shown;
        bool to_stdout = c.args.back() == "-" || c.args.back() == "long.txt";
        if (!to_stdout) {
            EXPECT_EQ(r.out, "") << shown;
        }
    }
    // Failures are still said.
    qt::write_file(box.file("bad.wpc"), "not a document");
    Result bad = box.run({"check", "-q", "bad.wpc", "doc.wpc"});
    EXPECT_EQ(bad.status, 1);
    EXPECT_TRUE(contains(bad.out, "bad.wpc: ")) << bad.out;
    EXPECT_FALSE(contains(bad.out, "doc.wpc: ok")) << bad.out;
    Result failed = box.run({"batch", "--out", "docs", "-q", "plain.md", "missing.md"});
    EXPECT_EQ(failed.status, 3);
    EXPECT_TRUE(contains(failed.err, "missing.md does not exist"));
    EXPECT_TRUE(contains(failed.err, "batch: 1 of 2 converted; 1 could not be opened (3)"));
}

// A name holding control bytes is shown, not obeyed: ESC [31m would turn
// the terminal red, a C1 CSI (U+009B) likewise.
TEST(Conventions, ControlBytesOfANameAreShownAsEscapes) {
    Sandbox box;
    Result r = box.run({"convert",
                        "a\x1b[31mb\xc2\x9b"
                        "1m.int",
                        "out.wpc"});
    EXPECT_EQ(r.status, 3);
    EXPECT_TRUE(contains(r.err, "a\\x1b[31mb\\xc2\\x9b1m.int does not exist")) << r.err;
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos);
    EXPECT_EQ(r.err.find("\xc2\x9b"), std::string::npos);
}

TEST(Conventions, AWrongOperandCountIsRefusedBeforeAnythingIsRead) {
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    const Case cases[] = {
        {{"convert", "a"}, usage("convert", "convert takes an INPUT and an OUTPUT")},
        {{"convert", "a", "b", "c"}, usage("convert", "convert takes an INPUT and an OUTPUT")},
        {{"compose"}, usage("compose", "compose takes one INPUT")},
        {{"dump"}, usage("dump", "dump takes one DOCUMENT")},
        {{"dump", "a", "b"}, usage("dump", "dump takes one DOCUMENT")},
        {{"check"}, usage("check", "check takes at least one DOCUMENT")},
        {{"view", "a", "b"}, usage("view", "view takes one DOCUMENT")},
        // The count comes before what the options lack.
        {{"export"}, usage("export", "export takes one DOCUMENT")},
        // batch's count depends on its options: --out is asked for first.
        {{"batch"}, usage("batch", "--out DIR is required")},
        {{"batch", "--out", "d"}, usage("batch", "no INPUT given")},
        {{"frobnicate"},
         "qlxconv: unknown command 'frobnicate'\nRun 'qlxconv --help' for the commands.\n"},
        {{"help", "frobnicate"}, usage("help", "no command named frobnicate")},
    };
    Sandbox box;
    for (const Case& c : cases) {
        Result r = box.run(c.args);
        std::string shown = c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : "");
        EXPECT_EQ(r.status, 64) << shown;
        EXPECT_EQ(r.err, c.err) << shown;
        EXPECT_EQ(r.out, "") << shown;
    }
    EXPECT_FALSE(qt::exists(box.file("d"))) << "a refused batch makes no output directory";
    // --help is answered whatever the count.
    Result help = box.run({"dump", "--help", "a", "b"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out, box.run({"help", "dump"}).out);
}

TEST(Conventions, DumpAndCheckReadStandardInput) {
    Sandbox box;
    ASSERT_EQ(box.run({"convert", example("letter.int"), "doc.wpc"}).status, 0);
    std::string doc = read_text(box.file("doc.wpc"));
    Result check = box.run({"check", "-"}, doc);
    EXPECT_EQ(check.status, 0);
    EXPECT_EQ(check.out, "standard input: ok\n");
    Result text = box.run({"dump", "--text", "-"}, doc);
    EXPECT_EQ(text.status, 0);
    EXPECT_EQ(text.out, box.run({"dump", "--text", "doc.wpc"}).out);
    Result broken = box.run({"check", "-"}, doc.substr(0, 1500));
    EXPECT_EQ(broken.status, 1);
    EXPECT_TRUE(contains(broken.out, "standard input: "));
}

TEST(Conventions, HelpFromEitherEnd) {
    Sandbox box;
    Result main_help = box.run({"--help"});
    Result help_help = box.run({"help", "--help"});
    EXPECT_EQ(help_help.status, 0);
    EXPECT_EQ(help_help.out, main_help.out) << "help --help must not point at itself";
    for (const char* c : {"convert", "batch", "dump", "check"}) {
        EXPECT_EQ(box.run({"help", c}).out, box.run({c, "--help"}).out) << c;
    }
}

TEST(Conventions, VersionNamesTheLibraryFileAndItsVersion) {
    Sandbox box;
    Result r = box.run({"--version"});
    EXPECT_EQ(r.status, 0);
    const std::regex shape(
        "qlxconv ([0-9]+\\.[0-9]+\\.[0-9]+)\n"
        "filter library (/[^,]*/libqlx26t\\.so\\.([0-9.]+)), version ([0-9.]+)\n");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(r.out, m, shape)) << r.out;
    EXPECT_EQ(m[3], m[4]);
    EXPECT_EQ(m[1], m[4]) << "built together, they carry one version";
    EXPECT_TRUE(qt::exists(m[2])) << m[2];
}

// Runs qlxconv with standard output on a new pseudo-terminal.
Result run_on_terminal(const Sandbox& box, const std::vector<std::string>& args) {
    Result r;
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return r;
    std::string slave = ptsname(master);
    std::string err = box.file("terminal-err");
    pid_t pid = fork();
    if (pid == 0) {
        int t = open(slave.c_str(), O_RDWR);
        int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (t < 0 || e < 0 || chdir(box.dir().c_str()) != 0) _exit(127);
        dup2(t, STDOUT_FILENO);
        dup2(e, STDERR_FILENO);
        std::vector<std::string> a = {QLXCONV_PATH};
        a.insert(a.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& s : a) argv.push_back(s.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int raw = 0;
    waitpid(pid, &raw, 0);
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    // What reached the terminal, without blocking when nothing did.
    fcntl(master, F_SETFL, O_NONBLOCK);
    char buf[4096];
    for (ssize_t n; (n = read(master, buf, sizeof buf)) > 0;) r.out.append(buf, n);
    close(master);
    r.err = read_text(err);
    return r;
}

TEST(Conventions, NoBinaryDocumentOnATerminalWithoutForce) {
    Sandbox box;
    Result refused = run_on_terminal(box, {"convert", example("letter.int"), "-"});
    ASSERT_NE(refused.status, -1) << "no pseudo-terminal here";
    EXPECT_EQ(refused.status, 64);
    EXPECT_TRUE(contains(refused.err, "standard output is a terminal"));
    EXPECT_EQ(refused.out, "");
    Result forced = run_on_terminal(box, {"convert", example("letter.int"), "-", "--force"});
    EXPECT_EQ(forced.status, 0) << forced.err;
    EXPECT_FALSE(forced.out.empty());
}

}  // namespace
}  // namespace qlxt_cli
