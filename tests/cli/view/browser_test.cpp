// The pages of qlxconv view as a real browser reads them: headless Chromium
// loads each example's page, and the DOM it built and a screenshot of the
// first sheet are checked. Skipped, saying why, where Chromium is missing.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#ifdef QLX26T_HAVE_PNG
#include <png.h>
#endif

#include "qlxconv_runner.h"

namespace qlxt_cli {
namespace {

// The limit for one browser run, not for a whole test.
constexpr int kBrowserSeconds = 90;

// Returns the first executable candidate in PATH order, or "" when there is none, which
// Browser::present() reports as missing.
std::string find_on_path(const std::string& name) {
    const char* path = getenv("PATH");
    std::string dirs = path ? path : "";
    for (size_t start = 0; start <= dirs.size();) {
        size_t colon = dirs.find(':', start);
        if (colon == std::string::npos) colon = dirs.size();
        std::string candidate = dirs.substr(start, colon - start) + "/" + name;
        // Past the colon, or one past the end after the last entry, which ends the loop: for
        // "/usr/bin:/bin", 13 characters long, start goes 0, 9, 14.
        start = colon + 1;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return "";
}

// Runs the browser with its output in out_path; false when it fails or
// outlives its time.
bool run_browser(const std::vector<std::string>& args, const std::string& out_path) {
    pid_t pid = fork();
    if (pid == 0) {
        int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int null = open("/dev/null", O_RDWR);
        // _exit skips the exit handlers and the stdio buffers copied from the test process, whose
        // pending output would otherwise be written twice.
        if (out < 0 || null < 0) _exit(127);
        dup2(null, STDIN_FILENO);
        // Only standard output is kept, because --dump-dom prints the page there; standard error
        // is dropped so that it cannot mix with the page.
        dup2(out, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        // execv takes pointers to non-const chars, while args is const. The pointers lead into
        // this copy, so it must stay unchanged once they are taken; the null pointer ends the
        // list.
        std::vector<std::string> copy = args;
        std::vector<char*> argv;
        for (std::string& a : copy) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        // Reached only when execv failed; the parent then sees status 127 and returns false.
        _exit(127);
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kBrowserSeconds);
    int status = 0;
    // With WNOHANG waitpid gives 0 while the child still runs, so this polls every 50 ms and ends
    // once the child has been reaped.
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            // Collects the killed child, so that no zombie stays behind.
            waitpid(pid, &status, 0);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // The exit status means something only after a normal exit; death by a signal counts as
    // failure.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Keeps a reference to the sandbox, which must therefore outlive it. The path is looked up once,
// at construction; callers check present() before they load a page, since an empty path cannot be
// run.
class Browser {
  public:
    explicit Browser(const Sandbox& box) : box_(box), path_(find_on_path("chromium")) {}
    bool present() const { return !path_.empty(); }

    // The page must be an absolute path, as its leading slash completes the file URL. A failed run
    // is recorded without ending the test, and whatever the browser wrote is still returned.
    std::string dom(const std::string& page) {
        std::string out = box_.file("dom.html");
        EXPECT_TRUE(run_browser(args({"--dump-dom", "file://" + page}), out)) << page;
        return read_text(out);
    }

    // The browser writes the picture itself; its standard output goes to a log that is not read.
    bool screenshot(const std::string& page, const std::string& png, int width, int height) {
        std::string log = box_.file("shot.log");
        return run_browser(
            args({"--screenshot=" + png, "--hide-scrollbars",
                  "--window-size=" + std::to_string(width) + "," + std::to_string(height),
                  "file://" + page}),
            log);
    }

  private:
    std::vector<std::string> args(std::vector<std::string> extra) {
        // A fresh profile for every run, so nothing one run leaves is read by the next.
        std::string profile = box_.file("profile-" + std::to_string(runs_++));
        std::vector<std::string> a = {path_,
                                      "--headless",
                                      "--disable-gpu",
                                      "--disable-quic",
                                      "--no-first-run",
                                      "--disable-background-networking",
                                      "--disable-component-update",
                                      "--disable-sync",
                                      "--user-data-dir=" + profile};
        if (geteuid() == 0) a.push_back("--no-sandbox");  // Chromium will not run as root otherwise
        // The caller's switches come after the common ones, which keeps the page's URL last.
        a.insert(a.end(), extra.begin(), extra.end());
        return a;
    }

    const Sandbox& box_;
    std::string path_;
    int runs_ = 0;
};

std::vector<std::string> all_matches(const std::string& text, const std::string& pattern,
                                     int group = 1) {
    std::vector<std::string> out;
    // The iterator keeps a pointer to the regex, so it has to be a named object that lives through
    // the loop.
    std::regex re(pattern);
    for (std::sregex_iterator it(text.begin(), text.end(), re), end; it != end; ++it)
        out.push_back((*it)[group]);
    return out;
}

// The sheets of a DOM, each as its own text.
std::vector<std::string> sheets_of(const std::string& dom) {
    std::vector<std::string> sheets;
    // Left open after the class, so that other attributes may follow it.
    const std::string open = "<section class=\"sheet\"";
    for (size_t at = dom.find(open); at != std::string::npos;) {
        size_t next = dom.find(open, at + 1);
        // A sheet runs to the first closing tag after its start, so this relies on sections not
        // being nested; without a closing tag it takes the rest of the DOM.
        size_t end = dom.find("</section>", at);
        sheets.push_back(dom.substr(at, (end == std::string::npos ? dom.size() : end) - at));
        at = next;
    }
    return sheets;
}

// Gives "" for a missing element as well as for an empty one, so a case that expects "" accepts
// both.
std::string element_text(const std::string& sheet, const std::string& element) {
    std::smatch m;
    // [\s\S] also matches newlines, which a dot does not, and the lazy count stops at the first
    // closing tag.
    if (!std::regex_search(sheet, m,
                           std::regex("<" + element + "[^>]*>([\\s\\S]*?)</" + element + ">")))
        return "";
    // Tags and newlines are removed but entities stay as the DOM prints them, which is why the
    // expected header holds "&amp;".
    return std::regex_replace(std::string(m[1]), std::regex("<[^>]*>|\n"), "");
}

struct ExampleCase {
    const char* name;
    size_t sheets;
    const char* header;  // on every sheet; "" for none
    const char* footer;
    std::vector<std::pair<std::string, std::string>> runs;  // attribute value, its text
    std::vector<std::string> tab_stops;                     // of the first ruler
};

const ExampleCase kExamples[] = {
    {"letter",
     1,
     "",
     "",
     {{"1", "free"}, {"18", "all prices"}, {"2", "total"}},
     {"13", "28", "43"}},
    {"header-footer", 2, "Fenwick &amp; Co - quarterly report", "Confidential", {}, {}},
    {"accents", 1, "", "", {}, {}},
    {"unlisted-token", 1, "", "", {}, {}},
};

#ifdef QLX26T_HAVE_PNG
// Pixels clearly darker than the paper: the text a sheet shows.
bool count_dark_pixels(const std::string& png, size_t& dark, size_t& total) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, png.c_str())) return false;
    // One byte per pixel. It must be set before PNG_IMAGE_SIZE is used, and it makes the size of
    // the buffer the number of pixels.
    image.format = PNG_FORMAT_GRAY;
    std::vector<png_byte> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return false;
    total = pixels.size();
    dark = 0;
    for (png_byte p : pixels) dark += p < 96;
    return true;
}
#endif

TEST(Browser, ExamplePagesAsChromiumSeesThem) {
    Sandbox box;
    Browser browser(box);
    if (!browser.present()) GTEST_SKIP() << "chromium is not on PATH: the pages are not loaded";
    for (const ExampleCase& c : kExamples) {
        SCOPED_TRACE(c.name);
        std::string doc = box.file(std::string(c.name) + ".wpc");
        std::string page = box.file(std::string(c.name) + ".html");
        ASSERT_EQ(box.run({"convert", example(std::string(c.name) + ".int"), doc}).status, 0);
        ASSERT_EQ(box.run({"view", doc, "-o", page}).status, 0);
        std::string dom = browser.dom(page);
        std::vector<std::string> sheets = sheets_of(dom);
        // Fatal, because sheets[0] is read below.
        ASSERT_EQ(sheets.size(), c.sheets);
        for (const std::string& sheet : sheets) {
            EXPECT_EQ(element_text(sheet, "header"), c.header);
            EXPECT_EQ(element_text(sheet, "footer"), c.footer);
        }
        // Keeps the footer out of the searches; with no footer, find gives npos and the whole
        // sheet is taken.
        std::string body = sheets[0].substr(0, sheets[0].find("<footer"));
        for (const auto& [value, text] : c.runs) {
            // The closing quote keeps value 1 from matching 18. The pattern then passes the rest
            // of the tag and any tags opened right inside it, such as the one for bold, and
            // captures the text up to the next tag.
            std::vector<std::string> found =
                all_matches(body, "data-attribute=\"" + value + "\"[^>]*>(?:<[^>]*>)*([^<]*)<");
            ASSERT_EQ(found.size(), 1u) << "attribute " << value;
            EXPECT_EQ(found[0], text) << "attribute " << value;
        }
        // An empty list means the stops are not checked, not that none are expected.
        if (!c.tab_stops.empty()) {
            EXPECT_EQ(all_matches(body, "class=\"tab\" data-column=\"([0-9]+)\""), c.tab_stops);
        }
    }
}

TEST(Browser, TheFirstSheetIsNotBlank) {
    Sandbox box;
    Browser browser(box);
    if (!browser.present()) GTEST_SKIP() << "chromium is not on PATH: no screenshot taken";
#ifndef QLX26T_HAVE_PNG
    GTEST_SKIP() << "built without libpng: the screenshot cannot be read";
#else
    std::string page = box.file("letter.html");
    ASSERT_EQ(box.run({"convert", example("letter.int"), "letter.wpc"}).status, 0);
    ASSERT_EQ(box.run({"view", "letter.wpc", "-o", page}).status, 0);
    std::string png = box.file("letter.png");
    ASSERT_TRUE(browser.screenshot(page, png, 900, 1100));
    size_t dark = 0, total = 0;
    ASSERT_TRUE(count_dark_pixels(png, dark, total));
    // The window asks for 900 by 1100, or 990,000 pixels; the bound lets the picture fall up to
    // 100 rows short of that.
    EXPECT_GT(total, 900u * 1000u);
    // The letter's text alone darkens thousands of pixels; a blank sheet, or
    // a page the browser could not draw, none.
    EXPECT_GT(dark, 5000u);

    // An empty page for contrast: the same check must fail on it.
    qt::write_file(box.file("blank.html"), "<!DOCTYPE html><html><body></body></html>");
    std::string blank_png = box.file("blank.png");
    ASSERT_TRUE(browser.screenshot(box.file("blank.html"), blank_png, 900, 1100));
    size_t blank_dark = 0;
    ASSERT_TRUE(count_dark_pixels(blank_png, blank_dark, total));
    EXPECT_LT(blank_dark, 100u);

    // QLX26T_UPDATE_GOLDENS=1 also renews the README's picture of the letter.
    if (const char* update = getenv("QLX26T_UPDATE_GOLDENS"); update && *update == '1')
        qt::write_file(std::string(QLX26T_SOURCE_DIR) + "/docs/letter.png", qt::read_file(png));
#endif
}

}  // namespace
}  // namespace qlxt_cli
