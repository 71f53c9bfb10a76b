// convert --split and batch --split, end to end: an input longer than one
// document becomes checked pieces that together hold all of its text, each
// with the layout and running texts in force where it begins, published as
// a whole or not at all.
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <ostream>
#include <span>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "format/stream_scan.h"
#include "inspect/inspect.h"
#include "qlxconv_runner.h"
#include "split/split.h"

namespace qlxt_cli {
namespace {

using qt::tok;

const std::string kRunningHead = tok("HF1") + "Quarterly report" + tok("HFX");
const std::string kRunningFoot = tok("HF2") + "Confidential" + tok("HFX");
const std::string kLayout =
    tok("RSM", {"0", "0", "10", "69"}) + tok("RSP", {"0", "3"}) + tok("NTB", {"0", "81"});
// Page 200 lies in the second piece, so the third one shows it in force.
constexpr int kWiderFromPage = 200;
const std::string kWiderMargins = tok("RSM", {"0", "0", "5", "84"});

std::string page_line(int page, int line) {
    return "Page " + std::to_string(page) + ", line " + std::to_string(line) + " of the report.";
}

// pages pages of three lines each, ended by page breaks; extra[n] goes
// right before page n.
std::string long_input(int pages, const std::string& head,
                       const std::map<int, std::string>& extra = {}) {
    std::string s = head;
    for (int p = 1; p <= pages; ++p) {
        auto it = extra.find(p);
        if (it != extra.end()) s += it->second;
        for (int l = 1; l <= 3; ++l) s += page_line(p, l) + tok("HNL");
        s += tok("SNP");
    }
    return s;
}

// The body text the input holds, as the inspect reader renders it.
std::string long_text(int pages) {
    std::string s;
    for (int p = 1; p <= pages; ++p) {
        for (int l = 1; l <= 3; ++l) s += page_line(p, l) + "\n";
    }
    return s;
}

inspect::Document parse(const std::string& path) {
    return inspect::parse_document(qt::read_file(path));
}

std::string body_text(const inspect::Document& doc) {
    std::string s;
    for (const inspect::Record& r : doc.records) {
        if (r.kind == inspect::RecordKind::kBodyPage) s += inspect::record_plain_text(r);
    }
    return s;
}

std::string running_text(const inspect::Document& doc, inspect::RecordKind kind) {
    for (const inspect::Record& r : doc.records) {
        if (r.kind == kind) return inspect::record_plain_text(r);
    }
    return "(none)";
}

using Layout = std::tuple<size_t, uint8_t, std::vector<size_t>>;  // width, pitch, tab stops

Layout layout_of(const inspect::FormatLine& f) {
    return {f.width, f.pitch, f.tab_stops};
}

const inspect::FormatLine& first_format_line(const inspect::Document& doc) {
    return doc.records.front().format_lines.front();
}

const inspect::FormatLine& last_format_line(const inspect::Document& doc) {
    for (auto r = doc.records.rbegin(); r != doc.records.rend(); ++r) {
        if (r->kind == inspect::RecordKind::kBodyPage && !r->format_lines.empty())
            return r->format_lines.back();
    }
    return doc.records.front().format_lines.front();
}

int body_pages(const inspect::Document& doc) {
    int n = 0;
    for (const inspect::Record& r : doc.records) n += r.kind == inspect::RecordKind::kBodyPage;
    return n;
}

TEST(Split, ThreeHundredPagesGiveThreeCheckedPiecesHoldingAllTheText) {
    Sandbox box;
    std::string input =
        long_input(300, kRunningHead + kRunningFoot + kLayout, {{kWiderFromPage, kWiderMargins}});
    qt::write_file(box.file("report.int"), input);
    Result r = box.run({"convert", "--split", "report.int", "report.wpc"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(contains(r.err,
                         "converted into 3 documents: report-1.wpc, report-2.wpc, "
                         "report-3.wpc"));
    EXPECT_FALSE(qt::exists(box.file("report.wpc")));
    EXPECT_FALSE(qt::exists(box.file("report-4.wpc")));

    Result check = box.run({"check", "report-1.wpc", "report-2.wpc", "report-3.wpc"});
    EXPECT_EQ(check.status, 0);
    EXPECT_EQ(check.out, "report-1.wpc: ok\nreport-2.wpc: ok\nreport-3.wpc: ok\n");

    std::vector<inspect::Document> pieces;
    for (int k = 1; k <= 3; ++k)
        pieces.push_back(parse(box.file("report-" + std::to_string(k) + ".wpc")));
    std::string joined;
    for (const inspect::Document& d : pieces) joined += body_text(d);
    EXPECT_EQ(joined, long_text(300));

    for (size_t k = 0; k < pieces.size(); ++k) {
        SCOPED_TRACE("piece " + std::to_string(k + 1));
        EXPECT_LE(body_pages(pieces[k]), 122);
        std::string text = body_text(pieces[k]);
        EXPECT_EQ(text.rfind("Page ", 0), 0u) << "a piece begins at the start of a line";
        EXPECT_EQ(text.back(), '\n') << "and ends with one";
        EXPECT_EQ(running_text(pieces[k], inspect::RecordKind::kRunningText1), "Quarterly report");
        EXPECT_EQ(running_text(pieces[k], inspect::RecordKind::kRunningText2), "Confidential");
        if (k > 0) {
            EXPECT_EQ(layout_of(first_format_line(pieces[k])),
                      layout_of(last_format_line(pieces[k - 1])))
                << "a piece starts with the layout its predecessor ended with";
        }
    }
    EXPECT_EQ(first_format_line(pieces[0]).width, 60u);
    EXPECT_EQ(first_format_line(pieces[0]).pitch, 'W');
    EXPECT_FALSE(first_format_line(pieces[0]).tab_stops.empty());
    EXPECT_EQ(first_format_line(pieces[2]).width, 80u) << "the margins set on page 200";

    EXPECT_EQ(qt::read_file(box.file("report.int")), bytes_of(input)) << "the input stays";
    EXPECT_TRUE(box.leftovers().empty());
}

// A tab-stop chain as the filter reads it: a short bitmap token, then a long
// one chained after it with no ESC of its own and a byte 255 among its
// parameters, neither of which is text or the end of the document.
std::string chain_without_esc(int n) {
    std::string chain = "\x1b\x1dSTB";
    for (int i = 0; i < 20; ++i) chain += "0\x1f";
    for (int i = 0; i < 20; ++i) chain += "11\x1f";
    const char* first_stops[] = {"81", "42", "24"};
    return chain + "\x1e\x1f\x1dNTB" + first_stops[n % 3] + "\x1f" + "4\xff" + "0\x1f\x1e";
}

// The text the filter reads from the whole stream, without its line ends.
std::string stream_text(const std::string& stream) {
    std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(stream.data()), stream.size());
    std::string text;
    for (const StreamItem& item : scan_stream(bytes)) {
        if (item.kind == ItemKind::kText) text += stream.substr(item.begin, item.end - item.begin);
    }
    return text;
}

std::string without_line_ends(std::string s) {
    std::erase(s, '\n');
    return s;
}

TEST(Split, TabStopChainsWithLinksWithoutEscAreLayoutInEveryPiece) {
    Sandbox box;
    std::map<int, std::string> chains;
    for (int p = 1; p <= 300; p += 20) chains[p] = chain_without_esc(p / 20);
    std::string input = long_input(300, "", chains);
    qt::write_file(box.file("report.int"), input);
    Result r = box.run({"convert", "--split", "report.int", "report.wpc"});
    ASSERT_EQ(r.status, 0) << r.err;

    std::vector<inspect::Document> pieces;
    for (int k = 1; qt::exists(box.file("report-" + std::to_string(k) + ".wpc")); ++k) {
        std::string name = "report-" + std::to_string(k) + ".wpc";
        EXPECT_EQ(box.run({"check", name}).out, name + ": ok\n");
        pieces.push_back(parse(box.file(name)));
    }
    ASSERT_GE(pieces.size(), 3u);
    std::string joined;
    for (size_t k = 0; k < pieces.size(); ++k) {
        SCOPED_TRACE("piece " + std::to_string(k + 1));
        std::string text = body_text(pieces[k]);
        EXPECT_EQ(text.find("NTB"), std::string::npos) << "no parameter byte is text";
        EXPECT_FALSE(first_format_line(pieces[k]).tab_stops.empty());
        if (k > 0) {
            EXPECT_EQ(layout_of(first_format_line(pieces[k])),
                      layout_of(last_format_line(pieces[k - 1])));
        }
        joined += text;
    }
    EXPECT_EQ(joined, long_text(300));
    EXPECT_EQ(without_line_ends(joined), stream_text(input)) << "the text of the whole stream";
}

// A running text belongs to the whole document: the pieces before the
// place that defines it carry it as well.
TEST(Split, EveryPieceHasTheRunningTextsWhereverTheyAreDefined) {
    Sandbox box;
    qt::write_file(box.file("report.int"),
                   long_input(300, kLayout, {{200, kRunningFoot}, {290, kRunningHead}}));
    Result r = box.run({"convert", "--split", "report.int", "report.wpc"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string joined;
    for (const char* name : {"report-1.wpc", "report-2.wpc", "report-3.wpc"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(box.run({"check", name}).status, 0);
        inspect::Document d = parse(box.file(name));
        EXPECT_EQ(running_text(d, inspect::RecordKind::kRunningText2), "Confidential");
        EXPECT_EQ(running_text(d, inspect::RecordKind::kRunningText1), "Quarterly report");
        joined += body_text(d);
    }
    EXPECT_EQ(joined, long_text(300));
}

TEST(Split, OneLongParagraphIsCutBetweenWords) {
    Sandbox box;
    std::string words;
    while (words.size() < 700000) words += "lorem ipsum dolor sit amet ";
    qt::write_file(box.file("long.int"), words);
    Result r = box.run({"convert", "--split", "long.int", "long.wpc"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string joined;
    for (const char* name : {"long-1.wpc", "long-2.wpc"}) {
        EXPECT_EQ(box.run({"check", name}).status, 0) << name;
        joined += body_text(parse(box.file(name)));
    }
    EXPECT_FALSE(qt::exists(box.file("long-3.wpc")));
    EXPECT_EQ(joined, words);
}

// A composed source is not cut at the page limit when it is split: the
// pieces take all of it.
TEST(Split, ATextSourceOfThreeHundredPagesLosesNothing) {
    Sandbox box;
    std::string text;
    for (int p = 1; p <= 300; ++p) {
        for (int l = 1; l <= 3; ++l) text += page_line(p, l) + "\n";
        if (p < 300) text += "\f";
    }
    qt::write_file(box.file("report.txt"), text);
    Result whole = box.run({"convert", "report.txt", "whole.wpc"});
    EXPECT_EQ(whole.status, 11) << "without --split the text after the limit is left out";
    Result r = box.run({"convert", "--split", "report.txt", "report.wpc"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string joined;
    for (const char* name : {"report-1.wpc", "report-2.wpc", "report-3.wpc"}) {
        EXPECT_EQ(box.run({"check", name}).status, 0) << name;
        joined += body_text(parse(box.file(name)));
    }
    EXPECT_FALSE(qt::exists(box.file("report-4.wpc")));
    EXPECT_EQ(joined, long_text(300));
}

// Where the stream's writer ended its pages the pieces are cut, and the
// filter only checks each: one conversion a piece, none searched for, and
// every piece as full as a document may be but the last.
TEST(Split, AComposedSourceTakesOneConversionAPiece) {
    const std::string paragraph =
        "A paragraph of *ordinary* words, one after another, as prose has them, long enough "
        "to wrap onto a second line of the page.\n\n";
    std::string source;
    while (source.size() < (1200u << 10)) source += paragraph;
    for (const char* name : {"prose.md", "prose.txt"}) {
        SCOPED_TRACE(name);
        Sandbox box;
        qt::write_file(box.file(name), source);
        Result r = box.run({"convert", "--split", "-v", name, "prose.wpc"});
        ASSERT_EQ(r.status, 0) << r.err;
        int pieces = 0;
        while (qt::exists(box.file("prose-" + std::to_string(pieces + 1) + ".wpc"))) ++pieces;
        ASSERT_GT(pieces, 2);
        for (int k = 1; k <= pieces; ++k) {
            std::string piece = "prose-" + std::to_string(k) + ".wpc";
            EXPECT_EQ(box.run({"check", piece}).status, 0) << piece;
            if (k < pieces) {
                EXPECT_EQ(body_pages(parse(box.file(piece))), 122) << piece;
            }
        }
        EXPECT_TRUE(contains(
            r.err, "in " + std::to_string(pieces) + " trial conversions, 0 pieces searched for"))
            << r.err;
    }
}

// Page ends handed with the stream are where pieces end, each converted
// once; where the pieces they give do not fit (here every other one is left
// out, so that 122 of them span twice the pages), each is searched for and
// the pieces are as good.
TEST(Split, PageEndsCutThePiecesAndAPieceThatDoesNotFitIsSearchedFor) {
    Sandbox box;
    const std::string stream = long_input(300, kRunningHead + kLayout);
    qt::write_file(box.file("report.int"), stream);
    std::vector<size_t> every;
    const std::string page_break = tok("SNP");
    for (size_t at = stream.find(page_break); at != std::string::npos;
         at = stream.find(page_break, at + 1))
        every.push_back(at + page_break.size());
    std::vector<size_t> every_other;
    for (size_t k = 1; k < every.size(); k += 2) every_other.push_back(every[k]);
    qlxconv::FilterLibrary filter;
    std::string error;
    ASSERT_TRUE(filter.load(QLX26T_LIBRARY_PATH, error)) << error;
    struct Case {
        const char* name;
        std::vector<size_t> page_ends;
        bool searched;
    };
    const Case cases[] = {{"every page end", every, false},
                          {"every other page end", every_other, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string dir = box.file(std::string("run-") + (c.searched ? "s" : "p"));
        ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
        std::string here = std::filesystem::current_path();
        std::filesystem::current_path(dir);
        qlxconv::SplitJob job{box.file("report.int"), {}, "doc.wpc", "doc.lst"};
        job.page_ends = c.page_ends;
        qlxconv::SplitOutcome out = qlxconv::run_split(filter, job);
        std::filesystem::current_path(here);
        ASSERT_EQ(out.status, 0) << out.message;
        ASSERT_EQ(out.pieces.size(), 3u);
        std::string joined;
        for (const qlxconv::Piece& p : out.pieces) {
            std::string piece = dir + "/" + p.document;
            EXPECT_EQ(box.run({"check", piece}).status, 0) << piece;
            joined += body_text(parse(piece));
        }
        EXPECT_EQ(joined, long_text(300));
        if (c.searched) {
            EXPECT_GT(out.searched, 0);
            EXPECT_GT(out.trials, 3);
        } else {
            EXPECT_EQ(out.searched, 0);
            EXPECT_EQ(out.trials, 3);
            EXPECT_EQ(body_pages(parse(dir + "/" + out.pieces[0].document)), 122);
        }
    }
}

// An intermediate file whose pages the filter fills itself, in the ways its
// page rule tells apart: words with soft and hard line ends, attributes
// that cut the runs short, tabs to a column, running texts before them, and
// in the first piece a page break and a change of margins, which the
// pieces after it start with in their preamble and nothing of their own
// puts right again.
std::string filled_intermediate(size_t bytes) {
    std::string s = kRunningHead + kRunningFoot + kLayout;
    const char* words[] = {"ordinary", "words", "of", "a", "report", "as", "prose", "has", "them"};
    for (size_t n = 0; s.size() < bytes; ++n) {
        s += words[n % 9];
        if (n % 41 == 0) s += tok(n % 82 == 0 ? "BUL" : "EUL");
        s += n % 11 == 10 ? tok("SNL") : " ";
        if (n % 53 == 52) s += tok("HNL") + tok("AFR", {"10", "0", "30"});
        if (n == 40000) s += tok("SNP");
        if (n == 30000) s += tok("RSM", {"0", "0", "1", "100"});
    }
    return s;
}

struct SplitRun {
    qlxconv::SplitOutcome out;
    std::vector<qt::Bytes> pieces;
};

// run_split of input in a directory of its own in the sandbox.
SplitRun split_directly(Sandbox& box, const std::string& name, const std::string& input,
                        const qlxconv::SplitJob& settings) {
    qlxconv::FilterLibrary filter;
    std::string error;
    EXPECT_TRUE(filter.load(QLX26T_LIBRARY_PATH, error)) << error;
    std::string dir = box.file(name);
    EXPECT_EQ(mkdir(dir.c_str(), 0700), 0);
    qlxconv::SplitJob job = settings;
    job.intermediate = input;
    job.document_name = "doc.wpc";
    job.list_name = "doc.lst";
    std::string here = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    SplitRun run{qlxconv::run_split(filter, job), {}};
    std::filesystem::current_path(here);
    for (const qlxconv::Piece& p : run.out.pieces)
        run.pieces.push_back(qt::read_file(dir + "/" + p.document));
    return run;
}

// Splits input with the page rule through qlxconv and with the search alone,
// and holds the pieces against each other.
void cut_by_the_page_rule_as_by_the_search(const std::string& input) {
    Sandbox box;
    qt::write_file(box.file("report.int"), input);
    Result r = box.run({"convert", "--split", "-v", "report.int", "report.wpc"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<qt::Bytes> published;
    while (qt::exists(box.file("report-" + std::to_string(published.size() + 1) + ".wpc")))
        published.push_back(
            qt::read_file(box.file("report-" + std::to_string(published.size() + 1) + ".wpc")));
    ASSERT_GE(published.size(), 3u);
    EXPECT_TRUE(contains(r.err, "in " + std::to_string(published.size()) +
                                    " trial conversions, 0 pieces searched for"))
        << r.err;

    qlxconv::SplitJob search;
    search.cut_by = qlxconv::SplitJob::CutBy::kSearch;
    SplitRun searched = split_directly(box, "search", box.file("report.int"), search);
    ASSERT_EQ(searched.out.status, 0) << searched.out.message;
    EXPECT_GT(searched.out.trials, 4 * static_cast<int>(published.size()));
    ASSERT_EQ(searched.pieces.size(), published.size());
    for (size_t k = 0; k < published.size(); ++k) {
        EXPECT_TRUE(published[k] == searched.pieces[k]) << "piece " << k + 1;
        if (k + 1 < published.size()) {
            EXPECT_EQ(body_pages(inspect::parse_document(published[k])), 122) << "piece " << k + 1;
        }
    }
}

// The format's page rule says where each piece of an intermediate input
// ends: one conversion a piece checks it, none is searched for, and the
// pieces are the very ones the search finds. Short words and no line end
// put a place to cut right before or after the byte that would open the
// 123rd page.
TEST(Split, AnIntermediateInputIsCutByThePageRuleAsTheSearchCutsIt) {
    std::string letters;
    while (letters.size() < (1200u << 10)) letters += "a bc ";
    struct Input {
        const char* what;
        std::string bytes;
    };
    for (const Input& input :
         {Input{"prose", filled_intermediate(1700u << 10)}, Input{"short words", letters}}) {
        SCOPED_TRACE(input.what);
        cut_by_the_page_rule_as_by_the_search(input.bytes);
    }
}

// A cut the page rule gets wrong (here one cut point past the last that
// fits) gives a piece the filter cannot finish; that piece is searched for,
// and every piece still comes out as the search alone makes it.
TEST(Split, APieceThePageRuleGetsWrongIsSearchedFor) {
    Sandbox box;
    const std::string input = filled_intermediate(1100u << 10);
    qt::write_file(box.file("report.int"), input);
    qlxconv::SplitJob search;
    search.cut_by = qlxconv::SplitJob::CutBy::kSearch;
    qlxconv::SplitJob wrong;
    wrong.cut_overshoot = 1;
    SplitRun searched = split_directly(box, "search", box.file("report.int"), search);
    SplitRun predicted = split_directly(box, "wrong", box.file("report.int"), wrong);
    ASSERT_EQ(predicted.out.status, 0) << predicted.out.message;
    ASSERT_GE(predicted.pieces.size(), 3u);
    int full = static_cast<int>(predicted.pieces.size()) - 1;
    EXPECT_EQ(predicted.out.searched, full) << "every piece but the last, which ends the input";
    EXPECT_GT(predicted.out.trials, 2 * full);
    EXPECT_TRUE(predicted.pieces == searched.pieces);
    for (const qt::Bytes& piece : predicted.pieces)
        EXPECT_TRUE(inspect::check_document(piece).empty());
}

// A word longer than a document, on a line of its own: the pieces cut it
// where the writer ended its pages, lose none of it, and say so.
TEST(Split, AWordLongerThanADocumentIsCutInsideItAndKeptWhole) {
    std::string word;
    for (size_t i = 0; word.size() < (3u << 20); ++i) word += static_cast<char>('a' + i % 26);
    const std::string source = "Before.\n\n" + word + "\n\nAfter.\n";
    for (const char* name : {"long.txt", "long.md"}) {
        SCOPED_TRACE(name);
        Sandbox box;
        qt::write_file(box.file(name), source);
        Result r = box.run({"convert", "--split", name, "long.wpc"});
        ASSERT_EQ(r.status, 0) << r.err;
        std::string joined;
        int pieces = 0;
        for (std::string piece = "long-1.wpc"; qt::exists(box.file(piece));
             piece = "long-" + std::to_string(++pieces + 1) + ".wpc") {
            EXPECT_EQ(box.run({"check", piece}).status, 0) << piece;
            joined += body_text(parse(box.file(piece)));
        }
        // Pieces end where the writer ended its pages: the first holds the
        // line before the word and the word's start, and every later one
        // begins inside it.
        EXPECT_GT(pieces, 3);
        EXPECT_EQ(joined.size(), source.size());
        size_t differs =
            std::mismatch(joined.begin(), joined.end(), source.begin(), source.end()).first -
            joined.begin();
        EXPECT_EQ(differs, joined.size())
            << "from byte " << differs << ": " << joined.substr(differs, 20) << " for "
            << source.substr(differs, 20);
        EXPECT_TRUE(contains(r.err, std::to_string(pieces - 1) +
                                        " documents begin inside it, the first long-2.wpc"));
    }
}

// An intermediate file of text alone, with no token and no space: the
// filter ends its pages itself, and the pieces are cut inside the word.
TEST(Split, AnIntermediateTextWithoutASpaceIsCutInsideIt) {
    std::string word;
    for (size_t i = 0; word.size() < (1u << 20); ++i) word += static_cast<char>('a' + i % 26);
    Sandbox box;
    qt::write_file(box.file("long.int"), word);
    Result r = box.run({"convert", "--split", "long.int", "long.wpc"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string joined;
    int pieces = 0;
    for (std::string piece = "long-1.wpc"; qt::exists(box.file(piece));
         piece = "long-" + std::to_string(++pieces + 1) + ".wpc")
        joined += body_text(parse(box.file(piece)));
    EXPECT_GT(pieces, 1);
    EXPECT_TRUE(joined == word) << "the pieces hold " << joined.size() << " of " << word.size()
                                << " bytes, or others";
    EXPECT_TRUE(contains(
        r.err, std::to_string(pieces - 1) + " documents begin inside it, the first long-2.wpc"));
}

// Sources are read in bounded pieces and the stream is written and split
// where it lies: an input larger than the bound leaves the peak resident
// size far below its own size, with --split or without.
TEST(Split, MemoryStaysBoundedWhateverTheInputsSize) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's shadow memory and quarantine grow every process";
#endif
    constexpr long kInputBytes = 32l << 20;
    constexpr long kBoundKib = 24l << 10;
    Sandbox box;
    // Written a stretch at a time: a child starts with its parent's
    // resident size.
    std::string stretch;
    for (int i = 0; i < 26 * 2520; ++i) stretch += static_cast<char>('a' + i % 26);
    const std::string prose =
        "A paragraph of *ordinary* words, one after another, as prose has them.\n\n";
    FILE* line = fopen(box.file("line.txt").c_str(), "w");
    FILE* md = fopen(box.file("prose.md").c_str(), "w");
    ASSERT_TRUE(line != nullptr && md != nullptr);
    for (long n = 0; n < kInputBytes; n += static_cast<long>(stretch.size())) {
        fwrite(stretch.data(), 1, stretch.size(), line);
        for (size_t k = 0; k < stretch.size(); k += prose.size())
            fwrite(prose.data(), 1, prose.size(), md);
    }
    fputc('\n', line);
    fclose(line);
    fclose(md);
    struct Run {
        std::vector<std::string> args;
        int status;
    };
    const Run runs[] = {
        {{"convert", "line.txt", "line.wpc"}, 11},  // the page limit cuts it
        {{"convert", "prose.md", "prose.wpc"}, 11},
        {{"convert", "--split", "-q", "line.txt", "split.wpc"}, 0},
    };
    for (const Run& run : runs) {
        SCOPED_TRACE(run.args[run.args.size() - 2]);
        Result r = box.run(run.args);
        EXPECT_EQ(r.status, run.status) << r.err;
        EXPECT_LT(r.peak_kib, kBoundKib);
    }
}

// Files in the folder before the run, each holding its own name.
void leave_earlier_run(const Sandbox& box, const std::vector<std::string>& names) {
    for (const std::string& n : names) qt::write_file(box.file(n), "earlier " + n);
}

::testing::AssertionResult untouched(const Sandbox& box, const std::string& name) {
    if (!qt::exists(box.file(name))) return ::testing::AssertionFailure() << name << " is gone";
    qt::Bytes now = qt::read_file(box.file(name));
    if (now != bytes_of("earlier " + name))
        return ::testing::AssertionFailure() << name << " was changed";
    return ::testing::AssertionSuccess();
}

TEST(Split, AnInputThatFitsIsWrittenToOutputItself) {
    for (const std::string& input : {example("header-footer.int"), std::string("empty.int")}) {
        SCOPED_TRACE(input);
        Sandbox box;
        qt::write_file(box.file("empty.int"), "");
        leave_earlier_run(box, {"out-1.wpc"});
        Result r = box.run({"convert", "--split", input, "out.wpc"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "") << "nothing to say of a file no manifest lists";
        ASSERT_EQ(box.run({"convert", input, "plain.wpc"}).status, 0);
        EXPECT_EQ(qt::read_file(box.file("out.wpc")), qt::read_file(box.file("plain.wpc")));
        EXPECT_TRUE(untouched(box, "out-1.wpc")) << "not a piece, and not taken for one";
    }
}

TEST(Split, WithoutItTheLimitMessageNamesTheOption) {
    Sandbox box;
    qt::write_file(box.file("report.int"), long_input(300, ""));
    Result r = box.run({"convert", "report.int", "report.wpc"});
    EXPECT_EQ(r.status, 11);
    EXPECT_TRUE(contains(r.err, "convert again with --split"));
    Result to_stdout = box.run({"convert", "--split", "report.int", "-"});
    EXPECT_EQ(to_stdout.status, 64);
    EXPECT_TRUE(contains(to_stdout.err, "--split"));
}

TEST(Split, StrayBytesAreReportedAndEveryPieceIsKept) {
    Sandbox box;
    qt::write_file(box.file("report.int"), long_input(300, "", {{250, "\r"}}));
    Result r = box.run({"convert", "--split", "report.int", "report.wpc"});
    EXPECT_EQ(r.status, 12) << r.err;
    EXPECT_TRUE(contains(r.err, "stray bytes in report.int were dropped"));
    std::string joined;
    for (const char* name : {"report-1.wpc", "report-2.wpc", "report-3.wpc"})
        joined += body_text(parse(box.file(name)));
    EXPECT_EQ(joined, long_text(300));
}

TEST(Split, ConsumeTakesTheInputOnlyOnceAllOfItIsConverted) {
    Sandbox box;
    qt::write_file(box.file("report.int"), long_input(300, ""));
    Result r = box.run({"convert", "--split", "--consume", "report.int", "report.wpc"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(qt::exists(box.file("report.int")));
    EXPECT_TRUE(qt::exists(box.file("report-3.wpc")));

    qt::write_file(box.file("stray.int"), long_input(300, "", {{10, "\r"}}));
    r = box.run({"convert", "--split", "--consume", "stray.int", "stray.wpc"});
    EXPECT_EQ(r.status, 12) << r.err;
    EXPECT_TRUE(qt::exists(box.file("stray.int"))) << "not all of it reached the documents";
}

// The section header the filter writes for one document.
std::string section_header(const std::string& output) {
    return std::string("QUILLERSTRAND Exception List \0\r\nFor file ==> \0", 46) + output +
           "\r\n\r\n";
}

TEST(Split, TheExceptionListHasASectionPerPieceNamingIt) {
    Sandbox box;
    qt::write_file(box.file("report.int"),
                   long_input(300, "", {{1, tok("ZZA")}, {260, tok("ZZB")}}));
    Result r = box.run({"convert", "--split", "--exceptions=ex.lst", "report.int", "report.wpc"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(qt::read_file(box.file("ex.lst")),
              bytes_of(section_header("report-1.wpc") + "<ZZA>\r\n" +
                       section_header("report-3.wpc") + "<ZZB>\r\n"));
}

TEST(Split, LongOutputPathsWork) {
    Sandbox box;
    std::string dir = std::string(120, 'd');
    ASSERT_EQ(mkdir(box.file(dir).c_str(), 0755), 0);
    qt::write_file(box.file("report.int"), long_input(300, ""));
    Result r = box.run({"convert", "--split", "-v", "report.int", dir + "/report.wpc"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(contains(r.err, "converted report.int in ")) << "the verbose summary";
    EXPECT_EQ(box.run({"check", dir + "/report-3.wpc"}).status, 0);
}

std::string piece_name(int k) {
    return "report-" + std::to_string(k) + ".wpc";
}

// A document of another conversion, left under name.
qt::Bytes leave_document(const Sandbox& box, const std::string& name) {
    EXPECT_EQ(box.run({"convert", example("letter.int"), name}).status, 0);
    return qt::read_file(box.file(name));
}

// Six hundred pages give five pieces, three hundred three.
Result split_pages(const Sandbox& box, int pages, const std::vector<std::string>& options = {}) {
    qt::write_file(box.file("report.int"), long_input(pages, ""));
    std::vector<std::string> args = {"convert", "--split"};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), {"report.int", "report.wpc"});
    return box.run(args);
}

TEST(Split, PiecesOfAnEarlierRunAreReplacedAsAWhole) {
    Sandbox box;
    leave_earlier_run(box, {"report.wpc", "report-x.wpc"});
    leave_document(box, "report-1.wpc");  // a document: replaced without asking
    Result first = split_pages(box, 600);
    ASSERT_EQ(first.status, 0) << first.err;
    ASSERT_TRUE(qt::exists(box.file("report-5.wpc")));
    chmod(box.file("report-2.wpc").c_str(), 0640);

    Result r = split_pages(box, 300);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(box.run({"check", "report-1.wpc", "report-2.wpc", "report-3.wpc"}).status, 0);
    EXPECT_FALSE(qt::exists(box.file("report-4.wpc"))) << "the manifest proves it";
    EXPECT_FALSE(qt::exists(box.file("report-5.wpc")));
    EXPECT_FALSE(contains(r.err, "was left"));
    std::string manifest = read_text(box.file("report.wpc.pieces"));
    EXPECT_TRUE(contains(manifest, " report-3.wpc\n"));
    EXPECT_FALSE(contains(manifest, "report-4.wpc"));
    EXPECT_TRUE(untouched(box, "report.wpc")) << "OUTPUT itself is not one of the pieces";
    EXPECT_TRUE(untouched(box, "report-x.wpc"));
    struct stat st;
    ASSERT_EQ(stat(box.file("report-2.wpc").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u) << "a replaced file keeps its mode";
    EXPECT_TRUE(private_dirs(box.dir()).empty());
}

// A piece the user changed after its run is the user's now, even at its old
// size; an input that fits one document then takes only the unchanged ones.
TEST(Split, APieceChangedSinceItsRunIsLeft) {
    Sandbox box;
    ASSERT_EQ(split_pages(box, 600).status, 0);
    qt::Bytes fourth = qt::read_file(box.file("report-4.wpc"));
    fourth[fourth.size() / 2] ^= 1;
    qt::write_file(box.file("report-4.wpc"), std::string(fourth.begin(), fourth.end()));
    qt::Bytes fifth = qt::read_file(box.file("report-5.wpc"));
    fifth.push_back('!');
    qt::write_file(box.file("report-5.wpc"), std::string(fifth.begin(), fifth.end()));

    Result r = split_pages(box, 300);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(qt::read_file(box.file("report-4.wpc")), fourth);
    EXPECT_EQ(qt::read_file(box.file("report-5.wpc")), fifth);
    for (const char* name : {"report-4.wpc", "report-5.wpc"})
        EXPECT_TRUE(contains(r.err, std::string(name) +
                                        " was left: it is not a piece an earlier run of "
                                        "qlxconv wrote, or it was changed since"));

    r = box.run({"convert", "--split", example("letter.int"), "report.wpc"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(box.run({"check", "report.wpc"}).status, 0);
    for (int k = 1; k <= 3; ++k) EXPECT_FALSE(qt::exists(box.file(piece_name(k)))) << k;
    EXPECT_FALSE(qt::exists(box.file("report.wpc.pieces")));
    EXPECT_EQ(qt::read_file(box.file("report-4.wpc")), fourth);
    EXPECT_EQ(qt::read_file(box.file("report-5.wpc")), fifth);
}

// A folder of the user's own notes named like the pieces.
TEST(Split, NotesNamedLikePiecesAreNeverRemovedNorReplacedUnasked) {
    Sandbox box;
    std::vector<std::string> notes;
    for (int k = 1; k <= 8; ++k) notes.push_back(piece_name(k));
    leave_earlier_run(box, notes);
    Result r = split_pages(box, 300);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_TRUE(contains(r.err,
                         "cannot replace report-1.wpc: it is neither a Wang PC document nor a "
                         "piece an earlier run of qlxconv wrote; remove it, or give --force to "
                         "replace it; every file was left as it was"));
    for (const std::string& n : notes) EXPECT_TRUE(untouched(box, n));
    EXPECT_FALSE(qt::exists(box.file("report.wpc.pieces")));
    EXPECT_TRUE(private_dirs(box.dir()).empty());

    // --force replaces the names the pieces take, and no more.
    r = split_pages(box, 300, {"--force"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(box.run({"check", "report-1.wpc", "report-2.wpc", "report-3.wpc"}).status, 0);
    for (int k = 4; k <= 8; ++k) {
        EXPECT_TRUE(untouched(box, piece_name(k)));
        EXPECT_TRUE(contains(r.err, piece_name(k) + " was left: it is not a piece"));
    }
}

struct InTheWayCase {
    const char* name;
    const char* refusal;
};

void PrintTo(const InTheWayCase& c, std::ostream* os) {
    *os << c.name;
}

const InTheWayCase in_the_way_cases[] = {
    {"report-2.wpc",
     "cannot replace report-2.wpc: it is neither a Wang PC document nor a piece an earlier run "
     "of qlxconv wrote; remove it, or give --force to replace it"},
    {"report.wpc.pieces",
     "cannot replace report.wpc.pieces: it is not a list of pieces qlxconv wrote; remove it, or "
     "give --force to replace it"},
};

class SplitInTheWayTest : public ::testing::TestWithParam<InTheWayCase> {};

TEST_P(SplitInTheWayTest, RefusesTheRunUnlessForced) {
    const InTheWayCase& c = GetParam();
    Sandbox box;
    leave_earlier_run(box, {c.name});
    Result r = split_pages(box, 300);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_TRUE(contains(r.err, c.refusal));
    EXPECT_TRUE(untouched(box, c.name));
    EXPECT_FALSE(qt::exists(box.file("report-1.wpc"))) << "nothing is published";

    r = split_pages(box, 300, {"--force"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(untouched(box, c.name)) << "--force replaces it";
    EXPECT_TRUE(contains(read_text(box.file("report.wpc.pieces")), " report-2.wpc\n"));
}

INSTANTIATE_TEST_SUITE_P(Split, SplitInTheWayTest, ::testing::ValuesIn(in_the_way_cases));

TEST(Split, APieceThatCannotBePublishedLeavesEveryEarlierFile) {
    Sandbox box;
    leave_earlier_run(box, {"report-1.wpc", "report-3.wpc", "report-4.wpc", "target.wpc"});
    ASSERT_EQ(mkdir(box.file("report-2.wpc").c_str(), 0755), 0);
    qt::write_file(box.file("report.int"), long_input(300, ""));
    Result r = box.run({"convert", "--split", "report.int", "report.wpc"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_TRUE(contains(r.err, "cannot create report-2.wpc: it is a directory"));
    for (const char* name : {"report-1.wpc", "report-3.wpc", "report-4.wpc"})
        EXPECT_TRUE(untouched(box, name));
    EXPECT_TRUE(private_dirs(box.dir()).empty());

    rmdir(box.file("report-2.wpc").c_str());
    ASSERT_EQ(symlink("target.wpc", box.file("report-2.wpc").c_str()), 0);
    r = box.run({"convert", "--split", "report.int", "report.wpc"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_TRUE(contains(r.err, "cannot replace report-2.wpc: it is a symbolic link"));
    EXPECT_TRUE(untouched(box, "target.wpc")) << "never written through a link";
    EXPECT_TRUE(untouched(box, "report-1.wpc"));
}

TEST(Split, AnInterruptLeavesEveryEarlierFile) {
    Sandbox box;
    leave_earlier_run(box, {"report-1.wpc", "report-2.wpc"});
    // Long enough that the run is still going when the signal comes.
    qt::write_file(box.file("report.int"), long_input(30000, kRunningHead));
    pid_t pid = box.start({"convert", "--split", "--progress", "report.int", "report.wpc"});
    bool running = false;
    for (int i = 0; i < 20000 && !running; ++i) {
        // Past the first line, " 0% [": some pieces are done.
        running =
            box.err_so_far().find("% [", box.err_so_far().find("% [") + 1) != std::string::npos;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(running) << box.err_so_far();
    kill(pid, SIGINT);
    Result r = box.finish(pid);
    EXPECT_TRUE(contains(r.err, "cancelled; no document was written or replaced"));
    EXPECT_EQ(r.status, 13) << r.err;
    EXPECT_TRUE(untouched(box, "report-1.wpc"));
    EXPECT_TRUE(untouched(box, "report-2.wpc"));
    EXPECT_FALSE(qt::exists(box.file("report-3.wpc")));
    EXPECT_TRUE(private_dirs(box.dir()).empty());
    EXPECT_TRUE(box.leftovers().empty());
}

// Every later run of box finds writes to files whose name ends in suffix
// failing once after bytes have gone there.
void inject_write_faults(Sandbox& box, const char* suffix, const char* after, const char* mode) {
    box.set_env("LD_PRELOAD", WRITE_FAULT_SHIM);
    // Under AddressSanitizer the shim would otherwise load before its runtime.
    const char* asan = getenv("ASAN_OPTIONS");
    box.set_env("ASAN_OPTIONS",
                std::string(asan != nullptr ? asan : "") + ":verify_asan_link_order=0");
    box.set_env("QLXT_FAULT_NAME", suffix);
    box.set_env("QLXT_FAULT_AFTER", after);
    box.set_env("QLXT_FAULT_MODE", mode);
}

struct DiskFaultCase {
    const char* name;
    const char* file_suffix;  // the files whose writes fail
    const char* after;        // bytes written to them before the first failure
    const char* mode;
    int status;
};

void PrintTo(const DiskFaultCase& c, std::ostream* os) {
    *os << c.name;
}

const DiskFaultCase disk_fault_cases[] = {
    {"a failing write of a trial document", ".wpc", "200000", "error", 4},
    {"a trial document write that writes nothing", ".wpc", "200000", "zero", 10},
    {"a full disk under a piece of the input", ".int", "30000", "full", 74},
};

class SplitDiskFaultTest : public ::testing::TestWithParam<DiskFaultCase> {};

TEST_P(SplitDiskFaultTest, LeavesEveryEarlierFile) {
    const DiskFaultCase& c = GetParam();
    Sandbox box;
    leave_earlier_run(box, {"report-1.wpc", "report-2.wpc", "report-3.wpc"});
    qt::write_file(box.file("report.int"), long_input(300, kRunningHead));
    inject_write_faults(box, c.file_suffix, c.after, c.mode);
    Result r = box.run({"convert", "--split", "report.int", "report.wpc"});
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_TRUE(contains(r.err, "cannot convert report.int: "));
    EXPECT_TRUE(contains(r.err, "; no document was written or replaced"));
    for (const char* name : {"report-1.wpc", "report-2.wpc", "report-3.wpc"})
        EXPECT_TRUE(untouched(box, name));
    EXPECT_TRUE(private_dirs(box.dir()).empty());
}

INSTANTIATE_TEST_SUITE_P(Split, SplitDiskFaultTest, ::testing::ValuesIn(disk_fault_cases));

TEST(Split, AListThatCannotTakeTheSectionsKeepsTheEarlierFilesAndItself) {
    Sandbox box;
    leave_earlier_run(box, {"mine.lst"});
    qt::Bytes earlier = leave_document(box, "report-1.wpc");
    qt::write_file(box.file("report.int"),
                   long_input(300, "", {{1, tok("ZZA")}, {260, tok("ZZB")}}));
    inject_write_faults(box, "mine.lst", "100", "full");  // one section (69 bytes) fits, not two
    Result r = box.run({"convert", "--split", "--exceptions=mine.lst", "report.int", "report.wpc"});
    EXPECT_EQ(r.status, 7) << r.err;
    EXPECT_TRUE(untouched(box, "mine.lst")) << "both sections or neither";
    EXPECT_EQ(qt::read_file(box.file("report-1.wpc")), earlier);
    EXPECT_FALSE(qt::exists(box.file("report-2.wpc")));
    EXPECT_TRUE(private_dirs(box.dir()).empty());
}

TEST(Split, BatchSplitsTheMembersThatNeedIt) {
    Sandbox box;
    qt::write_file(box.file("report.int"), long_input(300, kRunningHead));
    Result r = box.run({"batch", "--split", "--out", "docs", "report.int", example("letter.int")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(contains(r.err, "batch: 2 of 2 converted"));
    Result check = box.run({"check", "docs/report-1.wpc", "docs/report-2.wpc", "docs/report-3.wpc",
                            "docs/letter.wpc"});
    EXPECT_EQ(check.status, 0) << check.out;
    EXPECT_FALSE(qt::exists(box.file("docs/report.wpc")));

    qt::write_file(box.file("report-2.int"), "a short one");
    r = box.run({"batch", "--split", "--out", "more", "report.int", "report-2.int"});
    EXPECT_EQ(r.status, 64);
    EXPECT_TRUE(contains(r.err, "with --split the pieces of report.int could be named like"));
    EXPECT_FALSE(qt::exists(box.file("more")));
}

}  // namespace
}  // namespace qlxt_cli
