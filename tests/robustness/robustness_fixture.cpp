/*
 * Builds one varied input, converts it in a scene's own directory and gathers what is left
 * afterwards. Scene::run puts the files into their starting state, arms the fault plan, calls
 * convert and copies the results into an Outcome. The expect functions then judge that Outcome
 * against the Scene that produced it. The fault plan and the queue table are reached through
 * global functions, so two runs must not overlap.
 */
#include "robustness/robustness_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "input/queue.h"
#include "inspect/inspect.h"

namespace qt {

namespace {

constexpr std::string_view kWords = "The quick brown fox jumps over the lazy dog. ";

std::string repeat(std::string_view text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

std::string layout_tokens() {
    std::string bitmap_long[32];
    bitmap_long[0] = "81";
    bitmap_long[1] = "40";
    for (int k = 2; k < 32; ++k) bitmap_long[k] = "0";
    std::string t = tok("RSM", {"0", "0", "10", "69"}) + tok("RSP", {"0", "4", "12"});
    // Written out by hand: each value ends in 0x1F and a single 0x1E closes the token. NTB gets 32
    // values this way, and STB below gets 20 + 20 = 40.
    t += "\x1b\x1dNTB";
    for (const std::string& b : bitmap_long) t += b + "\x1f";
    t += "\x1e" + tok("TBT", {"2", "FF"});
    t += "\x1b\x1dSTB";
    for (int k = 0; k < 20; ++k) t += "1\x1f";
    for (int k = 0; k < 20; ++k) t += "11\x1f";
    return t + "\x1e";
}

std::string paragraph(int n) {
    std::string p = "Paragraph " + std::to_string(n) + ": " + repeat(kWords, 3);
    p += tok("BUL") + "underlined" + tok("EUL") + " and " + tok("BBT") + tok("BDU") + "both" +
         tok("EDU") + tok("EBT") + tok("SNL");
    p += "col" + tok("AFR", {"10", "0", "30"}) + "tabbed" + tok("AFR", {"5"}) + "mark";
    p += tok("STM", {"5", "10"}) + "indented " + tok("UCS", {"41", "0D", "81", "C4"});
    p += tok("HEX") + tok("PPN") + tok("HSP") + tok("NBR") + "hy" + tok("HHL") + "phen";
    p += tok("SPS") + "sup" + tok("EPS") + tok("SBS") + "sub" + tok("EBS") + tok("HNL");
    return p;
}

}  // namespace

std::vector<int16_t> every_report() {
    std::vector<int16_t> v;
    for (int16_t p = 0; p <= 100; p = static_cast<int16_t>(p + 2)) v.push_back(p);
    return v;
}

std::string representative_input() {
    std::string in = tok("DID", {"7", "1"}) + layout_tokens();
    in += tok("HF2") + "Page footer" + tok("HFX") + tok("HF1") + "Running header" + tok("HFX");
    for (int n = 1; n <= 10; ++n) {
        in += paragraph(n);
        // ZZZ here and QQ9 below are the two entries kRepresentativeReports counts, so another
        // unlisted token added here needs that constant changed too.
        if (n == 2) in += "Before " + tok("ZZZ", {"1", "2"}) + "after. ";
        // One repeat is 45 characters, so 95 add 4,275, while four blocks hold 4 x 1,022 = 4,088
        // bytes.
        if (n == 3 || n == 7) in += repeat(kWords, 95);  // a page of more than four blocks
        if (n == 4) in += tok("QQ9", {tok("ABC", {"3"})}) + tok("DCA", {"5"}) + "silent. ";
        in += tok(n % 2 == 0 ? "SNP" : "HNP");
    }
    return in + "The end.";
}

std::string earlier_list_section() {
    // The length is given because the text holds NUL bytes, at which a plain C string would end:
    // 29 + 1 + 2 + 13 + 1 = 46.
    return std::string("QUILLERSTRAND Exception List \0\r\nFor file ==> \0", 46) +
           "earlier.wpc\r\n\r\n<OLD>\r\n";
}

Scene::Scene(std::string in) : input(std::move(in)), old_list(earlier_list_section()) {
    // Set in the body because list_path() needs dir_, which is declared last and so is built after
    // option.
    option = "/PE=" + list_path();
}

std::string section_header(const Scene& scene) {
    return std::string("QUILLERSTRAND Exception List \0\r\nFor file ==> \0", 46) +
           output_path(scene.dir()) + "\r\n\r\n";
}

Outcome Scene::run(const FaultPlan& faults, int cancel_at) const {
    std::remove(output_path(dir_).c_str());
    std::remove(list_path().c_str());
    if (list_exists) write_file(list_path(), old_list);
    int64_t blocks = heap_live_blocks();

    Outcome o;
    fault_plan() = faults;
    // Counts that came in with `faults` are cleared, so o.calls starts from zero.
    fault_plan().allocs = fault_plan().opens = fault_plan().reads = fault_plan().writes = 0;
    ConversionCall call;
    call.option(option).cancel_at(cancel_at);
    o.run = convert(dir_, input, call);
    // The counts are copied before the reset, and the reset comes before the list is read back
    // below.
    o.calls = fault_plan();
    fault_plan_reset();

    o.heap_blocks_leaked = heap_live_blocks() - blocks;
    o.queues_left = library_queue_table().queue_count;
    o.list_left = exists(list_path());
    if (o.list_left) {
        Bytes b = read_file(list_path());
        o.list.assign(b.begin(), b.end());
    }
    for (const std::string& name : dir_.entries()) {
        if (name != "in.tmp" && name != "out.wpc" && name != "EXCEPT.LST")
            o.stray_files.push_back(name);
    }
    return o;
}

void expect_nothing_left(const Scene& scene, const Outcome& o, const std::string& where) {
    EXPECT_EQ(o.run.descriptors_leaked, 0) << where;
    EXPECT_EQ(o.run.heap_bytes_leaked, 0) << where;
    EXPECT_EQ(o.heap_blocks_leaked, 0) << where;
    EXPECT_EQ(o.queues_left, 0) << where;
    // front() is evaluated only when the check fails, and then the vector has at least one entry.
    EXPECT_TRUE(o.stray_files.empty()) << where << ": " << o.stray_files.front();
    if (scene.list_exists) {
        EXPECT_TRUE(o.list_left) << where << ": the exception list was lost";
        // Only the start is compared, as a run may append its own section. A list cut shorter than
        // old_list gives a shorter substr and fails.
        EXPECT_EQ(o.list.substr(0, scene.old_list.size()), scene.old_list)
            << where << ": the exception list lost what it held";
    }
}

void expect_unfinished_progress(const Outcome& o, const std::string& where) {
    std::vector<int16_t> all = every_report();
    EXPECT_LT(o.run.reports.size(), all.size()) << where << ": progress completed";
    // EXPECT_LT does not stop the function, so the minimum keeps the range inside `all` even after
    // too many reports. Reports 0, 2, 4 pass, 0, 4 fail, and no reports at all pass.
    size_t n = std::min(o.run.reports.size(), all.size());
    EXPECT_EQ(o.run.reports, std::vector<int16_t>(all.begin(), all.begin() + n)) << where;
}

std::string document_problems(const Bytes& document) {
    std::string out;
    for (const std::string& p : inspect::check_document(document)) out += p + "\n";
    return out;
}

}  // namespace qt
