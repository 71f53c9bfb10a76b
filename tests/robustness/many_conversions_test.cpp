// Ten thousand conversions of mixed inputs in one process: clean ones,
// warnings, cancels and platform faults one after the other. Each must end
// exactly as the same conversion does as the first call of a fresh process,
// and none may leave memory, descriptors or files behind.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "qlx26t.h"
#include "robustness/robustness_fixture.h"

namespace {

using qt::Outcome;
using qt::Scene;
using qt::tok;

constexpr int kConversions = 10'000;

// One row of the mix. A cancel_at of -1 means no cancel, and a row that wants a fault but no
// cancel has to spell out the -1, since the plan comes after it in the initializer.
struct MixCase {
    const char* name;
    std::string input;
    const char* option;  // nullptr: "/PE=" with the scene's list
    int cancel_at = -1;
    FaultPlan faults{};
};

// The member pointer picks which kind of platform call fails, and k counts the calls of that kind
// from 1.
FaultPlan failing(int64_t FaultPlan::*at, int64_t k, WriteFault kind = WriteFault::kError) {
    FaultPlan plan;
    plan.*at = k;
    plan.write_fault = kind;
    return plan;
}

std::vector<MixCase> mixed_cases() {
    std::string rep = qt::representative_input();
    std::string pages;
    for (int i = 0; i < 130; ++i) pages += "p" + tok("HNP");
    // 90 times 45 characters is 4050 bytes, several blocks of 1024, so writes 5 and 6 exist and
    // come after the three header writes.
    std::string long_text;
    for (int i = 0; i < 90; ++i) long_text += "Forty-five characters of plain running text. ";
    // The fault rows depend on the order of the platform calls. Open 3 is the intermediate file,
    // after the list and the document. Write 2 is still in the header. In the short "list write
    // fails" input no text block fills up first, so write 4 is the first write to the list.
    return {
        {"text", "Hello, world.", ""},
        {"empty", "", ""},
        {"leading token", tok("DID", {"7"}) + "after", ""},
        {"representative to the list", rep, nullptr},
        {"representative inline", rep, "/PC"},
        {"representative silent", rep, ""},
        {"stray bytes", "a\r\nb\tc\x1bXd\x80", ""},
        {"byte 255", "before\xff after", ""},
        {"truncated token",
         "text\x1b\x1d"
         "AFR10\x1f"
         "0",
         ""},
        {"page index full", pages, ""},
        {"running text left open", "body" + tok("HF1") + "never ended", ""},
        {"long page", long_text, ""},
        {"unlisted inline", "a" + tok("ZZZ", {"1"}) + "b", "/PC"},
        {"cancel at 0", rep, nullptr, 0},
        {"cancel in the middle", rep, nullptr, 25},
        {"cancel at 100", rep, nullptr, 50},
        {"allocation fails", rep, nullptr, -1, failing(&FaultPlan::fail_alloc_at, 5)},
        {"first read fails", rep, nullptr, -1, failing(&FaultPlan::fail_read_at, 1)},
        {"later read fails", rep, nullptr, -1, failing(&FaultPlan::fail_read_at, 2)},
        {"input cannot be opened", rep, nullptr, -1, failing(&FaultPlan::fail_open_at, 3)},
        {"list write fails", "a" + tok("ZZZ") + "b", nullptr, -1,
         failing(&FaultPlan::fail_write_at, 4)},
        {"header write fails", rep, nullptr, -1, failing(&FaultPlan::fail_write_at, 2)},
        {"block write fails", long_text, "", -1, failing(&FaultPlan::fail_write_at, 5)},
        {"disk full", long_text, "", -1,
         failing(&FaultPlan::fail_write_at, 6, WriteFault::kNothing)},
        {"short write", rep, nullptr, -1,
         failing(&FaultPlan::fail_write_at, 7, WriteFault::kShort)},
    };
}

// What a conversion gave, in a form that crosses a pipe.
struct Result {
    int16_t status = -1;
    std::vector<int16_t> reports;
    bool input_left = false, document_left = false, list_left = false;
    std::string document, list;

    // A new member joins this comparison by itself, but encode and decode must be extended by
    // hand, or the fresh side keeps its default value.
    bool operator==(const Result&) const = default;
};

// Keeps only what both processes must agree on; the counts of platform calls are left out.
Result result_of(const Outcome& o) {
    Result r;
    r.status = o.run.status;
    r.reports = o.run.reports;
    r.input_left = o.run.input_left;
    r.document_left = o.run.document_left;
    r.list_left = o.list_left;
    r.document.assign(o.run.document.begin(), o.run.document.end());
    r.list = o.list;
    return r;
}

// Each field is an 8-byte length in host byte order and then its raw bytes, so zeros in a document
// survive. "12" takes 10 bytes.
void put(std::string& out, const std::string& bytes) {
    uint64_t n = bytes.size();
    out.append(reinterpret_cast<const char*>(&n), sizeof n);
    out += bytes;
}

// Gives false when the length or the bytes it promises are cut off, with at possibly already
// moved, so a caller must stop at the first failure.
bool take(const std::string& in, size_t& at, std::string& bytes) {
    uint64_t n = 0;
    if (at + sizeof n > in.size()) return false;
    std::memcpy(&n, in.data() + at, sizeof n);
    at += sizeof n;
    if (at + n > in.size()) return false;
    bytes = in.substr(at, n);
    at += n;
    return true;
}

// The fields go out in the order in which decode takes them; change both together.
std::string encode(const Result& r) {
    std::string out, reports;
    for (int16_t p : r.reports) reports.append(reinterpret_cast<const char*>(&p), sizeof p);
    put(out, std::to_string(r.status));
    put(out, reports);
    put(out, std::string{char(r.input_left), char(r.document_left), char(r.list_left)});
    put(out, r.document);
    put(out, r.list);
    return out;
}

bool decode(const std::string& in, Result& r) {
    size_t at = 0;
    std::string status, reports, flags;
    if (!take(in, at, status) || !take(in, at, reports) || !take(in, at, flags) ||
        !take(in, at, r.document) || !take(in, at, r.list) || flags.size() != 3)
        return false;
    r.status = static_cast<int16_t>(std::stoi(status));
    // Two bytes for each report: 51 reports arrive as 102 bytes.
    r.reports.resize(reports.size() / sizeof(int16_t));
    std::memcpy(r.reports.data(), reports.data(), r.reports.size() * sizeof(int16_t));
    r.input_left = flags[0] != 0;
    r.document_left = flags[1] != 0;
    r.list_left = flags[2] != 0;
    return true;
}

// The conversion as the first call of a process that has made none: a child
// forked before this process converted anything.
bool fresh_process_result(const Scene& scene, const MixCase& c, Result& r) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        close(fds[0]);
        // The child converts in its own copy of memory, so the parent's state stays that of a
        // process that has converted nothing.
        std::string bytes = encode(result_of(scene.run(c.faults, c.cancel_at)));
        size_t done = 0;
        // A pipe may accept only part of a large result at a time, so the rest is offered again.
        while (done < bytes.size()) {
            ssize_t n = write(fds[1], bytes.data() + done, bytes.size() - done);
            if (n <= 0) _exit(1);
            done += static_cast<size_t>(n);
        }
        // _exit skips static destructors and the flushing of stdio buffers, so the child does not
        // repeat output inherited from the parent.
        _exit(0);
    }
    // While the parent holds its own write end open, read would never report the end of the data.
    close(fds[1]);
    std::string bytes;
    char chunk[65536];
    ssize_t n;
    while ((n = read(fds[0], chunk, sizeof chunk)) > 0) bytes.append(chunk, static_cast<size_t>(n));
    close(fds[0]);
    int wstatus = 0;
    // Waiting comes after the pipe is drained: a child with more to write than the pipe holds
    // would otherwise block forever, and the parent with it.
    waitpid(child, &wstatus, 0);
    return WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0 && decode(bytes, r);
}

// The kernel gives the value in KiB; stol skips the blanks before the number and stops at the
// unit. The result is -1 if the line is not found.
long resident_kib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;  // the sanitizer's quarantine grows the process on purpose
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

TEST(ManyConversions, TenThousandInOneProcessMatchAFreshProcess) {
    std::vector<MixCase> cases = mixed_cases();
    std::vector<std::unique_ptr<Scene>> scenes;
    std::vector<Result> fresh(cases.size());
    // All children are forked in this loop, before the parent's first conversion; a fork made
    // later would inherit whatever earlier conversions left in static data.
    for (size_t i = 0; i < cases.size(); ++i) {
        scenes.push_back(std::make_unique<Scene>(cases[i].input));
        // An empty option is a setting of its own and is assigned; only nullptr keeps the scene's
        // default.
        if (cases[i].option != nullptr) scenes.back()->option = cases[i].option;
        ASSERT_TRUE(fresh_process_result(*scenes.back(), cases[i], fresh[i])) << cases[i].name;
    }
    // The mix must hold every kind of ending, or it proves less than it says.
    std::vector<int16_t> statuses;
    for (const Result& r : fresh) statuses.push_back(r.status);
    for (int16_t s : {0, 2, 3, 4, 7, 8, 10, 11, 12, 13})
        EXPECT_NE(std::find(statuses.begin(), statuses.end(), s), statuses.end()) << s;

    const int descriptors = qt::open_descriptor_count();
    long rss_after_warmup = 0;
    uint32_t pick = 12345;
    int mismatches = 0;
    for (int n = 0; n < kConversions && mismatches < 5; ++n) {
        // The fixed seed gives the same sequence in every run, so a failing conversion number can
        // be reproduced. The low bits of such a generator repeat quickly, hence the shift: the
        // first step gives 3554416254, whose upper half 54236 modulo 25 cases is 11, "long page".
        pick = pick * 1103515245u + 12345u;
        size_t i = (pick >> 16) % cases.size();
        Outcome o = scenes[i]->run(cases[i].faults, cases[i].cancel_at);
        std::string where = std::string(cases[i].name) + ", conversion " + std::to_string(n);
        if (!(result_of(o) == fresh[i])) {
            ++mismatches;
            ADD_FAILURE() << where << ": differs from a fresh process (status " << o.run.status
                          << ", fresh " << fresh[i].status << ")";
        }
        qt::expect_nothing_left(*scenes[i], o, where);
        // Leaks stop the test at once, because every later conversion would report the same one
        // again.
        ASSERT_EQ(heap_live_bytes(), 0) << where;
        ASSERT_EQ(qt::open_descriptor_count(), descriptors) << where;
        // Sampled after 1001 conversions, when the allocator has settled, so that only growth over
        // the remaining 8999 counts.
        if (n == 1000) rss_after_warmup = resident_kib();
    }
    EXPECT_EQ(mismatches, 0);
    if (!kSanitized) {
        EXPECT_LT(resident_kib() - rss_after_warmup, 4 * 1024)
            << "the process grew by more than 4 MiB over " << kConversions << " conversions";
    }
}

}  // namespace
