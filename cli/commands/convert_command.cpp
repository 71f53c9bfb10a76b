#include "commands/convert_command.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

#include "command_line.h"
#include "commands/compose.h"
#include "commands/piece_manifest.h"
#include "conversion/exception_list_target.h"
#include "conversion/input_hints.h"
#include "conversion/source_formats.h"
#include "conversion/status_text.h"
#include "exit_codes.h"
#include "format/exception_banner.h"
#include "host/host_files.h"
#include "host/interrupt.h"
#include "host/messages.h"
#include "host/progress_bar.h"
#include "host/safe_output.h"
#include "qlx26t.h"
#include "split/split.h"

namespace qlxconv {

namespace {

// Names inside the private directory. The filter is handed these short
// relative names, so no user path meets its 79-byte buffers.
constexpr const char* kPrivateInput = "input.int";
constexpr const char* kPrivateDocument = "document.wpc";
constexpr const char* kPrivateList = "exceptions.lst";
// The name a section of the exception list gives a document that went to
// standard output.
constexpr const char* kStdoutName = "standard output";

// The filter's callback has no user pointer, and one conversion runs per
// process, so the callback's context is a single static.
struct ProgressContext {
    ProgressBar* bar = nullptr;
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

int16_t on_progress(int16_t percent) {
    // After an interrupt nothing more is shown: the filter still counts up
    // to 100 while it winds down, which would look like success.
    if (interrupted()) return -1;
    report_progress(percent);
    return 0;
}

// One conversion of --split is only a trial of a piece: the bar shows how
// much of the input is placed, not how far a trial got.
int16_t on_piece_progress(int16_t) {
    return interrupted() ? -1 : 0;
}

// The section the filter wrote into a private list, with the document named
// as the user named it rather than by its private name; "" when there is none.
std::string renamed_section(const std::string& private_list, const std::string& shown_output) {
    std::vector<unsigned char> bytes;
    std::string error;
    if (!path_exists(private_list) || !read_whole_file(private_list, bytes, error)) return "";
    std::string section(bytes.begin(), bytes.end());
    const std::string header = std::string(kBannerTitle, sizeof kBannerTitle) + kBannerLineEnd +
                               std::string(kBannerFileLabel, sizeof kBannerFileLabel);
    const std::string private_name = header + kPrivateDocument + kBannerLineEnd;
    if (section.compare(0, private_name.size(), private_name) == 0)
        section = header + shown_output + kBannerLineEnd + section.substr(private_name.size());
    return section;
}

// One write, so that conversions sharing a list do not interleave their
// lines; cut off again when it cannot be made whole.
int append_sections(const std::string& sections, const ExceptionListTarget& list) {
    std::string error;
    if (sections.empty() || append_whole(list.fd, sections, error)) return 0;
    return refuse(QLXT_EXCEPTION_LIST_WRITE_FAILED,
                  "appending to the exception list " + list.path + " failed: " + error +
                      "; the list was left as it was, and the document not written");
}

// The input, in the private directory under its private name.
int bring_in(const ConvertJob& job, const std::string& input, const PrivateDir& work) {
    std::string dest = work.file(kPrivateInput), error;
    bool linked = false;
    CopyResult r = job.input == "-" ? copy_fd_to_file(STDIN_FILENO, dest, error)
                                    : bring_in_input(input, dest, linked, error);
    if (job.options.verbose && job.input != "-")
        say(linked ? "linked " + job.input + " into " + work.path()
                   : "copied " + job.input + " into " + work.path());
    switch (r) {
        case CopyResult::kOk:
            return 0;
        case CopyResult::kInterrupted:
            return QLXT_CANCELLED;
        case CopyResult::kCannotOpenSource:
            return refuse(QLXT_CANNOT_OPEN_INPUT,
                          "cannot open " + shown_input(job.input) + ": " + error);
        case CopyResult::kReadFailed:
            return refuse(QLXT_READ_ERROR,
                          "reading " + shown_input(job.input) + " failed: " + error);
        case CopyResult::kWriteFailed:
            return refuse(kExitHostIo, "cannot copy " + shown_input(job.input) + " into " +
                                           work.path() + ": " + error);
    }
    return kExitHostIo;
}

// The private directory as the current directory while the filter runs in
// it, so that it is handed short relative names; back where it was after.
class InsidePrivateDir {
  public:
    ~InsidePrivateDir() {
        if (here_ < 0) return;
        if (fchdir(here_) != 0) {
            // Every path from here on is absolute; only the messages would suffer.
        }
        close(here_);
    }
    bool enter(const PrivateDir& work, std::string& error) {
        here_ = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (here_ >= 0 && chdir(work.path().c_str()) == 0) return true;
        error = "cannot enter the private directory " + work.path() + ": " + strerror(errno);
        if (here_ >= 0) close(here_);
        here_ = -1;
        return false;
    }

  private:
    int here_ = -1;
};

int call_filter(const FilterLibrary& filter, const ConvertJob& job, const PrivateDir& work,
                std::string& error) {
    InsidePrivateDir inside;
    if (!inside.enter(work, error)) return -1;
    std::string extra = filter_extra_option(job.options, kPrivateList);
    return filter.entry()(kPrivateInput, kPrivateDocument, job.options.host_version.c_str(),
                          extra.c_str(), on_progress);
}

int finish_stdout(const std::string& document) {
    std::string error;
    CopyResult r = copy_file_to_stdout(document, error);
    // Bytes already on standard output cannot be taken back: say so.
    if (r == CopyResult::kInterrupted)
        return refuse(QLXT_CANCELLED,
                      "interrupted while the document was copied to standard output: what "
                      "reached it is incomplete; discard it");
    if (r != CopyResult::kOk)
        return refuse(kExitHostIo, "writing the document to standard output failed: " + error);
    return 0;
}

// --consume: the input goes only after a run that converted all of it.
void consume_input(const ConvertJob& job, const std::string& input, int status, bool scanned,
                   const InputFacts& facts, bool composed) {
    if (!job.options.consume || job.input == "-") return;
    // A 255 ends the document with status 0 but leaves the rest unread. A
    // source its content showed to be of another format is a person's own.
    bool all_of_it = status == 0 && scanned && facts.end_byte_offset < 0 && !composed;
    if (all_of_it && unlink(input.c_str()) != 0)
        say("converted, but " + job.input + " could not be removed: " + strerror(errno));
    if (all_of_it || job.options.quiet) return;
    std::string why =
        composed ? "--consume removes intermediate files only, and it was read as another format"
        : status != 0 || !scanned
            ? "--consume removes the input only after a conversion of all of it"
            : "its document ended at the byte 255 at offset " +
                  std::to_string(facts.end_byte_offset) + ", before the end of the file";
    say(job.input + " was kept: " + why);
}

std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& n : names) text += (text.empty() ? "" : ", ") + n;
    return text;
}

// The search for the pieces runs in the private directory, like every
// filter call.
SplitOutcome split_in(const FilterLibrary& filter, const ConvertJob& job, const PrivateDir& work,
                      const std::vector<size_t>& page_ends, std::string& error) {
    SplitOutcome out;
    {
        InsidePrivateDir inside;
        if (!inside.enter(work, error)) return {kExitHostIo, {}, error};
        SplitJob split{work.file(kPrivateInput), job.options,    kPrivateDocument, kPrivateList,
                       on_piece_progress,        report_progress};
        split.page_ends = page_ends;
        out = run_split(filter, split);
    }
    for (Piece& p : out.pieces) {
        p.document = work.file(p.document);
        p.list = work.file(p.list);
    }
    return out;
}

// ---- the pipeline: stage, convert into pieces, publish, report -------------

// What one conversion holds from its staging to its report.
struct Conversion {
    Conversion(const FilterLibrary& f, const ConvertJob& j)
        : filter(f),
          job(j),
          input(absolute_path(j.input)),
          output(absolute_path(j.output)),
          to_stdout(j.output == "-") {}

    const FilterLibrary& filter;
    const ConvertJob& job;
    std::string input;   // absolute: the filter runs inside the private directory
    std::string output;  // absolute
    bool to_stdout = false;
    ExceptionListTarget list;
    PrivateDir work;
    StatusContext context;
    Composed composed;
    InputFacts facts;
    bool scanned = false;
    // What the filter made: one piece, or --split's pieces; none after a
    // failure that leaves no document.
    SplitOutcome made;
    std::vector<std::string> shown;  // each piece's name in messages
    std::chrono::steady_clock::time_point started;
};

int cancelled(const Conversion& c) {
    return refuse(QLXT_CANCELLED, status_message(QLXT_CANCELLED, c.context));
}

// Into the private directory beside the output, composed into a stream
// where the source is of another format, and scanned for what to tell.
int stage(Conversion& c) {
    const ConvertJob& job = c.job;
    std::string error;
    if (int s = open_exception_list_target(job.options, c.list, error)) return refuse(s, error);
    // Beside the output, so that publishing it is a rename on one file system.
    if (!c.work.create(c.to_stdout ? temp_base() : parent_directory(c.output), error))
        return refuse(c.to_stdout ? kExitHostIo : QLXT_CANNOT_CREATE_OUTPUT,
                      c.to_stdout ? error : "cannot create " + job.output + ": " + error);
    if (job.options.verbose) say("working in " + c.work.path());
    c.context = StatusContext{shown_input(job.input), shown_output(job.output), job.output,
                              exception_list_path(job.options), c.to_stdout};
    if (int s = bring_in(job, c.input, c.work)) return s == QLXT_CANCELLED ? cancelled(c) : s;
    // A source of another format is composed into the stream in place of its
    // private copy (a new file: a hard link to the user's file is not written
    // through). With --split nothing is left out at the page limit: the
    // pieces take it all.
    c.composed = compose_copy(job.options.source, job.input, shown_input(job.input),
                              c.work.file(kPrivateInput), job.options.split);
    if (c.composed.status == QLXT_CANCELLED) return cancelled(c);
    if (c.composed.status != 0) return c.composed.status;
    // A stream qlxconv composed itself holds nothing the hints could tell:
    // it is not read a second time.
    if (c.composed.scanned) {
        c.scanned = true;
        c.facts = c.composed.facts;
    } else if (!c.composed.composed) {
        c.scanned = scan_input(c.work.file(kPrivateInput), c.facts, error);
    }
    return 0;
}

// The filter's run over the staged stream: one document, or the pieces of
// --split. kExitHostIo with the message when qlxconv itself failed.
int convert_into_pieces(Conversion& c) {
    const ConvertJob& job = c.job;
    ProgressBar bar(
        job.progress_fd < 0 && !job.options.quiet && progress_wanted(job.options.progress),
        shown_input(job.input));
    g_progress = ProgressContext{&bar, job.progress_fd};
    c.started = std::chrono::steady_clock::now();
    std::string error;
    if (job.options.split) {
        c.made = split_in(c.filter, job, c.work, c.composed.page_ends, error);
        if (!c.made.pieces.empty() && !interrupted()) report_progress(100);
    } else {
        int status = call_filter(c.filter, job, c.work, error);
        c.made.status = status;
        if (leaves_usable_document(status))
            c.made.pieces.push_back({c.work.file(kPrivateDocument), c.work.file(kPrivateList)});
    }
    bar.finish();
    g_progress = ProgressContext{};
    if (c.made.status < 0) return refuse(kExitHostIo, error);
    return 0;
}

// An interrupt wins over whatever the filter made of it: a cancel after a
// warning would otherwise keep a partial document under a warning status.
int settle(Conversion& c) {
    const ConvertJob& job = c.job;
    if (job.options.split && (interrupted() || c.made.status == QLXT_CANCELLED))
        return refuse(QLXT_CANCELLED, "conversion of " + c.context.input +
                                          " cancelled; no document was written or replaced");
    if (interrupted()) return cancelled(c);
    if (c.scanned && !job.options.quiet) {
        for (const std::string& line : input_hints(c.facts, shown_input(job.input))) say(line);
    }
    if (!job.options.split || !c.made.pieces.empty()) return 0;
    std::string why = c.made.message;
    if (why.empty())
        why = std::string(status_name(c.made.status)) + " while converting a piece (status " +
              std::to_string(c.made.status) + ")";
    return refuse(c.made.status, "cannot convert " + c.context.input + ": " + why +
                                     "; no document was written or replaced");
}

// Only files this run can prove are earlier pieces are removed; a piece name
// holding a file of the user's refuses the run, unless --force.
int plan_split(const Conversion& c, const std::vector<Publication>& documents, PiecePlan& plan,
               std::string& error) {
    if (!c.job.options.split) return 0;
    for (const Publication& d : documents) {
        if (int s = check_replaceable(d.final_path, d.shown_as, error)) return s;
    }
    return plan_pieces(c.output, c.job.output, documents, c.job.force, plan, error);
}

// The lists first, then the documents: a document whose section could not
// be kept is not published either, so a run can simply be repeated.
int publish_pieces(Conversion& c) {
    const ConvertJob& job = c.job;
    const std::vector<Piece>& pieces = c.made.pieces;
    if (pieces.empty()) return 0;
    bool whole = pieces.size() == 1;
    std::vector<Publication> documents;
    for (size_t i = 0; i < pieces.size(); ++i) {
        c.shown.push_back(whole ? (c.to_stdout ? kStdoutName : job.output)
                                : piece_path(job.output, i + 1));
        documents.push_back(
            {pieces[i].document, whole ? c.output : piece_path(c.output, i + 1), c.shown.back()});
    }
    std::string error;
    // --split's refusals come before the list gets any section.
    PiecePlan plan;
    if (int s = plan_split(c, documents, plan, error))
        return refuse(s, error + "; every file was left as it was");
    if (c.list.fd >= 0) {
        std::string sections;
        for (size_t i = 0; i < pieces.size(); ++i)
            sections += renamed_section(pieces[i].list, c.shown[i]);
        if (int s = append_sections(sections, c.list)) return s;
    }
    if (c.to_stdout) return finish_stdout(pieces[0].document);
    // A failed publication says where the old files are when it could not
    // put them back; otherwise nothing changed.
    if (!publish(c.work, documents, plan.obsolete, error))
        return refuse(kExitHostIo,
                      c.work.holds_unfinished_publication()
                          ? error
                          : error + "; " +
                                (job.options.split ? std::string("every file") : job.output) +
                                " was left as it was");
    if (!job.options.quiet) {
        for (const std::string& line : plan.left) say(line);
    }
    // After the pieces: a run ended in between leaves the earlier manifest,
    // which proves none of the new pieces, so nothing of them is ever taken.
    if (!whole && !write_manifest(c.output, plan.made, error))
        say("the pieces were written, but " + manifest_path(job.output) +
            " could not be: " + error + "; a later run will leave the pieces past its last one");
    if (!whole && !job.options.quiet)
        say(c.context.input + " is longer than one document can be; converted into " +
            std::to_string(pieces.size()) + " documents: " + joined(c.shown));
    if (c.made.begun_inside_word > 0 && !job.options.quiet)
        say(c.context.input + " has a word longer than a document with no space to end one at: " +
            std::to_string(c.made.begun_inside_word) +
            (c.made.begun_inside_word == 1 ? " document begins" : " documents begin") +
            " inside it, the first " + c.shown[c.made.first_inside_word - 1]);
    return 0;
}

int report(Conversion& c) {
    const ConvertJob& job = c.job;
    int status = c.made.status;
    consume_input(job, c.input, status, c.scanned, c.facts, c.composed.composed);
    if (status != 0) {
        if (job.options.quiet && is_warning(status)) return status;
        if (job.options.split) c.context.output = joined(c.shown);
        return refuse(status, status_message(status, c.context));
    }
    if (c.composed.cut) {
        note(c.context.input + ": warning: " + c.composed.cut_report + "; " +
             split_advice(c.context));
        return QLXT_PAGE_INDEX_FULL;
    }
    if (!job.options.verbose) return 0;
    std::string elapsed = format_elapsed(std::chrono::steady_clock::now() - c.started);
    if (job.options.split)
        say("converted " + c.context.input + " in " + std::to_string(c.made.trials) +
            " trial conversions, " + std::to_string(c.made.searched) + " pieces searched for (" +
            elapsed + ", filter " + c.filter.path() + ")");
    else
        say("converted " + c.context.input + " to " + c.context.output + " (" +
            std::to_string(file_length(c.to_stdout ? c.made.pieces[0].document : c.output)) +
            " bytes, " + elapsed + ", filter " + c.filter.path() + ")");
    return 0;
}

}  // namespace

// The job has been checked (check_convert_job).
int run_convert_job(const FilterLibrary& filter, const ConvertJob& job) {
    Conversion c(filter, job);
    if (int s = stage(c)) return s;
    if (int s = convert_into_pieces(c)) return s;
    if (int s = settle(c)) return s;
    if (int s = publish_pieces(c)) return s;
    return report(c);
}

int check_and_run_convert_job(const FilterLibrary& filter, const ConvertJob& job) {
    std::string error;
    if (int s = check_convert_job(job, error)) return refuse(s, error);
    return run_convert_job(filter, job);
}

CommandResult convert_command(const CommandLine& line) {
    ConvertJob job;
    job.input = line.operands[0];
    job.output = line.operands[1];
    job.options = line.conversion;
    job.force = line.force;

    // A binary document would only garble the terminal.
    if (job.output == "-" && isatty(STDOUT_FILENO) && !line.force)
        return {usage_error("convert",
                            "standard output is a terminal; redirect it to a file (> NAME.wpc) or "
                            "give --force to write the binary document there anyway")};
    install_interrupt_handlers();
    std::string error;
    if (int s = check_convert_job(job, error)) return {s, error};
    FilterLibrary filter;
    if (!filter.load(job.options.library, error)) return {kExitNoLibrary, error};
    return {run_convert_job(filter, job)};
}

}  // namespace qlxconv
