// qlxconv view and qlxconv export as a user runs them: where the output
// goes, what is refused, and that an output file is replaced whole or not
// at all.
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qlxconv_runner.h"

namespace qlxt_cli {
namespace {

// Sets an environment variable for the programs a test starts, and puts the
// old value back when it goes.
class ScopedEnv {
  public:
    // Keeps the pointer `name` and not a copy of the string, so it must outlive this object; the
    // tests pass literals. The change is made in the test process itself and reaches the programs
    // it starts by inheritance.
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        // Copied before setenv, since the string getenv points to may be changed by that call.
        if (const char* old = getenv(name)) old_ = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        // A variable that was unset is unset again, not left as an empty string; that is why old_
        // is optional.
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }
    // A copy would restore the variable a second time, at the end of its own life.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    const char* name_;
    std::optional<std::string> old_;
};

// Sorted because directory_iterator gives entries in no fixed order, so callers can compare with a
// list written in sorted order.
std::vector<std::string> names_in(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        std::string name = e.path().filename().string();
        // Searching backwards from position 0 can only match at the very start, so this is a
        // prefix test.
        if (name.rfind(".runner-", 0) != 0) names.push_back(name);  // the runner's own files
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A sandbox with examples/letter converted to letter.wpc.
class ViewTest : public ::testing::Test {
  protected:
    // A failed ASSERT here is fatal, and gtest then skips the test body, so each test can rely on
    // letter.wpc being there.
    void SetUp() override {
        ASSERT_EQ(box.run({"convert", example("letter.int"), "letter.wpc"}).status, 0);
    }
    // A stand-in for xdg-open in dir/bin that notes what it was asked to open.
    std::string fake_opener(const std::string& then = "") {
        // Returns the directory, not the script, for the caller to put on PATH. `then` is shell
        // code run after the note is written, for an opener that has to do more than return.
        std::string bin = box.file("bin");
        mkdir(bin.c_str(), 0755);
        std::string script = bin + "/xdg-open";
        // One line is printed for each argument, so a test expecting exactly one line also proves
        // that one argument was passed. The `>` truncates, so the note holds only the latest call.
        qt::write_file(script, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + box.file("opened") +
                                   "\"\n" + then + "\n");
        chmod(script.c_str(), 0755);
        return bin;
    }
    Sandbox box;
};

TEST_F(ViewTest, WritesOnePageToStandardOutputOrToTheFileNamed) {
    Result out = box.run({"view", "letter.wpc"});
    EXPECT_EQ(out.status, 0) << out.err;
    // The literal is 15 characters long, so this demands it at the very start, with no byte before
    // it.
    EXPECT_EQ(out.out.compare(0, 15, "<!DOCTYPE html>"), 0);
    EXPECT_TRUE(contains(out.out, "class=\"sheet\""));
    EXPECT_EQ(out.out.find("<script"), std::string::npos);
    EXPECT_EQ(out.out.find("http"), std::string::npos) << "the page fetches nothing";

    // If the old bytes were overwritten in place without truncation, a page shorter than 100000
    // bytes would keep a tail of x and differ from the standard output below.
    qt::write_file(box.file("page.html"), std::string(100000, 'x'));  // replaced whole
    Result to_file = box.run({"view", "letter.wpc", "-o", "page.html"});
    EXPECT_EQ(to_file.status, 0) << to_file.err;
    EXPECT_EQ(to_file.out, "");
    EXPECT_EQ(read_text(box.file("page.html")), out.out);
    // Nothing is left beside it under a temporary name.
    EXPECT_EQ(names_in(box.dir()), (std::vector<std::string>{"letter.wpc", "page.html", "t"}));
}

// One policy for every output, as convert's: a symbolic link where the
// output goes is refused, and the file it points to is left as it was.
TEST_F(ViewTest, AnOutputThatIsASymbolicLinkIsRefusedAndItsTargetKept) {
    qt::write_file(box.file("real.out"), "old");
    // The target is relative and is resolved from the link's own directory, so it names the
    // real.out written just above.
    std::filesystem::create_symlink("real.out", box.file("link.out"));
    const std::vector<std::vector<std::string>> commands = {
        {"view", "letter.wpc", "-o", "link.out"},
        {"export", "letter.wpc", "--to", "text", "-o", "link.out"},
        {"compose", example("letter.md"), "-o", "link.out"},
    };
    for (const std::vector<std::string>& command : commands) {
        Result r = box.run(command);
        EXPECT_NE(r.status, 0) << command[0];
        EXPECT_TRUE(contains(r.err, "it is a symbolic link, and qlxconv never writes through one"))
            << command[0] << ": " << r.err;
        // Both checks are needed: renaming a new file over the link would leave real.out as "old"
        // and still lose the link.
        EXPECT_TRUE(std::filesystem::is_symlink(box.file("link.out"))) << command[0];
        EXPECT_EQ(read_text(box.file("real.out")), "old") << command[0];
    }
}

TEST_F(ViewTest, RefusesWhatCannotWorkAndLeavesFilesAlone) {
    qt::Bytes doc = qt::read_file(box.file("letter.wpc"));
    // Keeps the first 600 bytes, the length that the expected message reports.
    qt::write_file(box.file("short.wpc"), qt::Bytes(doc.begin(), doc.begin() + 600));
    qt::write_file(box.file("keep.html"), "mine");
    Result refused = box.run({"view", "short.wpc", "-o", "keep.html"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err,
              "qlxconv: short.wpc: not a readable document: file length 600: "
              "shorter than the header block\n");
    EXPECT_EQ(read_text(box.file("keep.html")), "mine");

    // Naming the input as the output counts as a usage error (64), and the document must stay the
    // same byte for byte.
    Result over_input = box.run({"view", "letter.wpc", "-o", "letter.wpc"});
    EXPECT_EQ(over_input.status, 64);
    EXPECT_EQ(qt::read_file(box.file("letter.wpc")), doc);

    Result no_dir = box.run({"view", "letter.wpc", "-o", "missing/page.html"});
    EXPECT_EQ(no_dir.status, 74);
    EXPECT_TRUE(contains(no_dir.err, "cannot write missing/page.html"));

    // Usage errors give 64 even where the files named do not exist, as with a.wpc and b.wpc; a
    // well-formed command on a missing document gives 1.
    EXPECT_EQ(box.run({"view"}).status, 64);
    EXPECT_EQ(box.run({"view", "a.wpc", "b.wpc"}).status, 64);
    EXPECT_EQ(box.run({"view", "letter.wpc", "--to", "text"}).status, 64);
    EXPECT_EQ(box.run({"view", "none.wpc"}).status, 1);
}

TEST_F(ViewTest, OpenStartsTheBrowserOnTheCachedPageOrTheNamedOne) {
    // PATH is replaced, not extended, so a real xdg-open on the machine cannot be started instead.
    // The script still runs, as it names /bin/sh by its full path.
    ScopedEnv path("PATH", fake_opener());
    // Keeps the cached page inside the sandbox and out of the user's own cache.
    ScopedEnv cache("XDG_CACHE_HOME", box.file("cache"));
    Result cached = box.run({"view", "letter.wpc", "--open"});
    EXPECT_EQ(cached.status, 0) << cached.err;
    std::string page = box.file("cache") + "/qlxconv/letter.html";
    EXPECT_EQ(read_text(box.file("opened")), page + "\n");
    EXPECT_TRUE(contains(read_text(page), "class=\"sheet\""));

    Result named = box.run({"view", "letter.wpc", "-o", "mine.html", "--open"});
    EXPECT_EQ(named.status, 0) << named.err;
    // The name reaches the opener as it was given, relative and not under the cache directory.
    EXPECT_EQ(read_text(box.file("opened")), "mine.html\n");
}

// Without a desktop to hand the page to, xdg-open runs the browser and waits
// for it: qlxconv neither waits for the browser to close nor ends it.
TEST_F(ViewTest, AnOpenerThatWaitsForTheBrowserIsLeftRunning) {
    ScopedEnv path("PATH",
                   fake_opener("/bin/sleep 60 & echo $! > \"" + box.file("browser") + "\"; wait"));
    ScopedEnv cache("XDG_CACHE_HOME", box.file("cache"));
    Result r = box.run({"view", "letter.wpc", "-o", "page.html", "--open"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(contains(r.err, "still running")) << r.err;
    EXPECT_TRUE(contains(r.err, "page.html")) << r.err;
    std::string browser = read_text(box.file("browser"));
    // Must be fatal: std::stoi throws on an empty string.
    ASSERT_FALSE(browser.empty());
    pid_t pid = std::stoi(browser);
    // Signal 0 delivers nothing and only reports whether the process can be signalled.
    EXPECT_EQ(kill(pid, 0), 0) << "the browser was ended";
    // Ends the sleep now, which also lets the waiting opener script finish, so neither outlasts
    // the test by up to a minute.
    kill(pid, SIGKILL);
}

TEST_F(ViewTest, OpenWithoutABrowserSaysWhereThePageIs) {
    // An empty directory as the whole PATH hides any xdg-open installed on the machine.
    std::string empty_bin = box.file("nothing");
    mkdir(empty_bin.c_str(), 0755);
    ScopedEnv path("PATH", empty_bin);
    Result r = box.run({"view", "letter.wpc", "-o", "page.html", "--open"});
    EXPECT_EQ(r.status, 69);
    EXPECT_TRUE(contains(r.err, "no xdg-open on PATH"));
    EXPECT_TRUE(contains(r.err, "page.html"));
    // The status is 69, yet the page has been written: only the opening failed, and the user can
    // still open the file by hand.
    EXPECT_TRUE(contains(read_text(box.file("page.html")), "class=\"sheet\""));
}

TEST_F(ViewTest, ExportsTextMarkdownAndHtml) {
    struct Case {
        const char* format;
        const char* part;
    };
    // The three parts show what becomes of the same styling: dropped in text, asterisks in
    // markdown, an element in html. The newline ending the first two also pins where the line
    // breaks.
    const Case cases[] = {
        {"text", "Delivery is free on orders over 10.00, and all prices\n"},
        {"markdown", "Delivery is *free* on orders over 10.00, and **all prices**\n"},
        {"html", "<u>free</u>"},
    };
    for (const Case& c : cases) {
        Result out = box.run({"export", "letter.wpc", "--to", c.format});
        EXPECT_EQ(out.status, 0) << c.format << ": " << out.err;
        EXPECT_TRUE(contains(out.out, c.part)) << c.format;
        std::string file = std::string("letter.") + c.format;
        ASSERT_EQ(box.run({"export", "letter.wpc", "--to", c.format, "-o", file}).status, 0);
        // A file gets exactly the bytes that standard output gets.
        EXPECT_EQ(read_text(box.file(file)), out.out) << c.format;
    }
    Result html = box.run({"export", "letter.wpc", "--to", "html"});
    EXPECT_EQ(html.out.find("class=\"sheet\""), std::string::npos) << "no sheets in the export";
}

// Markup in the document's text is text: the page shows it and makes no
// element of it.
TEST_F(ViewTest, MarkupInTheTextIsShownNotObeyed) {
    qt::write_file(box.file("markup.txt"), "<b>x</b> & \"y\" <script>alert(1)</script>\n");
    ASSERT_EQ(box.run({"convert", "markup.txt", "markup.wpc"}).status, 0);
    std::vector<std::vector<std::string>> commands = {{"view", "markup.wpc"},
                                                      {"export", "markup.wpc", "--to", "html"}};
    for (const std::vector<std::string>& command : commands) {
        Result r = box.run(command);
        ASSERT_EQ(r.status, 0) << command[0] << ": " << r.err;
        EXPECT_TRUE(contains(r.out, "&lt;b&gt;x&lt;/b&gt; &amp;")) << command[0];
        EXPECT_FALSE(contains(r.out, "<b>x")) << command[0];
        // Looks for the tag together with its content, as the escaped form may hold "alert" quite
        // properly.
        EXPECT_FALSE(contains(r.out, "<script>alert")) << command[0];
    }
}

TEST_F(ViewTest, ExportRefusalsLeaveTheOutputAsItWas) {
    qt::write_file(box.file("keep.out"), "mine");
    EXPECT_EQ(box.run({"export", "letter.wpc", "-o", "keep.out"}).status, 64);  // no --to
    EXPECT_EQ(box.run({"export", "letter.wpc", "--to", "text", "-o", "letter.wpc"}).status, 64);

    std::string empty_bin = box.file("nothing");
    mkdir(empty_bin.c_str(), 0755);
    {
        // Scoped so that the old PATH is back before the rest of the test runs.
        ScopedEnv path("PATH", empty_bin);
        Result no_pandoc = box.run({"export", "letter.wpc", "--to", "docx", "-o", "keep.out"});
        EXPECT_EQ(no_pandoc.status, 69);
        EXPECT_TRUE(contains(no_pandoc.err, "needs pandoc"));
    }
    // Covers both refusals that named keep.out: the missing --to and the missing pandoc.
    EXPECT_EQ(read_text(box.file("keep.out")), "mine");
}

TEST_F(ViewTest, AnInterruptStopsPandocAndWritesNothing) {
    std::string bin = box.file("slow");
    mkdir(bin.c_str(), 0755);
    qt::write_file(bin + "/pandoc",
                   "#!/bin/sh\n[ \"$1\" = --list-output-formats ] && { echo docx; exit 0; }\n"
                   "exec sleep 600\n");
    chmod((bin + "/pandoc").c_str(), 0755);
    qt::write_file(box.file("keep.out"), "mine");
    pid_t pid;
    {
        ScopedEnv path("PATH", bin + ":/usr/bin:/bin");
        pid = box.start({"export", "letter.wpc", "--to", "docx", "-o", "keep.out"});
    }
    // Wait until the stand-in has been asked to convert: it is then sleeping.
    for (int i = 0; i < 500 && box.leftovers().empty(); ++i) usleep(10000);
    usleep(200000);
    // Goes to qlxconv alone, unlike Ctrl-C in a terminal, which signals the whole foreground
    // group.
    kill(pid, SIGINT);
    Result r = box.finish(pid);
    EXPECT_EQ(r.status, 13);
    EXPECT_TRUE(contains(r.err, "interrupted; nothing was written"));
    EXPECT_EQ(read_text(box.file("keep.out")), "mine");
    EXPECT_TRUE(box.leftovers().empty()) << "the private directory is removed";
}

bool have_pandoc() {
    // `command -v` is built into the shell and exits with 0 only when it finds the name.
    return system("command -v pandoc > /dev/null 2>&1") == 0;
}

TEST_F(ViewTest, OtherFormatsThroughPandoc) {
    if (!have_pandoc()) GTEST_SKIP() << "pandoc is not installed; the pandoc formats are untested";
    qt::write_file(box.file("keep.out"), "mine");
    Result unknown = box.run({"export", "letter.wpc", "--to", "no-such-format", "-o", "keep.out"});
    // With pandoc present, a format it does not know is a usage error (64), not the 69 of a
    // missing pandoc.
    EXPECT_EQ(unknown.status, 64);
    EXPECT_EQ(read_text(box.file("keep.out")), "mine");

    Result rst = box.run({"export", "letter.wpc", "--to", "rst"});
    EXPECT_EQ(rst.status, 0) << rst.err;
    EXPECT_TRUE(contains(rst.out, "Delivery is *free* on orders over 10.00, and **all prices**"));

    // A file whose name looks like an option is still the output.
    Result docx = box.run({"export", "letter.wpc", "--to", "docx", "-o", "--lua-filter=x.docx"});
    EXPECT_EQ(docx.status, 0) << docx.err;
    // A docx file is a zip archive, and those begin with the bytes PK.
    EXPECT_EQ(read_text(box.file("--lua-filter=x.docx")).compare(0, 2, "PK"), 0);
}

}  // namespace
}  // namespace qlxt_cli
