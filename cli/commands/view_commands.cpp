#include "commands/view_commands.h"

#include <cstdio>

#include "exit_codes.h"
#include "host/child_process.h"
#include "host/host_files.h"
#include "host/interrupt.h"
#include "host/messages.h"
#include "host/safe_output.h"
#include "inspect/inspect.h"
#include "view/document_layout.h"
#include "view/render_html.h"
#include "view/render_text.h"

namespace qlxconv {

namespace {

constexpr int kExitNoProgram = kExitNoLibrary;  // a program the command needs is missing
// pandoc makes a few pages in well under a second; one that runs this long
// is stuck, and the user is not kept waiting for ever.
constexpr int kProgramSeconds = 120;
// xdg-open hands a page to the desktop's browser in well under a second; one
// still running after this is most likely showing the page itself.
constexpr int kOpenerSeconds = 5;

struct Loaded {
    PageLayout layout;
    std::string title;
    bool damaged = false;
};

// Reads and lays out the document; false once the refusal is printed.
bool load_layout(const std::string& path, Loaded& out) {
    std::vector<unsigned char> bytes;
    std::string error;
    if (!read_whole_file(path, bytes, error)) {
        say("cannot read " + path + ": " + error);
        return false;
    }
    inspect::Document doc = inspect::parse_document(bytes);
    std::string reason = unreadable_reason(bytes, doc);
    if (!reason.empty()) {
        say(path + ": not a readable document: " + reason);
        return false;
    }
    out.layout = lay_out(doc);
    out.title = base_name(path);
    out.damaged = !out.layout.problems.empty();
    return true;
}

void report_damage(const std::string& path, const Loaded& d) {
    if (!d.damaged) return;
    say(path + ": damaged, shown as far as it can be read: " + d.layout.problems.front());
}

bool refuse_output_over_input(const std::string& command, const CommandLine& a) {
    if (a.output.empty() || a.output == "-" || !same_file(a.output, a.operands[0])) return false;
    usage_error(command, "the output " + a.output + " is the document itself");
    return true;
}

// "-" or no -o: standard output.
int write_result(const std::string& output, const std::string& data) {
    std::string error;
    if (output.empty() || output == "-") {
        if (write_stdout(data, error) != CopyResult::kOk) {
            // A reader that has gone (`| head`) wanted no more.
            if (stdout_reader_gone()) return kExitOk;
            return refuse(kExitHostIo, "writing to standard output failed: " + error);
        }
        return kExitOk;
    }
    if (!publish_bytes(output, data, error))
        return refuse(kExitHostIo, "cannot write " + output + ": " + error);
    return kExitOk;
}

ChildLimits program_limits() {
    ChildLimits limits;
    limits.time_limit_ms = kProgramSeconds * 1000;
    limits.cancelled = interrupted;
    return limits;
}

int open_in_browser(const std::string& page) {
    std::string opener = find_program("xdg-open");
    if (opener.empty())
        return refuse(kExitNoProgram,
                      "no xdg-open on PATH to start a browser; the page is " + page);
    // A browser that xdg-open runs and waits for (no desktop to hand it to)
    // is the user's: qlxconv does not wait for it to close, and an interrupt
    // ends xdg-open alone.
    ChildLimits limits = program_limits();
    limits.time_limit_ms = kOpenerSeconds * 1000;
    limits.stop_what_it_started = false;
    limits.leave_running_at_time_limit = true;
    ChildRun run = run_child({opener, page}, limits);
    if (run.end == ChildEnd::kTimedOut) {
        note("xdg-open is still running after " + std::to_string(kOpenerSeconds) +
             " s (a browser it waits for?); left to go on, the page is " + page);
        return kExitOk;
    }
    if (run.end == ChildEnd::kCancelled)
        return refuse(kExitCancelled,
                      "interrupted while xdg-open was starting; the page is " + page);
    if (!run.succeeded()) return refuse(kExitNoProgram, "xdg-open could not open " + page);
    return kExitOk;
}

// The page kept for --open without -o: one per document name, replaced by
// the next view of a document of that name.
std::string cached_page(const std::string& document, std::string& error) {
    std::string dir = user_cache_directory(error);
    if (dir.empty()) return "";
    return dir + "/" + stem_of(document) + ".html";
}

bool pandoc_writes(const std::string& pandoc, const std::string& format) {
    ChildLimits limits = program_limits();
    limits.keep_output = true;
    ChildRun run = run_child({pandoc, "--list-output-formats"}, limits);
    return run.succeeded() && ("\n" + run.output).find("\n" + format + "\n") != std::string::npos;
}

// Other formats are pandoc's: it reads the HTML (sheets and rulers left out,
// they are not text) in a private directory and writes a file there, which
// then replaces the output.
int export_through_pandoc(const CommandLine& a, const Loaded& d) {
    const std::string& format = a.to;
    std::string pandoc = find_program("pandoc");
    if (pandoc.empty()) {
        say_as("export",
               "--to " + format +
                   " needs pandoc, which is not on PATH (Debian: apt-get install pandoc); "
                   "text, markdown and html need nothing");
        return kExitNoProgram;
    }
    // Ctrl-C stops pandoc and still removes the private directory.
    install_interrupt_handlers();
    PrivateDir work;
    std::string error;
    if (!work.create(temp_base(), error)) return refuse(kExitHostIo, error);
    bool known = pandoc_writes(pandoc, format);
    if (interrupted()) {
        say_as("export", "interrupted; nothing was written");
        return kExitCancelled;
    }
    if (!known)
        return usage_error("export", "neither qlxconv nor pandoc writes the format '" + format +
                                         "' (see pandoc --list-output-formats)");
    std::string html = render_html(d.layout, {d.title, false, false, true});
    std::string in = work.file("document.html"), out = work.file("document.out");
    if (!replace_file(in, html, error))
        return refuse(kExitHostIo, "cannot write " + in + ": " + error);
    // No --sandbox: pandoc 2.17's sandbox cannot read its own docx and odt
    // templates. The HTML is ours, with every document character escaped, so
    // it names no file or address for pandoc to fetch.
    ChildLimits limits = program_limits();
    limits.keep_errors = true;
    ChildRun run = run_child({pandoc, "-f", "html", "-t", format, "-o", out, "--", in}, limits);
    if (run.end == ChildEnd::kCancelled) {
        say_as("export", "interrupted; nothing was written");
        return kExitCancelled;
    }
    if (!run.succeeded()) {
        std::string why =
            run.end == ChildEnd::kNotFound || run.end == ChildEnd::kNotStarted
                ? "it could not be started"
            : run.end == ChildEnd::kTimedOut
                ? "it ran for more than " + std::to_string(kProgramSeconds) + " seconds"
                : first_line_of(run.errors);
        say_as("export", "pandoc could not write " + format + ": " + why);
        return kExitHostIo;
    }
    std::vector<unsigned char> result;
    if (!read_whole_file(out, result, error))
        return refuse(kExitHostIo, "cannot read what pandoc wrote: " + error);
    return write_result(a.output, std::string(result.begin(), result.end()));
}

}  // namespace

CommandResult view_command(const CommandLine& a) {
    if (a.open && a.output == "-")
        return {usage_error("view", "--open needs a file, not standard output")};
    if (refuse_output_over_input("view", a)) return {kExitUsage};
    Loaded d;
    if (!load_layout(a.operands[0], d)) return {kExitCheckFailed};
    std::string page = a.output;
    if (a.open && page.empty()) {
        std::string error;
        page = cached_page(a.operands[0], error);
        if (page.empty()) return {kExitHostIo, "no cache directory for the page: " + error};
    }
    if (int s = write_result(page, render_html(d.layout, {d.title, true, true}))) return {s};
    report_damage(a.operands[0], d);
    if (a.open) {
        if (int s = open_in_browser(page)) return {s};
    }
    return {d.damaged ? kExitCheckFailed : kExitOk};
}

CommandResult export_command(const CommandLine& a) {
    if (a.to.empty()) return {usage_error("export", "--to FORMAT is required")};
    if (refuse_output_over_input("export", a)) return {kExitUsage};
    Loaded d;
    if (!load_layout(a.operands[0], d)) return {kExitCheckFailed};
    int status = kExitOk;
    if (a.to == "text")
        status = write_result(a.output, render_text(d.layout));
    else if (a.to == "markdown")
        status = write_result(a.output, render_markdown(d.layout));
    else if (a.to == "html")
        status = write_result(a.output, render_html(d.layout, {d.title, false, true}));
    else
        status = export_through_pandoc(a, d);
    if (status != kExitOk) return {status};
    report_damage(a.operands[0], d);
    return {d.damaged ? kExitCheckFailed : kExitOk};
}

}  // namespace qlxconv
