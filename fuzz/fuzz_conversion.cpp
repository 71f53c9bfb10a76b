// libFuzzer target: one whole conversion through QLXT per input, then every
// promise a conversion makes is checked, and any broken one aborts with a
// message so that libFuzzer keeps the input.
//
// Input layout: bytes 0 and 1 choose how the host calls the filter and how
// the platform behaves; the rest is the intermediate file.
//   byte 0, bits 0..1  extra option: 0 none, 1 "/PE=<list>" with no list yet,
//                      2 "/PC", 3 "/PE=<list>" with a list that already holds
//                      a section
//   byte 0, bit 7      the host cancels: at report ((byte >> 2) & 0x1F) * 50 / 31,
//                      so every point from 0 to 100 per cent has a chance
//   byte 1, bits 0..5  K: the K-th call of one kind fails; 0 for none
//   byte 1, bits 6..7  that kind: 0 allocation, 1 read, 2 write error,
//                      3 write that writes nothing
// Without a fault the only statuses a conversion may give are 0, 11, 12 and
// 13, and every document it leaves must pass the checker.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "entry/qlxt.h"
#include "input/queue.h"
#include "inspect/inspect.h"
#include "platform/platform.h"
#include "qlx26t.h"

namespace {

constexpr int kReports = 51;
constexpr uint8_t kOptionMask = 0x03;
constexpr uint8_t kCancelBit = 0x80;
constexpr int kCancelPoints = 32;  // bits 2..6
constexpr uint8_t kFaultIndexMask = 0x3F;
constexpr size_t kControlBytes = 2;

// A section header: the title and label with their zero bytes, CR LF pairs.
constexpr char kTitle[] = "QUILLERSTRAND Exception List ";
constexpr char kLabel[] = "For file ==> ";
constexpr size_t kEntrySize = 7;  // '<', three letters, '>', CR LF

struct Run {
    enum class Option { kNone, kListFresh, kInline, kListExisting } option = Option::kNone;
    int cancel_at = -1;  // report index that returns -1
    FaultPlan faults{};
    // The K-th call of the faulty kind happened: a run whose fault never
    // fired is held to the statuses of a run without one.
    bool faulty = false;
};

struct Paths {
    std::string dir, input, output, list, list_option;
};

Paths g_paths;
// The content a pre-existing list starts with: an earlier conversion's section.
const std::string g_old_list = std::string(kTitle, sizeof kTitle) + "\r\n" +
                               std::string(kLabel, sizeof kLabel) + "earlier.wpc\r\n\r\n<ZZZ>\r\n";

int g_reports[64];
int g_report_count = 0;
int g_cancel_at = -1;

[[noreturn]] void fail(const char* what, int16_t status) {
    std::fprintf(stderr, "invariant broken: %s (status %d)\n", what, status);
    std::abort();
}

int16_t progress(int16_t percent) {
    if (g_report_count < static_cast<int>(sizeof g_reports / sizeof g_reports[0]))
        g_reports[g_report_count] = percent;
    return g_report_count++ == g_cancel_at ? -1 : 0;
}

void remove_dir() {
    for (const std::string* p : {&g_paths.input, &g_paths.output, &g_paths.list})
        unlink(p->c_str());
    rmdir(g_paths.dir.c_str());
}

// A fresh directory per conversion, removed after it: a run that breaks an
// invariant aborts before the removal and leaves its files for a look.
void make_dir() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/qlx26t-fuzz-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data()) == nullptr) fail("no temporary directory", -1);
    g_paths.dir = buf.data();
    g_paths.input = g_paths.dir + "/in.tmp";
    g_paths.output = g_paths.dir + "/out.wpc";
    g_paths.list = g_paths.dir + "/EXCEPT.LST";
    g_paths.list_option = "/PE=" + g_paths.list;
    // Paths the filter refuses as too long would only test the refusal.
    if (g_paths.list_option.size() > 79) fail("TMPDIR too long for the filter's paths", -1);
}

bool write_bytes(const std::string& path, const uint8_t* data, size_t n) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool ok = n == 0 || write(fd, data, n) == static_cast<ssize_t>(n);
    close(fd);
    return ok;
}

bool read_bytes(const std::string& path, std::vector<uint8_t>& out) {
    out.clear();
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    uint8_t chunk[8192];
    ssize_t got;
    while ((got = read(fd, chunk, sizeof chunk)) > 0) out.insert(out.end(), chunk, chunk + got);
    close(fd);
    return true;
}

int descriptor_count() {
    int count = 0;
    DIR* d = opendir("/proc/self/fd");
    if (d == nullptr) return -1;
    while (dirent* e = readdir(d)) count += e->d_name[0] != '.' ? 1 : 0;
    closedir(d);
    return count;
}

// Names in the work directory other than the ones a conversion may leave.
bool stray_files_left() {
    DIR* d = opendir(g_paths.dir.c_str());
    if (d == nullptr) return true;
    bool stray = false;
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == ".." || name == "in.tmp" || name == "out.wpc" ||
            name == "EXCEPT.LST")
            continue;
        stray = true;
    }
    closedir(d);
    return stray;
}

Run decode(uint8_t control, uint8_t fault) {
    Run run;
    run.option = static_cast<Run::Option>(control & kOptionMask);
    if (control & kCancelBit)
        run.cancel_at =
            ((control >> 2) & (kCancelPoints - 1)) * (kReports - 1) / (kCancelPoints - 1);
    int64_t k = fault & kFaultIndexMask;
    switch (fault >> 6) {
        case 0:
            run.faults.fail_alloc_at = k;
            break;
        case 1:
            run.faults.fail_read_at = k;
            break;
        default:
            run.faults.fail_write_at = k;
            run.faults.write_fault = (fault >> 6) == 2 ? WriteFault::kError : WriteFault::kNothing;
            break;
    }
    return run;
}

const char* extra_option(const Run& run) {
    switch (run.option) {
        case Run::Option::kListFresh:
        case Run::Option::kListExisting:
            return g_paths.list_option.c_str();
        case Run::Option::kInline:
            return "/PC";
        case Run::Option::kNone:
            break;
    }
    return "";
}

bool uses_list(const Run& run) {
    return run.option == Run::Option::kListFresh || run.option == Run::Option::kListExisting;
}

// The bytes a conversion appended to the list: nothing, or one section for
// this document with whole entries.
bool section_well_formed(std::string_view added) {
    if (added.empty()) return true;
    std::string header = std::string(kTitle, sizeof kTitle) + "\r\n" +
                         std::string(kLabel, sizeof kLabel) + g_paths.output + "\r\n\r\n";
    if (added.substr(0, header.size()) != header) return false;
    std::string_view entries = added.substr(header.size());
    if (entries.empty() || entries.size() % kEntrySize != 0) return false;
    for (size_t at = 0; at < entries.size(); at += kEntrySize) {
        std::string_view e = entries.substr(at, kEntrySize);
        if (e[0] != '<' || e[4] != '>' || e[5] != '\r' || e[6] != '\n') return false;
    }
    return true;
}

bool is_one_of(int16_t status, std::initializer_list<int16_t> allowed) {
    for (int16_t a : allowed)
        if (status == a) return true;
    return false;
}

// The statuses a run can give, and whether the finish ran: the statuses the
// driver returns at once keep the intermediate file and never complete
// progress; every other ending deletes it after 51 reports.
bool check_status(const Run& run, int16_t status) {
    bool finished = access(g_paths.input.c_str(), F_OK) != 0;
    if (!run.faulty) {
        if (!is_one_of(status, {QLXT_OK, QLXT_PAGE_INDEX_FULL, QLXT_STRAY_BYTE, QLXT_CANCELLED}))
            fail("a status that a run without platform faults cannot give", status);
        if (!finished) fail("the intermediate file outlived a finished conversion", status);
    } else {
        if (!is_one_of(status,
                       {QLXT_OK, QLXT_READ_ERROR, QLXT_WRITE_FAILED,
                        QLXT_EXCEPTION_LIST_WRITE_FAILED, QLXT_OUT_OF_MEMORY, QLXT_WROTE_NOTHING,
                        QLXT_PAGE_INDEX_FULL, QLXT_STRAY_BYTE, QLXT_CANCELLED}))
            fail("a status that the filter never gives", status);
        if (!finished && !is_one_of(status, {QLXT_READ_ERROR, QLXT_WRITE_FAILED,
                                             QLXT_EXCEPTION_LIST_WRITE_FAILED, QLXT_OUT_OF_MEMORY,
                                             QLXT_WROTE_NOTHING}))
            fail("the intermediate file was kept after a status that finishes", status);
        if (finished && is_one_of(status, {QLXT_EXCEPTION_LIST_WRITE_FAILED, QLXT_OUT_OF_MEMORY}))
            fail("the intermediate file was deleted after a status returned at once", status);
    }
    if (run.cancel_at < 0 && status == QLXT_CANCELLED)
        fail("13 although the host never cancelled", status);
    if (run.cancel_at >= 0 && finished &&
        !is_one_of(status,
                   {QLXT_CANCELLED, QLXT_READ_ERROR, QLXT_WRITE_FAILED, QLXT_WROTE_NOTHING}))
        fail("a cancelled run without a fatal status is not 13", status);
    return finished;
}

void check_reports(bool finished, int16_t status) {
    if (!finished) {
        if (g_report_count >= kReports) fail("progress completed on an early return", status);
    } else if (g_report_count != kReports) {
        fail("the host did not see 51 reports", status);
    }
    for (int i = 0; i < g_report_count && i < kReports; ++i)
        if (g_reports[i] != 2 * i) fail("reports are not 0, 2 ... 100 in order", status);
}

void check_document(int16_t status) {
    std::vector<uint8_t> doc;
    bool have_doc = read_bytes(g_paths.output, doc);
    if (status == QLXT_CANCELLED) {
        if (have_doc) fail("a cancelled conversion left its document", status);
        return;
    }
    if (!have_doc) fail("the document is gone although the run was not cancelled", status);
    // A fault breaks the document on purpose, and a status says so; the
    // documents of runs that report success or a warning must be whole.
    if (!is_one_of(status, {QLXT_OK, QLXT_PAGE_INDEX_FULL, QLXT_STRAY_BYTE})) return;
    std::vector<std::string> problems = inspect::check_document(doc);
    for (const std::string& p : problems) std::fprintf(stderr, "checker: %s\n", p.c_str());
    if (!problems.empty()) fail("the checker rejects the document", status);
}

void check_list(const Run& run, int16_t status) {
    std::vector<uint8_t> list_bytes;
    bool have_list = read_bytes(g_paths.list, list_bytes);
    if (!uses_list(run)) {
        if (have_list) fail("an exception list appeared without \"/PE\"", status);
        return;
    }
    std::string old = run.option == Run::Option::kListExisting ? g_old_list : "";
    if (!have_list) {
        if (!old.empty() || !run.faulty) fail("the exception list is missing", status);
        return;
    }
    std::string list(list_bytes.begin(), list_bytes.end());
    if (list.compare(0, old.size(), old) != 0) fail("the exception list lost its content", status);
    // A write that stored nothing leaves a gap in the section; the host is told.
    if (run.faulty && status != QLXT_OK) return;
    if (!section_well_formed(std::string_view(list).substr(old.size())))
        fail("the appended section is malformed", status);
}

void check_files(const Run& run, int16_t status) {
    if (stray_files_left()) fail("a spill or other file was left behind", status);
    check_document(status);
    check_list(run, status);
}

void check_state(int descriptors_before, int16_t status) {
    if (descriptor_count() != descriptors_before) fail("a descriptor was left open", status);
    if (heap_live_bytes() != 0 || heap_live_blocks() != 0) fail("heap bytes leaked", status);
    const QueueTable& queues = library_queue_table();
    if (queues.queue_count != 0) fail("an overflow queue outlived the conversion", status);
    for (const PushbackQueue* q : queues.slots)
        if (q != nullptr) fail("a queue slot is still taken", status);
}

// What a host can see of one conversion, for holding the stretches against
// the bytes taken alone.
struct Seen {
    int16_t status = -1;
    std::vector<int> reports;
    bool input_left = false, document_left = false, list_left = false;
    std::vector<uint8_t> document, list;
    int64_t allocs = 0, opens = 0, reads = 0, writes = 0;
    bool operator==(const Seen&) const = default;
};

void start_files(const Run& run, const uint8_t* data, size_t size) {
    for (const std::string* p : {&g_paths.input, &g_paths.output, &g_paths.list})
        unlink(p->c_str());
    if (run.option == Run::Option::kListExisting &&
        !write_bytes(g_paths.list, reinterpret_cast<const uint8_t*>(g_old_list.data()),
                     g_old_list.size()))
        fail("cannot write the old exception list", -1);
    if (!write_bytes(g_paths.input, data + kControlBytes, size - kControlBytes))
        fail("cannot write the input", -1);
}

int16_t convert(const Run& run) {
    g_report_count = 0;
    g_cancel_at = run.cancel_at;
    fault_plan() = run.faults;
    return QLXT(g_paths.input.c_str(), g_paths.output.c_str(), "", extra_option(run), progress);
}

Seen seen(int16_t status) {
    Seen v;
    v.status = status;
    v.reports.assign(g_reports, g_reports + std::min<int>(g_report_count, 64));
    v.input_left = access(g_paths.input.c_str(), F_OK) == 0;
    v.document_left = read_bytes(g_paths.output, v.document);
    v.list_left = read_bytes(g_paths.list, v.list);
    v.allocs = fault_plan().allocs;
    v.opens = fault_plan().opens;
    v.reads = fault_plan().reads;
    v.writes = fault_plan().writes;
    return v;
}

bool fault_fired(const FaultPlan& plan, const Seen& v) {
    return (plan.fail_alloc_at > 0 && v.allocs >= plan.fail_alloc_at) ||
           (plan.fail_read_at > 0 && v.reads >= plan.fail_read_at) ||
           (plan.fail_write_at > 0 && v.writes >= plan.fail_write_at);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kControlBytes) return 0;
    Run run = decode(data[0], data[1]);
    make_dir();
    start_files(run, data, size);
    int descriptors = descriptor_count();
    int16_t status = convert(run);
    Seen fast = seen(status);
    fault_plan_reset();
    run.faulty = fault_fired(run.faults, fast);

    bool finished = check_status(run, status);
    check_reports(finished, status);
    check_state(descriptors, status);
    check_files(run, status);

    // Every byte alone, from the same files in the same directory: the same
    // status, reports, files and platform calls.
    start_files(run, data, size);
    qlxt_take_bytes_alone(true);
    status = convert(run);
    qlxt_take_bytes_alone(false);
    Seen alone = seen(status);
    fault_plan_reset();
    check_state(descriptors, status);
    if (!(alone == fast)) fail("the stretches and the bytes taken alone disagree", status);
    remove_dir();
    return 0;
}
