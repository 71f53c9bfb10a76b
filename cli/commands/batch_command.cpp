#include "commands/batch_command.h"

#include <errno.h>
#include <poll.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <map>

#include "command_line.h"
#include "commands/convert_command.h"
#include "conversion/exception_list_target.h"
#include "conversion/status_text.h"
#include "exit_codes.h"
#include "host/child_process.h"
#include "host/host_files.h"
#include "host/interrupt.h"
#include "host/messages.h"
#include "host/progress_bar.h"
#include "host/safe_output.h"
#include "qlx26t.h"

namespace qlxconv {

namespace {

constexpr const char* kDocumentExtension = ".wpc";
constexpr int kPollMillis = 200;
// A worker that died of a signal is reported the way a shell reports it.
constexpr int kSignalBase = 128;

struct BatchRequest {
    std::string out_dir;
    int jobs = 0;
    bool keep_extension = false;
    ConversionOptions options;
    std::vector<std::string> inputs;
};

enum class MemberState { kWaiting, kRunning, kDone };

struct Member {
    ConvertJob job;
    MemberState state = MemberState::kWaiting;
    ForkedChild worker;
    int percent = 0;
    int status = QLXT_CANCELLED;  // what a member that never ran counts as
    std::string messages_path;
    std::string private_list;  // its own exception list, or empty
};

struct Batch {
    BatchRequest request;
    std::vector<Member> members;
    std::string exception_list;  // the list the members' lists are appended to, or empty
    PrivateDir work;             // in the output directory, swept like a member's when left behind
    size_t next = 0;
    int running = 0;
    bool forwarded_interrupt = false;
};

int default_jobs() {
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    if (n < 1) return 1;
    return n > kMaxJobs ? kMaxJobs : static_cast<int>(n);
}

// 0 when the batch can go on, else the exit status of a usage error.
int read_request(const CommandLine& line, BatchRequest& r) {
    if (line.out_dir.empty()) return usage_error("batch", "--out DIR is required");
    if (line.operands.empty()) return usage_error("batch", "no INPUT given");
    for (const std::string& in : line.operands) {
        if (in == "-") return usage_error("batch", "standard input (-) is for convert only");
    }
    r.out_dir = line.out_dir;
    r.jobs = line.jobs != 0 ? line.jobs : default_jobs();
    r.keep_extension = line.keep_extension;
    r.options = line.conversion;
    r.inputs = line.operands;
    return kExitOk;
}

// Two inputs with the same name would be written to the same document, by
// two workers at once.
bool outputs_distinct(const std::vector<Member>& members, bool keep_extension) {
    std::map<std::string, std::string> seen;
    for (const Member& m : members) {
        auto [it, fresh] = seen.emplace(m.job.output, m.job.input);
        if (fresh) continue;
        // notes.md and notes.docx part with their extensions kept; the same
        // name twice parts only by renaming.
        bool parts = !keep_extension && base_name(m.job.input) != base_name(it->second);
        usage_error("batch", m.job.input + " and " + it->second + " would both be written to " +
                                 m.job.output + "; rename one of them" +
                                 (parts ? ", or give --keep-extension to name the documents " +
                                              base_name(it->second) + ".wpc and " +
                                              base_name(m.job.input) + ".wpc"
                                        : std::string()));
        return false;
    }
    return true;
}

// With --split a member's pieces take the names NAME-1.wpc, NAME-2.wpc, ...,
// which another member named NAME-2 would write as well.
bool pieces_distinct(const std::vector<Member>& members) {
    std::map<std::string, std::string> by_stem;
    for (const Member& m : members) by_stem.emplace(stem_of(m.job.output), m.job.input);
    for (const Member& m : members) {
        std::string stem = stem_of(m.job.output);
        size_t dash = stem.find_last_of('-');
        if (dash == std::string::npos || dash + 1 == stem.size()) continue;
        if (stem.find_first_not_of("0123456789", dash + 1) != std::string::npos) continue;
        auto it = by_stem.find(stem.substr(0, dash));
        if (it == by_stem.end()) continue;
        usage_error("batch", "with --split the pieces of " + it->second + " could be named like " +
                                 m.job.output + ", the document of " + m.job.input +
                                 "; rename one of them");
        return false;
    }
    return true;
}

int prepare_out_dir(const std::string& dir) {
    if (is_directory(dir)) return 0;
    if (path_exists(dir)) {
        say("cannot write documents into " + dir + ": it is not a directory");
        return QLXT_CANNOT_CREATE_OUTPUT;
    }
    if (mkdir(dir.c_str(), 0777) != 0) {
        int why = errno;  // the string work below may change errno
        say("cannot create the output directory " + dir + ": " + strerror(why) +
            (why == ENOENT ? " (create its parent first)" : ""));
        return QLXT_CANNOT_CREATE_OUTPUT;
    }
    return 0;
}

// Opened, and closed again, only to refuse the batch before anything is
// converted; the members' lists are appended once they have ended.
int open_exception_list(const Batch& b) {
    ExceptionListTarget list;
    std::string error;
    int status = open_exception_list_target(b.request.options, list, error);
    if (status != 0) say(error);
    return status;
}

void build_members(Batch& b) {
    const BatchRequest& r = b.request;
    std::string dir = r.out_dir;
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    for (const std::string& input : r.inputs) {
        Member m;
        m.job.input = input;
        std::string name = r.keep_extension ? base_name(input) : stem_of(input);
        m.job.output = dir + "/" + name + kDocumentExtension;
        m.job.options = r.options;
        m.job.options.progress = 0;
        b.members.push_back(std::move(m));
    }
}

// Each member reports into files of the batch's private directory: its
// messages, and the section of the exception list the batch appends in
// input order.
void give_private_files(Batch& b) {
    for (size_t i = 0; i < b.members.size(); ++i) {
        Member& m = b.members[i];
        m.messages_path = b.work.file("messages-" + std::to_string(i));
        if (b.exception_list.empty()) continue;
        m.private_list = b.work.file("list-" + std::to_string(i));
        m.job.options.extra = ExtraOption::kExceptions;
        m.job.options.exceptions_path = m.private_list;
    }
}

// A worker is qlxconv forked rather than run again: it converts with the
// filter already loaded, reports its messages and exit status exactly as
// convert does, and needs no hidden command line to be handed its pipe.
int run_worker(const FilterLibrary& filter, const Member& m, int report_fd) {
    ConvertJob job = m.job;
    job.progress_fd = report_fd;
    return check_and_run_convert_job(filter, job);
}

// False with the reason.
bool launch(Batch& b, const FilterLibrary& filter, Member& m, std::string& error) {
    auto work = [&filter, &m](int report_fd) { return run_worker(filter, m, report_fd); };
    if (!start_forked(work, m.messages_path, m.worker, error)) return false;
    m.state = MemberState::kRunning;
    ++b.running;
    return true;
}

void print_messages(const Member& m) {
    std::vector<unsigned char> text;
    std::string error;
    if (!read_whole_file(m.messages_path, text, error) || text.empty()) return;
    fwrite(text.data(), 1, text.size(), stderr);
}

void finish_member(Batch& b, Member& m, ProgressBar& bar) {
    ChildRun run = wait_forked(m.worker);
    bool signalled = run.end == ChildEnd::kSignalled;
    // A worker that could not be waited for counts as one that died.
    m.status = run.end == ChildEnd::kExited ? run.exit_code : kSignalBase + run.signal;
    m.state = MemberState::kDone;
    m.percent = 100;
    --b.running;
    bar.clear();
    print_messages(m);
    if (signalled)
        say("the worker converting " + m.job.input + " died of signal " +
            std::to_string(run.signal) + "; " + m.job.output +
            " was not written (a file of that name from before is left as it was)");
}

// Reads what the member reported; true when its worker has gone.
bool drain(Member& m) {
    std::string reported;
    bool gone = read_report(m.worker, reported);
    if (!reported.empty()) m.percent = static_cast<unsigned char>(reported.back());
    return gone;
}

void forward_interrupt(Batch& b) {
    if (b.forwarded_interrupt || !interrupted()) return;
    b.forwarded_interrupt = true;
    for (const Member& m : b.members) {
        if (m.state == MemberState::kRunning) interrupt_forked(m.worker);
    }
}

std::string overall_detail(const Batch& b) {
    size_t done = 0;
    for (const Member& m : b.members) done += m.state == MemberState::kDone ? 1 : 0;
    return std::to_string(done) + "/" + std::to_string(b.members.size()) + " done, " +
           std::to_string(b.running) + " running";
}

int overall_percent(const Batch& b) {
    long sum = 0;
    for (const Member& m : b.members) sum += m.state == MemberState::kWaiting ? 0 : m.percent;
    return static_cast<int>(sum / static_cast<long>(b.members.size()));
}

// Waits for progress or an ending worker and handles whatever came.
void wait_for_workers(Batch& b, ProgressBar& bar) {
    std::vector<pollfd> fds;
    std::vector<Member*> owners;
    for (Member& m : b.members) {
        if (m.state != MemberState::kRunning) continue;
        fds.push_back({m.worker.report_fd, POLLIN, 0});
        owners.push_back(&m);
    }
    if (poll(fds.data(), fds.size(), kPollMillis) < 0) return;  // EINTR: the caller looks again
    for (size_t i = 0; i < fds.size(); ++i) {
        if (fds[i].revents == 0) continue;
        if (drain(*owners[i])) finish_member(b, *owners[i], bar);
    }
}

int run_members(Batch& b, const FilterLibrary& filter) {
    ProgressBar bar(!b.request.options.quiet && progress_wanted(b.request.options.progress),
                    "batch");
    bar.show(0, overall_detail(b));
    while (b.next < b.members.size() || b.running > 0) {
        forward_interrupt(b);
        while (!interrupted() && b.running < b.request.jobs && b.next < b.members.size()) {
            Member& m = b.members[b.next++];
            std::string error;
            if (!launch(b, filter, m, error)) {
                bar.clear();
                say("cannot start a worker for " + m.job.input + ": " + error);
                m.state = MemberState::kDone;
                m.status = kExitHostIo;
            }
        }
        if (interrupted() && b.running == 0) break;
        wait_for_workers(b, bar);
        bar.show(overall_percent(b), overall_detail(b));
    }
    bar.finish();
    return 0;
}

// Appends the members' lists in input order. 0, or 7 when the list could
// not take them.
int gather_exception_lists(const Batch& b) {
    if (b.exception_list.empty()) return 0;
    int status = 0;
    for (const Member& m : b.members) {
        if (m.state != MemberState::kDone || !path_exists(m.private_list)) continue;
        std::string error;
        if (append_file(m.private_list, b.exception_list, error) == CopyResult::kWriteFailed) {
            say("appending the exceptions of " + m.job.input + " to " + b.exception_list +
                " failed: " + error);
            status = QLXT_EXCEPTION_LIST_WRITE_FAILED;
        }
    }
    return status;
}

// The statuses a member has that are not the filter's, as the summary
// counts them.
std::string members_with_status(int status, size_t count) {
    std::string n = std::to_string(count) + " ";
    if (status >= kSignalBase) return n + (count == 1 ? "whose worker died" : "whose workers died");
    if (status == kExitUsage) return n + "refused";
    if (status == kExitHostIo) return n + "failed in qlxconv's own file work";
    return files_with_status(status, count);
}

// Counts files: the documents kept, those among them with a warning, then
// each kind of failure with its status. Under -q only a batch with a
// failure is summed up.
int summarise(const Batch& b, int list_status) {
    std::map<int, size_t> counts;
    int first_failure = 0, converted = 0;
    for (const Member& m : b.members) {
        ++counts[m.status];
        if (leaves_usable_document(m.status)) ++converted;
        if (m.status != 0 && first_failure == 0) first_failure = m.status;
    }
    std::string warnings, failures;
    for (const auto& [status, count] : counts) {
        if (status == 0) continue;
        if (leaves_usable_document(status))
            warnings += "; " + members_with_status(status, count);
        else
            failures +=
                "; " + members_with_status(status, count) + " (" + std::to_string(status) + ")";
    }
    std::string summary = "batch: " + std::to_string(converted) + " of " +
                          std::to_string(b.members.size()) + " converted" + warnings + failures;
    if (failures.empty() && !interrupted() && list_status == 0)
        note(summary);
    else
        say(summary);
    if (interrupted()) return QLXT_CANCELLED;
    if (first_failure != 0) return first_failure;
    return list_status;
}

}  // namespace

CommandResult batch_command(const CommandLine& line) {
    Batch b;
    if (int s = read_request(line, b.request)) return {s};
    std::string error;
    if (int s = check_conversion_options(b.request.options, error)) return {s, error};
    install_interrupt_handlers();
    // Everything that can refuse the batch comes before the list is created.
    b.exception_list = exception_list_path(b.request.options);
    build_members(b);
    if (!outputs_distinct(b.members, b.request.keep_extension)) return {kExitUsage};
    if (b.request.options.split && !pieces_distinct(b.members)) return {kExitUsage};
    for (const Member& m : b.members) {
        if (int s = check_list_apart(b.exception_list, m.job.input, m.job.output, error)) {
            usage_error("batch", error);
            return {s};
        }
    }
    if (int s = prepare_out_dir(b.request.out_dir)) return {s};
    if (!b.work.create(b.request.out_dir, error)) return {kExitHostIo, error};
    give_private_files(b);
    if (int s = open_exception_list(b)) return {s};

    FilterLibrary filter;
    if (!filter.load(b.request.options.library, error)) return {kExitNoLibrary, error};
    if (b.request.options.verbose)
        say("batch of " + std::to_string(b.members.size()) + " with " +
            std::to_string(b.request.jobs) + " workers, filter " + filter.path());
    run_members(b, filter);
    return {summarise(b, gather_exception_lists(b))};
}

}  // namespace qlxconv
