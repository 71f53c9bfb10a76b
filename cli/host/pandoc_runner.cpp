/*
 * Runs pandoc as a child process and reduces the outcome to one PandocRun. run_pandoc checks the
 * format name, builds the argument vector and hands the limits to run_child. A run that did not
 * succeed becomes one line of text through failure_text; a good one yields the JSON from its
 * output and the warnings picked out of its error output.
 */
#include "host/pandoc_runner.h"

#include <cstring>
#include <vector>

#include "host/child_process.h"

namespace qlxconv {

namespace {

PandocRun failed(std::string message) {
    PandocRun r;
    r.error = std::move(message);
    return r;
}

// Whole seconds are shown as such: 120000 gives "120 s", but 1500 gives "1500 ms".
std::string duration_text(int ms) {
    if (ms % 1000 == 0) return std::to_string(ms / 1000) + " s";
    return std::to_string(ms) + " ms";
}

// One line that says why a run gave no document.
std::string failure_text(const ChildRun& run, const PandocLimits& limits,
                         const std::string& input) {
    // kExited is the one case that breaks out instead of returning; it leads to the message at the
    // end, which gives the exit code and the first line of pandoc's own errors.
    switch (run.end) {
        case ChildEnd::kNotFound:
            return limits.program +
                   " is not installed or not on PATH; install it with: apt-get install pandoc";
        case ChildEnd::kNotStarted:
            return "cannot run " + limits.program + ": " + strerror(run.error);
        case ChildEnd::kCancelled:
            return "cancelled while pandoc was reading " + input;
        case ChildEnd::kTimedOut:
            return "pandoc took longer than " + duration_text(limits.time_limit_ms) + " on " +
                   input + " and was stopped";
        case ChildEnd::kTooMuchOutput:
            // The shift by 20 turns bytes into MiB, so the default limit of 256 << 20 prints as
            // 256.
            return "pandoc's output for " + input + " is larger than " +
                   std::to_string(limits.max_output >> 20) + " MiB; stopped";
        case ChildEnd::kWaitFailed:
            return "cannot watch pandoc: " + std::string(strerror(run.error));
        case ChildEnd::kSignalled:
            return "pandoc ended by signal " + std::to_string(run.signal) + " on " + input;
        case ChildEnd::kExited:
            break;
    }
    return "pandoc could not read " + input + " (exit " + std::to_string(run.exit_code) +
           "): " + first_line_of(run.errors);
}

constexpr std::string_view kWarningMark = "[WARNING] ";

std::vector<std::string> warnings_in(const std::string& errors) {
    std::vector<std::string> out;
    for (size_t at = 0; at < errors.size();) {
        size_t end = errors.find('\n', at);
        // The last line may lack its line end; it then runs to the end of the text.
        if (end == std::string::npos) end = errors.size();
        std::string_view line(errors.data() + at, end - at);
        // substr shortens its count to what the line holds, so a line shorter than the mark simply
        // compares unequal. Lines without the mark are left out, including those that continue a
        // warning.
        if (line.substr(0, kWarningMark.size()) == kWarningMark)
            out.emplace_back(line.substr(kWarningMark.size()));
        at = end + 1;
    }
    return out;
}

}  // namespace

bool is_pandoc_format(std::string_view format) {
    if (format.empty() || format.size() > 200) return false;
    auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    // Because the first character must be a letter, "-o" is refused while "markdown-smart" passes,
    // although '-' is accepted further on.
    if (!letter(format[0])) return false;
    for (char c : format) {
        bool digit = c >= '0' && c <= '9';
        if (!letter(c) && !digit && c != '+' && c != '-' && c != '_') return false;
    }
    return true;
}

PandocRun run_pandoc(std::string_view format, const std::string& input,
                     const PandocLimits& limits) {
    if (!is_pandoc_format(format)) {
        return failed("not a pandoc input format: " + first_line_of(std::string(format)));
    }
    bool from_stdin = input == "-";
    std::vector<std::string> argv = {limits.program};
    if (!limits.trusted) argv.push_back("--sandbox");
    // After "--" pandoc takes no more options, so an input named "-x.md" is read as a file.
    argv.insert(argv.end(), {"-f", std::string(format), "-t", "json", "--"});
    // pandoc reads standard input when no file is named.
    if (!from_stdin) argv.push_back(input);
    ChildLimits child;
    child.time_limit_ms = limits.time_limit_ms;
    child.max_output = limits.max_output;
    child.cancelled = limits.cancelled;
    child.keep_output = true;
    // Both the failure line and the warnings are taken from this text.
    child.keep_errors = true;
    child.standard_input = from_stdin;
    child.working_directory = limits.working_directory;
    ChildRun run = run_child(argv, child);
    if (!run.succeeded()) return failed(failure_text(run, limits, input));
    PandocRun r;
    r.ok = true;
    r.json = std::move(run.output);
    r.warnings = warnings_in(run.errors);
    return r;
}

}  // namespace qlxconv
