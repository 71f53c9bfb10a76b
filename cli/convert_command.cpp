/*
 * Runs one conversion from the command line to the exit status. The options and paths are checked
 * first, then the input is copied into a work directory unless the filter may consume it directly,
 * and the filter or the split run converts it. Progress and cancelling pass through callbacks that
 * share one static context, which is set just before the filter runs and cleared right after. A
 * document for standard output is first written to a file and copied out only when its status
 * leaves it usable. Failures and warnings alike are printed to standard error and become the exit
 * status.
 */
#include "convert_command.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>

#include "command_line.h"
#include "exit_codes.h"
#include "help_text.h"
#include "host_files.h"
#include "interrupt.h"
#include "progress_bar.h"
#include "qlx26t.h"
#include "split.h"
#include "status_text.h"

namespace qlxconv {

namespace {

// The copy of the input keeps the filter's default name, which no option
// rule rewrites.
constexpr const char* kIntermediateName = "QLX99INT.TMP";
constexpr const char* kStdoutDocumentName = "document.wpc";

// The filter's callback has no user pointer, and one conversion runs per
// process, so the callback's context is a single static.
struct ProgressContext {
    // Points at a ProgressBar local to the running function, so it has to be cleared before that
    // function returns.
    ProgressBar* bar = nullptr;
    // Gets one raw byte per report, so 42 percent arrives as the byte value 42; -1 means nobody
    // listens.
    int report_fd = -1;
};
ProgressContext g_progress;

void report_progress(int percent) {
    if (g_progress.bar != nullptr) g_progress.bar->show(percent);
    if (g_progress.report_fd >= 0) {
        unsigned char b = static_cast<unsigned char>(percent);
        // A parent that went away must not stop the conversion.
        ssize_t ignored = write(g_progress.report_fd, &b, 1);
        (void)ignored;
    }
}

// A piece's own conversion is only a step of the whole: the bar shows how
// much of the input is placed, not how far one trial got.
int16_t on_piece_progress(int16_t) {
    // The percentage is ignored here. A split run shows its overall progress by calling
    // report_progress itself, and this callback only passes on an interrupt, with -1 as the
    // request to stop.
    return interrupted() ? -1 : 0;
}

int16_t on_progress(int16_t percent) {
    // After an interrupt nothing more is shown: the filter still counts up
    // to 100 while it winds down, which would look like success.
    if (interrupted()) return -1;
    report_progress(percent);
    return 0;
}

std::string display_input(const ConvertJob& job) {
    return job.input == "-" ? "standard input" : job.input;
}

std::string display_output(const ConvertJob& job) {
    return job.output == "-" ? "standard output" : job.output;
}

void say(const std::string& text) {
    fprintf(stderr, "qlxconv: %s\n", text.c_str());
}

// Lets a caller print the reason and return the status in one statement. What has gone through
// here must not be printed again further up.
int refuse(int status, const std::string& text) {
    say(text);
    return status;
}

int check_input(const ConvertJob& job, std::string& error) {
    if (job.input == "-") return 0;
    if (job.input.empty()) {
        error = "the input path is empty";
        return QLXT_CANNOT_OPEN_INPUT;
    }
    if (!path_exists(job.input)) {
        error = job.input + " does not exist; check the name of the intermediate file";
        return QLXT_CANNOT_OPEN_INPUT;
    }
    if (is_directory(job.input)) {
        error = job.input + " is a directory; name an intermediate file";
        return QLXT_CANNOT_OPEN_INPUT;
    }
    if (access(job.input.c_str(), R_OK) != 0) {
        error = job.input + " cannot be read (permission denied)";
        return QLXT_CANNOT_OPEN_INPUT;
    }
    if (!job.options.consume) return 0;
    // Only a consumed input hands its own path to the filter; otherwise the filter reads the copy,
    // and the length of the user's path does not matter. 76 bytes still pass, 77 are refused.
    if (job.input.size() > kMaxLocation) {
        error = "the path " + job.input + " is " + std::to_string(job.input.size()) +
                " bytes; with --consume the filter takes at most " + std::to_string(kMaxLocation) +
                " (leave out --consume, or use a shorter path)";
        return QLXT_CANNOT_OPEN_INPUT;
    }
    // The filter's rewriting rule is applied beforehand to see whether it changes the path:
    // "logs/x" would become "logs/QLX99INT.TMP", a different file, which the filter would then
    // read and might delete.
    if (filter_option_path(job.input, kIntermediateName) != job.input) {
        error = "with --consume the filter would read " +
                filter_option_path(job.input, kIntermediateName) + " instead of " + job.input +
                " (it takes a one-character file name for a directory); rename the file or "
                "leave out --consume";
        return QLXT_CANNOT_OPEN_INPUT;
    }
    return 0;
}

int check_output(const ConvertJob& job, std::string& error) {
    if (job.output == "-" && job.options.split) {
        error = "--split writes documents named after OUTPUT; give a file, not -";
        return kExitUsage;
    }
    if (job.output == "-") return 0;
    if (job.output.empty()) {
        error = "the output path is empty";
        return QLXT_CANNOT_CREATE_OUTPUT;
    }
    // Pieces are written in the work directory and moved into place, so
    // OUTPUT never reaches the filter's buffer.
    if (job.output.size() > kMaxOutputPath && !job.options.split) {
        error = "the output path " + job.output + " is " + std::to_string(job.output.size()) +
                " bytes; the filter takes at most " + std::to_string(kMaxOutputPath) +
                " (use a shorter path, or - and redirect standard output)";
        return QLXT_CANNOT_CREATE_OUTPUT;
    }
    // Writing the output would destroy the input, and same_file compares the files rather than
    // only the spelling of their paths. Standard input has no path to compare.
    if (job.input != "-" && same_file(job.input, job.output)) {
        error = job.output + " is the input file itself; choose another output path";
        return QLXT_CANNOT_CREATE_OUTPUT;
    }
    return 0;
}

// The intermediate file the filter reads, and may delete.
struct Intermediate {
    std::string path;
    int status = 0;  // non-zero when it could not be prepared
};

// With --consume and a named file the filter gets the user's own file, and no copy is made. In
// every other case the data goes into the work directory, so that directory must have been created
// before. Failures are reported here, except an interrupt, whose message is left to the caller.
Intermediate prepare_intermediate(const ConvertJob& job, WorkDir& work) {
    if (job.input != "-" && job.options.consume) return {job.input, 0};
    std::string copy = work.file(kIntermediateName);
    std::string error;
    CopyResult r = job.input == "-" ? copy_fd_to_file(STDIN_FILENO, copy, error)
                                    : copy_file(job.input, copy, error);
    switch (r) {
        case CopyResult::kOk:
            return {copy, 0};
        case CopyResult::kInterrupted:
            return {"", QLXT_CANCELLED};
        case CopyResult::kCannotOpenSource:
            return {"", refuse(QLXT_CANNOT_OPEN_INPUT,
                               "cannot open " + display_input(job) + ": " + error)};
        case CopyResult::kReadFailed:
            return {"",
                    refuse(QLXT_READ_ERROR, "reading " + display_input(job) + " failed: " + error)};
        case CopyResult::kWriteFailed:
            return {"", refuse(kExitHostIo, "cannot copy " + display_input(job) + " into " +
                                                work.path() + ": " + error)};
    }
    return {"", kExitHostIo};
}

// Only a named file converted with --consume to a named output without --split does without the
// directory. Any other job keeps a copy of the input, a document for standard output or split
// pieces there.
bool needs_work_dir(const ConvertJob& job) {
    return job.input == "-" || !job.options.consume || job.output == "-" || job.options.split;
}

int finish_stdout(const std::string& document) {
    std::string error;
    CopyResult r = copy_file_to_fd(document, STDOUT_FILENO, error);
    // Bytes already on standard output cannot be taken back: say so.
    if (r == CopyResult::kInterrupted)
        return refuse(QLXT_CANCELLED,
                      "interrupted while the document was copied to standard output: what "
                      "reached it is incomplete; discard it");
    if (r != CopyResult::kOk)
        return refuse(kExitHostIo, "writing the document to standard output failed: " + error);
    return 0;
}

std::string list_of(const std::vector<std::string>& files) {
    std::string text;
    for (size_t i = 0; i < files.size(); ++i) text += (i == 0 ? "" : ", ") + files[i];
    return text;
}

int run_split_job(const FilterLibrary& filter, const ConvertJob& job, const WorkDir& work,
                  const std::string& intermediate, StatusContext& context) {
    SplitJob split{intermediate, job.output, job.options, on_piece_progress, report_progress};
    // With a descriptor to report to, the bar is switched off, so progress is shown in one place
    // only.
    ProgressBar bar(job.progress_fd < 0 && progress_wanted(job.options.progress),
                    display_input(job));
    g_progress = ProgressContext{&bar, job.progress_fd};
    SplitOutcome out = run_split(filter, split, work);
    // Once there are documents and no cancel, progress is brought to 100 while the bar is still
    // attached; after finish and the reset below the call would have no effect.
    if (out.status != QLXT_CANCELLED && !out.files.empty()) report_progress(100);
    bar.finish();
    g_progress = ProgressContext{};

    if (interrupted() || out.status == QLXT_CANCELLED)
        return refuse(QLXT_CANCELLED, "conversion of " + context.input +
                                          " cancelled; no document was written or replaced");
    // No documents at all means failure. The split run's own message is more specific and is
    // preferred; the general text for the status fills in when there is none.
    if (out.files.empty()) {
        std::string text = out.message.empty() ? status_message(out.status, context) : out.message;
        return refuse(out.status, "cannot convert " + context.input + ": " + text);
    }
    if (out.files.size() > 1)
        say(context.input + " is longer than one document can be; converted into " +
            std::to_string(out.files.size()) + " documents: " + list_of(out.files));
    // From here on messages name the documents really written, such as "a-1.wpc, a-2.wpc", instead
    // of the OUTPUT the user gave.
    context.output = list_of(out.files);
    if (!out.message.empty()) return refuse(out.status, out.message);
    if (out.status != 0) return refuse(out.status, status_message(out.status, context));
    // Only a run that converted all of the input may take it away.
    if (job.options.consume && job.input != "-") unlink(job.input.c_str());
    return 0;
}

}  // namespace

int check_list_apart(const std::string& list, const std::string& input, const std::string& output,
                     std::string& error) {
    if (list.empty()) return 0;
    bool is_input = input != "-" && same_file(list, input);
    // Equal spelling is enough to refuse, whether or not the output exists yet; same_file adds
    // different spellings of one file. "-" is skipped because it names no file.
    bool is_output = output != "-" && (list == output || same_file(list, output));
    if (!is_input && !is_output) return 0;
    error = "the exception list " + list + " would be the " + (is_input ? "input" : "output") +
            " file " + (is_input ? input : output) + " itself; choose another list";
    return kExitUsage;
}

// The first failing check decides both status and message. The list comes last, when the options
// it is derived from have passed and a named input is known to exist.
int check_convert_job(const ConvertJob& job, std::string& error) {
    if (int s = check_conversion_options(job.options, error)) return s;
    if (int s = check_input(job, error)) return s;
    if (int s = check_output(job, error)) return s;
    return check_list_apart(exception_list_path(job.options), job.input, job.output, error);
}

int run_convert_job(const FilterLibrary& filter, const ConvertJob& job) {
    std::string error;
    if (int s = check_convert_job(job, error)) return refuse(s, error);

    WorkDir work;
    if (needs_work_dir(job) && !work.create(error)) return refuse(kExitHostIo, error);
    if (job.options.verbose && !work.path().empty()) say("working in " + work.path());

    // The fields are filled by position, in the order StatusContext declares them: input, output,
    // output_path, exception_list, to_stdout.
    StatusContext context{display_input(job), display_output(job), job.output,
                          exception_list_path(job.options), job.output == "-"};
    auto cancelled = [&] {
        return refuse(QLXT_CANCELLED, status_message(QLXT_CANCELLED, context));
    };

    Intermediate in = prepare_intermediate(job, work);
    if (in.status == QLXT_CANCELLED) return cancelled();
    // prepare_intermediate has already printed the reason, so only the status is passed on.
    if (in.status != 0) return in.status;
    if (job.options.split) return run_split_job(filter, job, work, in.path, context);

    std::string document = job.output == "-" ? work.file(kStdoutDocumentName) : job.output;
    // For standard output this is the file in the work directory, so a failure to create it is
    // looked up at the place the filter tried.
    context.output_path = document;
    ProgressBar bar(job.progress_fd < 0 && progress_wanted(job.options.progress),
                    display_input(job));
    g_progress = ProgressContext{&bar, job.progress_fd};
    auto started = std::chrono::steady_clock::now();
    int status = filter.entry()(in.path.c_str(), document.c_str(), job.options.host_version.c_str(),
                                extra_option_string(job.options).c_str(), on_progress);
    bar.finish();
    g_progress = ProgressContext{};

    // An interrupt wins over whatever the filter made of it: a cancel after a
    // warning would otherwise keep a partial document under a warning status.
    if (interrupted()) {
        // With these two statuses the output is taken as not touched by the filter, so a file
        // already at that path is kept. After any other status the file is treated as this run's
        // partial document and removed.
        bool filter_created_it =
            status != QLXT_CANNOT_CREATE_OUTPUT && status != QLXT_CANNOT_OPEN_EXCEPTION_LIST;
        if (filter_created_it && job.output != "-") unlink(document.c_str());
        return cancelled();
    }
    // A warning does not hold the document back: it is copied out here, and the warning is still
    // printed and returned below. If the copy fails, its status replaces the filter's.
    if (job.output == "-" && leaves_usable_document(status)) {
        if (int s = finish_stdout(document)) return s;
    }
    if (status != 0) return refuse(status, status_message(status, context));
    if (job.options.verbose) {
        say("converted " + context.input + " to " + context.output + " (" +
            std::to_string(file_length(document)) + " bytes, " +
            format_elapsed(std::chrono::steady_clock::now() - started) + ", filter " +
            filter.path() + ")");
    }
    return 0;
}

int convert_command(std::vector<std::string> args) {
    CommandLine line;
    if (int s = parse_command_line("convert", kConvertCommand, std::move(args), line)) return s;
    if (line.help) {
        fputs(convert_help().c_str(), stdout);
        return kExitOk;
    }
    if (line.operands.size() != 2)
        return usage_error("convert", "convert takes an INPUT and an OUTPUT");
    ConvertJob job;
    job.input = line.operands[0];
    job.output = line.operands[1];
    job.options = line.conversion;

    install_interrupt_handlers();
    std::string error;
    // Checked before loading the library, so a wrong path is reported even where no filter can be
    // found. run_convert_job repeats the check for callers that come to it directly.
    if (int s = check_convert_job(job, error)) return refuse(s, error);
    FilterLibrary filter;
    if (!filter.load(job.options.library, error)) return refuse(kExitNoLibrary, error);
    return run_convert_job(filter, job);
}

}  // namespace qlxconv
