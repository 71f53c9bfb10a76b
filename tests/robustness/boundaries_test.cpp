// Runs of text at the places where something happens between two bytes: the
// reader's buffer refills with its progress step, block and page ends, the
// 256-byte run cut, bytes given back after a look-ahead, a cancel in the
// middle of a run, and the page limit reached inside a token. Each case is
// held against what the document layout and the progress rules give on their
// own, so any shortcut through a run has to land on the same bytes.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "entry/qlxt.h"
#include "inspect/inspect.h"
#include "qlx26t.h"
#include "robustness/robustness_fixture.h"
#include "support/conversion.h"
#include "support/document_fixture.h"

namespace {

using qt::tok;

constexpr size_t kBlockText = 1022;
constexpr size_t kPageCloseMargin = 1010;  // the fourth block closes at 1010 - run list length
constexpr size_t kFormatLine = 75;         // the default format line
constexpr int kPageLimit = 122;            // page closes that fill the page index

// Printable text that does not repeat with any period a boundary has.
std::string text_of(size_t n, size_t seed = 0) {
    std::string s;
    s.reserve(n);
    for (size_t i = 0; i < n; ++i) s += static_cast<char>(0x20 + ((i + seed) * 7 + i / 95) % 0x5F);
    return s;
}

std::vector<const inspect::Record*> body_pages(const inspect::Document& d) {
    std::vector<const inspect::Record*> pages;
    for (const inspect::Record& r : d.records)
        if (r.kind == inspect::RecordKind::kBodyPage) pages.push_back(&r);
    return pages;
}

std::string body_text(const inspect::Document& d) {
    std::string out;
    for (const inspect::Record* r : body_pages(d)) {
        std::string t = inspect::record_plain_text(*r);
        if (!t.empty() && t.back() == '\f') t.pop_back();
        out += t;
    }
    return out;
}

// Long texts: the first difference and the lengths say more than both texts.
::testing::AssertionResult SameText(const std::string& want, const std::string& got) {
    if (want == got) return ::testing::AssertionSuccess();
    size_t i = 0;
    while (i < want.size() && i < got.size() && want[i] == got[i]) ++i;
    return ::testing::AssertionFailure() << "texts of " << want.size() << " and " << got.size()
                                         << " bytes differ from byte " << i;
}

// Where plain text of n bytes must fall, worked out from the block rules
// alone: three full blocks, then the page closes in the fourth once the
// cursor reaches 1010 less the page's run list, which grows by one byte at a
// page's first byte and by two at every 256-byte cut. Every page opens with
// the format line; the conversion stops after the byte that makes the
// 122nd page close.
struct Pagination {
    std::vector<size_t> record_text;  // bytes before the marker, format line included
    size_t taken = 0;                 // input bytes converted
};

Pagination paginate_plain_text(size_t n) {
    Pagination p;
    size_t in_page = 0, cursor = 0, run_list = 2;
    int stage = 0;
    bool open = false;
    auto store = [&](auto& self) -> void {
        for (;;) {
            bool close = false;
            if (cursor >= kBlockText) {
                if (++stage >= 4)
                    close = true;
                else
                    cursor = 0;
            } else if (stage == 3 && cursor >= kPageCloseMargin - run_list) {
                close = true;
            }
            if (!close) break;
            p.record_text.push_back(in_page);
            in_page = cursor = 0;
            run_list = 2;
            stage = 0;
            for (size_t i = 0; i < kFormatLine; ++i) self(self);
        }
        size_t j = in_page++;
        ++cursor;
        if (j % 256 == 0 || j % 256 == 255) ++run_list;
    };
    for (size_t i = 0; i < n; ++i) {
        if (!open) {
            for (size_t k = 0; k < kFormatLine; ++k) store(store);
            open = true;
        }
        store(store);
        ++p.taken;
        if (p.record_text.size() >= static_cast<size_t>(kPageLimit)) break;
    }
    p.record_text.push_back(in_page);  // the finish closes the last page
    return p;
}

TEST(Boundaries, PlainTextFallsIntoPagesWhereTheBlockRulesSay) {
    // Record text lengths 75 + n around: the run cuts at 256 and 512, the
    // first block end (1022), the page close at 4043, the next page's cuts
    // and block ends, the reader's refills at 8192 and 16384, and both sides
    // of the page limit.
    const size_t lengths[] = {0,    1,     180,   181,   182,    437,    946,    947,   948,
                              3967, 3968,  3969,  4148,  4149,   5015,   5016,   8191,  8192,
                              8193, 16383, 16384, 16385, 100000, 493000, 494000, 600000};
    for (size_t n : lengths) {
        std::string input = text_of(n);
        qt::TempDir dir;
        qt::ConversionRun run = qt::convert(dir, input);
        Pagination want = paginate_plain_text(n);
        bool cut = want.taken < n;
        EXPECT_EQ(run.status, cut ? QLXT_PAGE_INDEX_FULL : QLXT_OK) << n;
        ASSERT_TRUE(qt::WellFormed(run.document)) << n;
        inspect::Document d = qt::parse(run.document);
        std::vector<size_t> got;
        for (const inspect::Record* r : body_pages(d)) got.push_back(r->text.size());
        EXPECT_EQ(got, want.record_text) << n << " bytes";
        EXPECT_TRUE(SameText(input.substr(0, want.taken), body_text(d))) << n << " bytes";
        EXPECT_EQ(run.reports, qt::every_report()) << n;
    }
}

TEST(Boundaries, ThePaginationModelAgreesWithTheFirstPageOfTheLayout) {
    // The layout's own example: the first page of plain text closes at byte
    // 977 of its fourth block, with a run list of 33 bytes.
    Pagination p = paginate_plain_text(10000);
    ASSERT_GE(p.record_text.size(), 2u);
    EXPECT_EQ(p.record_text[0], 3 * kBlockText + 977);
}

// A host that cancels at report `cancel_at` and, at the last report, looks
// at the document: the finish reports after the files are closed and before
// a cancelled document is deleted, so what the cancelled run converted can be
// read there.
struct PeekedRun {
    int16_t status = -1;
    std::vector<int16_t> reports;
    qt::Bytes document;  // as it stood at report 100
};

PeekedRun* g_peek = nullptr;
int g_peek_cancel_at = -1;
std::string g_peek_path;

int16_t peek(int16_t percent) {
    g_peek->reports.push_back(percent);
    if (percent == 100) g_peek->document = qt::read_file(g_peek_path);
    return static_cast<int>(g_peek->reports.size()) - 1 == g_peek_cancel_at ? -1 : 0;
}

PeekedRun convert_cancelled(const qt::TempDir& dir, const std::string& input, int cancel_at,
                            const std::string& option = "") {
    PeekedRun run;
    qt::write_file(qt::input_path(dir), input);
    g_peek = &run;
    g_peek_cancel_at = cancel_at;
    g_peek_path = qt::output_path(dir);
    run.status = QLXT(qt::input_path(dir).c_str(), g_peek_path.c_str(), "", option.c_str(), peek);
    g_peek = nullptr;
    return run;
}

// The input as units the main loop takes in one turn each: a byte, or a
// whole token. A cancel stops the loop after the turn in which the progress
// step came.
struct Units {
    std::vector<std::string> parts;
    std::string joined() const {
        std::string s;
        for (const std::string& p : parts) s += p;
        return s;
    }
    void text(const std::string& t) {
        for (char c : t) parts.emplace_back(1, c);
    }
    void token(const std::string& t) { parts.push_back(t); }
    // The units up to and including the one that holds byte `index`.
    std::string through(size_t index) const {
        std::string s;
        for (const std::string& p : parts) {
            s += p;
            if (s.size() > index) break;
        }
        return s;
    }
};

// The byte (1-based) whose progress tick brings report `k` (2k per cent), for
// a file of `size` bytes read straight through.
size_t tick_of_report(size_t size, int k) {
    size_t due = size * static_cast<size_t>(k - 1) / 50;
    return due < 1 ? 1 : due;
}

Units plain_units(size_t size) {
    Units u;
    u.text(text_of(size));
    return u;
}

Units mixed_units(size_t size) {
    Units u;
    const std::string tokens[] = {tok("BUL"),
                                  tok("EUL"),
                                  tok("SNL"),
                                  tok("HNL"),
                                  tok("AFR", {"10", "0", "40"}),
                                  tok("UCS", {"41", "81", "C4"}),
                                  tok("SNP"),
                                  tok("BBT") + tok("BDU"),
                                  tok("EDU") + tok("EBT")};
    size_t i = 0;
    while (u.joined().size() < size) {
        // Runs of 1 to 600 bytes, so that some cross a 256-byte cut, a
        // block end or the refill.
        u.text(text_of(1 + (i * 131) % 600, i));
        if (i % 17 == 5) {
            u.token(tok("HF1"));
            u.text("running " + std::to_string(i));
            u.token(tok("HFX"));
        }
        u.token(tokens[i % (sizeof tokens / sizeof tokens[0])]);
        ++i;
    }
    return u;
}

TEST(Boundaries, ACancelStopsAfterTheTurnOfItsProgressStep) {
    struct Case {
        const char* name;
        Units units;
    } cases[] = {
        // A step on the last byte of the first buffer (the call that refills)
        // and on the first byte after the refill.
        {"text, step at 8192", plain_units(16384)},
        {"text, step at 8193", plain_units(16386)},
        {"text and tokens", mixed_units(20000)},
    };
    for (const Case& c : cases) {
        const std::string input = c.units.joined();
        // Report 1 comes from the look at the first byte before the loop runs
        // a turn; from report 2 on each comes inside a turn.
        for (int k = 2; k <= 49; ++k) {
            std::string where = std::string(c.name) + ", cancel at report " + std::to_string(k);
            size_t byte = tick_of_report(input.size(), k);
            qt::TempDir cancelled_dir, prefix_dir;
            PeekedRun cancelled = convert_cancelled(cancelled_dir, input, k);
            qt::ConversionRun prefix = qt::convert(prefix_dir, c.units.through(byte - 1));
            ASSERT_EQ(cancelled.status, QLXT_CANCELLED) << where;
            EXPECT_EQ(cancelled.reports, qt::every_report()) << where;
            EXPECT_TRUE(qt::SameDocument(prefix.document, cancelled.document)) << where;
            if (c.units.parts.size() == input.size()) {  // text alone: the very bytes
                EXPECT_TRUE(
                    SameText(input.substr(0, byte), body_text(qt::parse(cancelled.document))))
                    << where;
            }
        }
    }
}

TEST(Boundaries, ASilentTokenAnywhereBetweenTurnsChangesNoByte) {
    // A silent token ends a run of text wherever it stands and does nothing
    // else, so the document cannot depend on where runs end: not at a block
    // end, a 256-byte cut, a pending attribute, a page break or running text.
    const Units units = mixed_units(30000);
    qt::TempDir dir;
    const qt::ConversionRun plain = qt::convert(dir, units.joined());
    ASSERT_EQ(plain.status, QLXT_OK);
    ASSERT_TRUE(qt::WellFormed(plain.document));
    for (size_t every : {1, 2, 7, 255, 256, 257, 1021, 1022, 4043}) {
        std::string split;
        size_t since = 0;
        for (const std::string& part : units.parts) {
            split += part;
            if (++since == every) {
                split += tok("HFD", {"1"});
                since = 0;
            }
        }
        qt::ConversionRun run = qt::convert(dir, split);
        EXPECT_EQ(run.status, QLXT_OK) << "every " << every;
        EXPECT_TRUE(qt::SameDocument(plain.document, run.document)) << "every " << every;
    }
}

TEST(Boundaries, TextGivenBackAfterALookAheadComesOutOnceAndInOrder) {
    // The tab-stop token looks five bytes ahead for a following one and gives
    // them back; they are text here, and must reach the document once, in
    // order, without counting twice towards progress.
    std::string bitmap;
    for (int k = 0; k < 20; ++k) bitmap += "1\x1f";
    const std::string stops = "\x1b\x1dSTB" + bitmap + "\x1e";
    // Steps fall every 100 bytes of this 5000-byte input; the one at byte
    // 400 is among the five bytes after the token that the look-ahead takes.
    const std::string before = text_of(351);
    const size_t first_after = before.size() + stops.size() + 1;
    ASSERT_TRUE(first_after <= 400 && 400 < first_after + 5) << first_after;
    const std::string after = text_of(5000 - first_after + 1, 3);
    const std::string input = before + stops + after;
    ASSERT_EQ(input.size(), 5000u);

    qt::TempDir dir;
    qt::ConversionRun plain = qt::convert(dir, input);
    EXPECT_EQ(plain.status, QLXT_OK);
    EXPECT_EQ(plain.reports, qt::every_report());
    EXPECT_TRUE(SameText(before + after, body_text(qt::parse(plain.document))));

    // A cancel at that step stops after the token's turn: none of the bytes
    // given back is converted.
    PeekedRun cancelled = convert_cancelled(dir, input, 5);
    EXPECT_EQ(cancelled.status, QLXT_CANCELLED);
    EXPECT_TRUE(SameText(before, body_text(qt::parse(cancelled.document))));
}

TEST(Boundaries, ThePageLimitReachedInsideATokenEndsTheConversionAfterIt) {
    std::string pages;
    for (int i = 0; i < kPageLimit; ++i) pages += "p" + tok("SNP");
    std::string codes;
    for (int i = 0; i < 5000; ++i) codes += "41\x1f";
    struct Case {
        const char* name;
        std::string token;
        std::string last_page;  // plain text of page 123
    } cases[] = {
        // The row's character closes page 122; the long body after it, with a
        // nested token, is still read to the token's end.
        {"row character", "\x1b\x1dHNL" + text_of(3000) + tok("BUL") + text_of(3000) + "\x1e",
         "\n"},
        // The first code closes page 122; the others fill page 123 up to its
        // fourth block and no page beyond it is opened.
        {"character codes", "\x1b\x1dUCS" + codes + "\x1e", ""},
    };
    for (const Case& c : cases) {
        qt::TempDir dir;
        qt::ConversionRun run = qt::convert(dir, pages + c.token + "after");
        EXPECT_EQ(run.status, QLXT_PAGE_INDEX_FULL) << c.name;
        EXPECT_EQ(run.reports, qt::every_report()) << c.name;
        ASSERT_TRUE(qt::WellFormed(run.document)) << c.name;
        inspect::Document d = qt::parse(run.document);
        std::vector<const inspect::Record*> body = body_pages(d);
        ASSERT_EQ(body.size(), size_t{kPageLimit + 1}) << c.name;
        EXPECT_EQ(inspect::record_plain_text(*body[kPageLimit - 1]), "p") << c.name;
        std::string last = inspect::record_plain_text(*body[kPageLimit]);
        if (!c.last_page.empty()) {
            EXPECT_EQ(last, c.last_page) << c.name;
        }
        EXPECT_EQ(last.find("after"), std::string::npos) << c.name;
    }
}

// Tokens the stretch loop may take whole, in every form it must tell apart
// from the ones it must leave to the general path: tabs with a parameter of
// no digit, one, two or several, parameters where none belong, nested
// tokens, names that only share a row's code, and all of them inside a
// running text, after attribute changes and at the end of a line.
std::string simple_token_forms(size_t size) {
    // clang-format off
    const std::string forms[] = {
        tok("SNL"), tok("HNL"), tok("CTX"), tok("ECT"), tok("TAB"), tok("DTB"), tok("BUL"),
        tok("EUL"), tok("BDU"), tok("EDU"), tok("SPS"), tok("EPS"), tok("SBS"), tok("EBS"),
        tok("BBT"), tok("EBT"), tok("EAT"), tok("CDS"), tok("BCM"), tok("HCB"), tok("SCB"),
        tok("ECG"), tok("ETM"), tok("HSP"), tok("NBR"), tok("OLM"), tok("PHS"), tok("SFL"),
        tok("HHC"), tok("HHL"), tok("SHC"), tok("SHL"), tok("SPO"), tok("STP"),
        "\x1b\x1d" "AFR\x1e", "\x1b\x1d" "AFR\x1f\x1e", tok("AFR", {"0"}), tok("AFR", {"7"}),
        tok("AFR", {"x"}), tok("AFR", {"12"}), tok("AFR", {"1", "2"}),
        tok("AFR", {"10", "0", "30"}), tok("HNL", {"5"}), "\x1b\x1d" "BUL" + tok("EUL") + "\x1e",
        "\x1b\x1d" "hNL\x1e", "\x1b\x1d" "H\x0eL\x1e", "\x1b\x1d" "EU\x0c\x1e", tok("SNP"),
        tok("HF1"), tok("HFX"), tok("HF2"), tok("HFX"), " ", "  ",
        // The column a line end leaves shows in the spaces of a tab to a column.
        tok("HNL") + "ab" + tok("AFR", {"10", "0", "30"}), tok("STM", {"1", "4"}),
        tok("SHL") + tok("AFR", {"10", "0", "20"}), tok("BUL") + "x" + tok("HNL") + tok("AFR", {"10", "0", "9"})};
    // clang-format on
    const size_t n = sizeof forms / sizeof forms[0];
    std::string s;
    for (size_t i = 0; s.size() < size; ++i) {
        s += text_of(i % 13, i);
        s += forms[(i * 7) % n];
        if (i % 5 == 0) s += forms[(i * 3 + 1) % n];
    }
    return s;
}

TEST(Boundaries, SimpleTokensAtEveryAlignmentGiveWhatBytesTakenAloneGive) {
    // Shifting the input a byte at a time puts each token across the refill
    // at 8192 and each progress step in turn.
    const std::string tokens = simple_token_forms(40000);
    qt::TempDir dir;
    for (size_t shift = 0; shift < 16; ++shift) {
        const std::string input = text_of(shift) + tokens;
        PeekedRun run[2];
        for (int alone = 0; alone < 2; ++alone) {
            qlxt_take_bytes_alone(alone == 1);
            run[alone] = convert_cancelled(dir, input, -1);
            qlxt_take_bytes_alone(false);
        }
        EXPECT_EQ(run[0].status, run[1].status) << "shift " << shift;
        EXPECT_EQ(run[0].reports, run[1].reports) << "shift " << shift;
        EXPECT_TRUE(qt::SameDocument(run[1].document, run[0].document)) << "shift " << shift;
    }
}

// The same conversions with every byte taken alone: the stretches may change
// nothing a host can see, with or without a cancel, an exception list or a
// platform fault.
TEST(Boundaries, StretchesGiveWhatBytesTakenAloneGive) {
    std::string long_bodies;
    for (int i = 0; i < 12; ++i) {
        long_bodies += "text " + tok("ZZZ", {text_of(3000, i)}) + tok("HFD", {text_of(5000)}) +
                       "\x1b\x1dQQQ" + text_of(700) + tok("BUL") + text_of(900) + "\x1e";
    }
    // A soft line end adds a space unless the last character was one, so
    // each run must leave its own last character behind.
    std::string line_ends;
    for (int i = 0; i < 300; ++i) {
        line_ends += text_of(20 + i % 50, i) + (i % 2 == 0 ? " " : "") + tok("SNL");
    }
    // The room a stretch leaves is carried to the token after it: each token
    // that puts a character lands at every offset of a 256-byte run and of a
    // block, so that its character is sometimes the one that meets the cut,
    // the block end or the page threshold.
    std::string token_chars;
    const std::string char_tokens[] = {tok("HNL"), tok("SNL"), tok("AFR", {"3"}), tok("BUL") + "b",
                                       tok("EUL") + tok("SNL")};
    for (size_t i = 0; token_chars.size() < 160000; ++i) {
        token_chars += text_of(1 + i % 300, i) + char_tokens[i % 5];
    }
    std::string page_limit;
    for (int i = 0; i < kPageLimit; ++i) page_limit += "p" + tok("SNP");
    page_limit += "\x1b\x1dHNL" + text_of(5000) + "\x1e" + text_of(100);
    const struct {
        const char* name;
        std::string input;
    } inputs[] = {
        {"representative", qt::representative_input()},
        {"text and tokens", mixed_units(30000).joined()},
        {"text to the page limit", text_of(600000)},
        {"long token bodies", long_bodies},
        {"soft line ends after runs", line_ends},
        {"token characters at every offset", token_chars},
        {"simple tokens in every form", simple_token_forms(60000)},
        {"simple tokens to the page limit", page_limit + simple_token_forms(20000)},
        {"page limit inside a token", page_limit},
        {"stray bytes", "\x01" + text_of(9000) + "\x80" + text_of(9000) + "\x1bX" + text_of(100)},
    };
    qt::TempDir dir;
    const std::string list = "/PE=" + dir.file("EXCEPT.LST");
    FaultPlan read_fault, write_fault;
    read_fault.fail_read_at = 2;  // the first refill
    write_fault.fail_write_at = 6;
    write_fault.write_fault = WriteFault::kNothing;
    const struct {
        int cancel_at;
        FaultPlan faults;
        const char* what;
    } calls_made[] = {
        {-1, {}, "no cancel"},    {3, {}, "cancel at 3"},         {26, {}, "cancel at 26"},
        {49, {}, "cancel at 49"}, {-1, read_fault, "read fault"}, {-1, write_fault, "write fault"},
    };
    for (const auto& in : inputs) {
        for (const auto& c : calls_made) {
            std::string where = std::string(in.name) + ", " + c.what;
            PeekedRun run[2];
            std::string lists[2];
            FaultPlan calls[2];
            for (int alone = 0; alone < 2; ++alone) {
                std::remove(dir.file("EXCEPT.LST").c_str());
                qlxt_take_bytes_alone(alone == 1);
                fault_plan() = c.faults;
                run[alone] = convert_cancelled(dir, in.input, c.cancel_at, list);
                calls[alone] = fault_plan();
                fault_plan_reset();
                qlxt_take_bytes_alone(false);
                qt::Bytes l = qt::read_file(dir.file("EXCEPT.LST"));
                lists[alone].assign(l.begin(), l.end());
            }
            EXPECT_EQ(run[0].status, run[1].status) << where;
            EXPECT_EQ(run[0].reports, run[1].reports) << where;
            EXPECT_TRUE(qt::SameDocument(run[1].document, run[0].document)) << where;
            EXPECT_EQ(lists[0], lists[1]) << where;
            EXPECT_EQ(calls[0].reads, calls[1].reads) << where;
            EXPECT_EQ(calls[0].writes, calls[1].writes) << where;
            EXPECT_EQ(calls[0].allocs, calls[1].allocs) << where;
        }
    }
}

}  // namespace
