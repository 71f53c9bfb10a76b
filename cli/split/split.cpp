#include "split/split.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <span>

#include "format/options.h"
#include "format/page_fill.h"
#include "host/host_files.h"
#include "host/interrupt.h"
#include "inspect/inspect.h"
#include "qlx26t.h"
#include "split/split_scan.h"

namespace qlxconv {

namespace {

constexpr size_t kNone = static_cast<size_t>(-1);

// Names in the private directory; the filter's own come from the job.
constexpr const char* kPieceInput = "piece.int";
constexpr const char* kBestDocument = "best.wpc";  // the longest piece that fit so far
constexpr const char* kBestList = "best.lst";

std::string errno_text() {
    return strerror(errno);
}

bool write_bytes(int fd, const void* data, size_t n) {
    std::string ignored;  // the reason is taken from errno, as for open and close
    return write_all(fd, {static_cast<const char*>(data), n}, ignored).result == CopyResult::kOk;
}

// The input, read where it is needed rather than held: a piece's bytes, a
// window to find cut points in, the ranges a preamble repeats.
class StreamFile {
  public:
    explicit StreamFile(const std::string& path) : fd_(open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~StreamFile() {
        if (fd_ >= 0) close(fd_);
    }
    StreamFile(const StreamFile&) = delete;
    StreamFile& operator=(const StreamFile&) = delete;

    bool opened() const { return fd_ >= 0; }
    size_t size() const {
        struct stat st;
        return fstat(fd_, &st) == 0 ? static_cast<size_t>(st.st_size) : 0;
    }
    // The bytes [begin, end), or fewer where the file ends first; a failure
    // is kept for failed().
    std::string bytes(ByteRange r) {
        std::string out(r.end - r.begin, '\0');
        size_t got = 0;
        while (got < out.size()) {
            ssize_t n =
                pread(fd_, out.data() + got, out.size() - got, static_cast<off_t>(r.begin + got));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) failed_ = errno;
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
        out.resize(got);
        return out;
    }
    bool copy(int to, ByteRange r) {
        constexpr size_t kCopyBytes = 256 << 10;
        for (size_t at = r.begin; at < r.end; at += kCopyBytes) {
            std::string piece = bytes({at, std::min(r.end, at + kCopyBytes)});
            if (failed_ != 0 || !write_bytes(to, piece.data(), piece.size())) return false;
        }
        return true;
    }
    int failed() const { return failed_; }

    ByteFeed feed() {
        return {this, [](void* self, uint8_t* into, size_t n) -> size_t {
                    auto* f = static_cast<StreamFile*>(self);
                    for (;;) {
                        ssize_t got = read(f->fd_, into, n);
                        if (got >= 0) return static_cast<size_t>(got);
                        if (errno != EINTR) break;
                    }
                    f->failed_ = errno;
                    return 0;
                }};
    }

  private:
    int fd_;
    int failed_ = 0;
};

bool write_piece(const std::string& path, const std::string& preamble, StreamFile& stream,
                 ByteRange body, const std::string& postscript, std::string& error) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    bool ok = fd >= 0 && write_bytes(fd, preamble.data(), preamble.size()) &&
              stream.copy(fd, body) && write_bytes(fd, postscript.data(), postscript.size());
    if (!ok) error = errno_text();
    if (fd >= 0 && close(fd) != 0 && ok) {
        error = errno_text();
        ok = false;
    }
    return ok;
}

enum class Fit { kFits, kTooLong, kFailed };

// The stretch after a piece's start that its cut points are looked for in:
// many times the longest piece of prose, and little enough to hold. A piece
// is never longer, even where the filter would take more.
constexpr size_t kWindowBytes = 2 << 20;

class Splitter {
  public:
    Splitter(const FilterLibrary& filter, const SplitJob& job, StreamFile& stream)
        : filter_(filter), job_(job), stream_(stream), size_(stream.size()) {
        listing_ = !exception_list_path(job.options).empty();
        extra_ = filter_extra_option(job.options, job.list_name);
        mark_unlisted_ = option_matches(extra_.c_str(), kOptionListInline);
        bytes_ = [&stream](ByteRange r) { return stream.bytes(r); };
        scan_ = scan_layout_for_split(stream.feed());
    }

    SplitOutcome run() {
        SplitOutcome out;
        size_t start = 0;
        for (;;) {
            if (job_.report != nullptr && scan_.document_end > 0)
                job_.report(static_cast<int>(start * 100 / scan_.document_end));
            preamble_ = start == 0 ? std::string() : piece_preamble(scan_, bytes_, start);
            size_t end = stream_.failed() != 0 ? kNone : piece_end(start);
            if (stream_.failed() != 0) {
                failed_ = QLXT_READ_ERROR;
                failure_message_ =
                    std::string("cannot read the input: ") + strerror(stream_.failed());
            }
            if (failed_ != 0) {
                out.status = failed_;
                out.message = failure_message_;
                out.pieces.clear();
                return out;
            }
            if (end == kNone) {
                out.status = QLXT_PAGE_INDEX_FULL;
                out.message = "no place from byte " + std::to_string(start) +
                              " on gives a piece the filter finishes within " +
                              std::to_string(kMaxPiecePages) + " pages";
                out.pieces.clear();
                return out;
            }
            std::string number = std::to_string(out.pieces.size() + 1);
            Piece p{"piece-" + number + ".wpc", "piece-" + number + ".lst"};
            if (rename(kBestDocument, p.document.c_str()) != 0) {
                out.status = kExitHostIo;
                out.message = "cannot keep a converted piece: " + errno_text();
                out.pieces.clear();
                return out;
            }
            if (listing_) rename(kBestList, p.list.c_str());
            stray_bytes_ = stray_bytes_ || best_status_ == QLXT_STRAY_BYTE;
            // On its way to disk while the next pieces are made: publishing
            // flushes every piece, and would wait for them all at once.
            start_writeback(p.document);
            out.pieces.push_back(p);
            if (end == size_) break;
            if (ended_inside_word_) {
                if (out.begun_inside_word++ == 0) out.first_inside_word = out.pieces.size() + 1;
            }
            start = end;
        }
        out.status = stray_bytes_ ? QLXT_STRAY_BYTE : QLXT_OK;
        out.trials = trials_;
        out.searched = searched_;
        return out;
    }

  private:
    // Converts preamble + stream[start, end) + postscript and keeps the
    // document as best.wpc when it fits.
    Fit try_piece(size_t start, size_t end) {
        std::string error;
        const std::string& document = job_.document_name;
        if (listing_) unlink(job_.list_name.c_str());
        std::string postscript = piece_postscript(scan_, bytes_, end);
        if (!write_piece(kPieceInput, preamble_, stream_, {start, end}, postscript, error)) {
            failed_ = kExitHostIo;
            failure_message_ =
                "cannot write a piece of the input into the private directory: " + error;
            return Fit::kFailed;
        }
        ++trials_;
        int status =
            filter_.entry()(kPieceInput, document.c_str(), job_.options.host_version.c_str(),
                            extra_.c_str(), job_.filter_progress);
        unlink(kPieceInput);  // gone already unless the filter stopped early
        if (interrupted() || status == QLXT_CANCELLED) {
            failed_ = QLXT_CANCELLED;
            return Fit::kFailed;
        }
        if (status != QLXT_OK && status != QLXT_STRAY_BYTE && status != QLXT_PAGE_INDEX_FULL) {
            failed_ = status;
            return Fit::kFailed;
        }
        if (status == QLXT_PAGE_INDEX_FULL) return Fit::kTooLong;
        std::vector<unsigned char> bytes;
        if (!read_whole_file(document, bytes, error)) {
            failed_ = kExitHostIo;
            failure_message_ = "cannot read back a converted piece: " + error;
            return Fit::kFailed;
        }
        if (!fits(bytes)) return Fit::kTooLong;
        if (rename(document.c_str(), kBestDocument) != 0) {
            failed_ = kExitHostIo;
            failure_message_ = "cannot keep a converted piece: " + errno_text();
            return Fit::kFailed;
        }
        if (listing_) rename(job_.list_name.c_str(), kBestList);
        best_status_ = status;
        return Fit::kFits;
    }

    // Whole by the checker's rules, with a page to spare.
    static bool fits(const std::vector<unsigned char>& bytes) {
        inspect::Document doc = inspect::parse_document(bytes);
        if (!inspect::check_document(doc, bytes).empty()) return false;
        int pages = 0;
        for (const inspect::Record& r : doc.records)
            pages += r.kind == inspect::RecordKind::kBodyPage ? 1 : 0;
        return pages <= kMaxPiecePages;
    }

    // Where the piece starting at start ends: the last cut point whose piece
    // fits, line ends first; the end of the stream is the last cut point.
    // A word is cut only where no line end and no space gives a piece. The
    // writer's page ends or the page rule say which cut that is and one
    // conversion checks it; a piece they get wrong is searched for.
    size_t piece_end(size_t start) {
        ended_inside_word_ = false;
        if (!job_.page_ends.empty()) {
            size_t end = predicted_end(start);
            if (end != kNone) {
                Fit f = try_piece(start, end);
                if (f == Fit::kFits) {
                    ended_inside_word_ = end != size_ && cut_inside_word(start, end);
                    return end;
                }
                if (f == Fit::kFailed) return kNone;
            }
            find_cuts(start);
        } else if (job_.cut_by == SplitJob::CutBy::kPageRule) {
            size_t end = page_rule_end(start);
            if (end != kNone) {
                Fit f = try_piece(start, end);
                if (f == Fit::kFits) return end;
                if (f == Fit::kFailed) return kNone;
            }
            ended_inside_word_ = false;
            find_cuts(start);
        } else {
            if (start == 0) {
                // Most inputs given --split fit one document: one conversion says so.
                Fit whole = try_piece(0, size_);
                if (whole == Fit::kFits) return size_;
                if (whole == Fit::kFailed || size_ == 0) return kNone;
            }
            find_cuts(start);
        }
        ++searched_;
        size_t end = last_fitting(line_cuts_, line_guess_, start);
        if (end == kNone && failed_ == 0) end = last_fitting(word_cuts_, word_guess_, start);
        if (end == kNone && failed_ == 0) {
            end = last_fitting(all_cuts_, all_guess_, start);
            ended_inside_word_ = end != kNone && end != size_;
        }
        return end;
    }

    // The end of the piece that holds the most whole pages of the writer's
    // after start, within the window; kNone where no page end gives one.
    size_t predicted_end(size_t start) {
        const std::vector<size_t>& ends = job_.page_ends;
        auto after = std::upper_bound(ends.begin(), ends.end(), start);
        // From a start inside a page its rest counts as one page.
        if (ends.end() - after < kMaxPiecePages) return size_;
        size_t limit = std::min(size_, start + kWindowBytes);
        for (auto it = after + (kMaxPiecePages - 1);; --it) {
            if (*it == size_) return size_;
            if (*it <= limit && may_cut_at(scan_, bytes_, *it)) return *it;
            if (it == after) return kNone;
        }
    }

    // Whether the writer's page end at `end` lies inside a word, as the
    // scanner tells it from the page it ends: page ends are where items
    // begin, and two bytes past it show what begins there.
    bool cut_inside_word(size_t start, size_t end) {
        const std::vector<size_t>& ends = job_.page_ends;
        auto at = std::lower_bound(ends.begin(), ends.end(), end);
        size_t from = at == ends.begin() ? start : std::max(start, *(at - 1));
        std::string page = stream_.bytes({from, std::min(size_, end + 2)});
        SplitScan w = scan_for_split(
            std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(page.data()), page.size()));
        for (const CutPoint& c : w.cuts) {
            if (from + c.offset == end) return c.kind == CutKind::kInsideWord;
        }
        return false;
    }

    // The stretch after start that its cut points are looked for in.
    void read_window(size_t start) {
        window_ = stream_.bytes({start, std::min(size_, start + kWindowBytes)});
    }

    // The cut points of the whole window.
    void find_cuts(size_t start) {
        read_window(start);
        find_cuts(start, window_.size(), kNone);
    }

    // The cut points of the window's first `length` bytes after start, each
    // list with those of the lists before it, as the whole window has them;
    // false when, short of the whole window, they may differ from its own at
    // or before `needed` (from start): near the last item, which the length
    // may cut off.
    bool find_cuts(size_t start, size_t length, size_t needed) {
        SplitScan w = scan_for_split(window_bytes().first(length));
        // Up to the end of the stream, not of the document: a piece must
        // carry the bytes after a byte 255 as one document would.
        bool to_the_end = start + length == size_ || w.document_end < length;
        line_cuts_.clear();
        word_cuts_.clear();
        all_cuts_.clear();
        for (const CutPoint& c : w.cuts) {
            // The window's last item may go on past it.
            if (!to_the_end && c.offset > w.last_item) break;
            if (c.kind == CutKind::kLineEnd) line_cuts_.push_back(start + c.offset);
            if (c.kind != CutKind::kInsideWord) word_cuts_.push_back(start + c.offset);
            all_cuts_.push_back(start + c.offset);
        }
        // A cut point is told by the few bytes after it too.
        if (!to_the_end)
            return length == window_.size() ||
                   (needed != kNone && needed + kTokenHeadLength < w.last_item);
        line_cuts_.push_back(size_);
        word_cuts_.push_back(size_);
        all_cuts_.push_back(size_);
        return true;
    }

    std::span<const uint8_t> window_bytes() const {
        return {reinterpret_cast<const uint8_t*>(window_.data()), window_.size()};
    }

    // The furthest place in the window (from its start) a piece may end at
    // and have the filter close fewer pages than its limit, by the format's
    // page rule over the piece as it will be written, its preamble first;
    // kNone when no place in the window reaches the limit. A longer piece
    // never has fewer pages, so every cut point up to there fits.
    size_t furthest_fitting_end() {
        PageFill fill(mark_unlisted_);
        std::span<const uint8_t> preamble(reinterpret_cast<const uint8_t*>(preamble_.data()),
                                          preamble_.size());
        for (const StreamItem& item : scan_stream(preamble)) fill.take(item, preamble);
        std::span<const uint8_t> w = window_bytes();
        StreamScanner scanner(w);
        // Past the document's end nothing is read: the end of the stream fits with it.
        for (StreamItem item = scanner.next(); item.kind != ItemKind::kEnd; item = scanner.next()) {
            if (item.kind != ItemKind::kText) {
                fill.take(item, w);
                if (fill.at_page_limit()) return item.begin;
                continue;
            }
            // The byte that closes the last page ends what fits: a piece may
            // end right before it.
            size_t taken = fill.take_text(w.subspan(item.begin, item.end - item.begin));
            if (fill.at_page_limit()) return item.begin + taken - 1;
        }
        return kNone;
    }

    // How far past the furthest fitting end the cut points are looked for:
    // enough for the item there to end within it, nearly always.
    static constexpr size_t kCutsPastTheEnd = 64 << 10;

    // The end the search would find for the piece from start, without a
    // conversion: the last cut that fits, line ends first, then places
    // between words, then any. kNone when none fits.
    size_t page_rule_end(size_t start) {
        read_window(start);
        size_t furthest = furthest_fitting_end();
        // The cut points up to there, and not those of the whole window.
        size_t length = furthest == kNone ? window_.size()
                                          : std::min(window_.size(), furthest + kCutsPastTheEnd);
        if (!find_cuts(start, length, furthest)) find_cuts(start, window_.size(), furthest);
        size_t fitting = furthest == kNone ? all_cuts_.size()
                                           : std::upper_bound(all_cuts_.begin(), all_cuts_.end(),
                                                              start + furthest) -
                                                 all_cuts_.begin();
        if (fitting == 0) return kNone;
        size_t last = all_cuts_[fitting - 1];
        struct List {
            const std::vector<size_t>& cuts;
            long& guess;
        };
        for (List list : {List{line_cuts_, line_guess_}, List{word_cuts_, word_guess_},
                          List{all_cuts_, all_guess_}}) {
            long k = std::upper_bound(list.cuts.begin(), list.cuts.end(), last) - list.cuts.begin();
            if (k == 0) continue;
            k = std::min(k - 1 + job_.cut_overshoot, static_cast<long>(list.cuts.size()) - 1);
            list.guess = k + 1;
            size_t end = list.cuts[k];
            ended_inside_word_ = &list.cuts == &all_cuts_ && end != size_;
            return end;
        }
        return kNone;
    }

    // Moves the bound that fits (up) or the one that does not (down) in
    // doubling steps until a probe lands on the other side of the edge, or
    // the list ends. False when a conversion failed.
    bool gallop(const std::vector<size_t>& cuts, size_t start, long first, bool up, long& lo,
                long& hi) {
        long n = static_cast<long>(cuts.size());
        for (long step = 1; up ? lo < n - 1 : hi > first; step *= 2) {
            long p = up ? std::min(lo + step, n - 1) : std::max(hi - step, first);
            Fit f = try_piece(start, cuts[p]);
            if (f == Fit::kFailed) return false;
            (f == Fit::kFits ? lo : hi) = p;
            if ((f == Fit::kFits) != up) return true;
        }
        return true;
    }

    // Searches outwards from a guess (the length of the previous piece cut
    // from the same list, pieces of one input being much alike) in growing steps, then halves the
    // gap between the last cut that fit and the first that did not. A longer piece never has fewer
    // pages, so this finds the longest piece that fits; and since every probe that fits lies beyond
    // the one before, best.wpc ends up holding exactly that piece.
    size_t last_fitting(const std::vector<size_t>& cuts, long& guess, size_t start) {
        long n = static_cast<long>(cuts.size());
        long first = std::upper_bound(cuts.begin(), cuts.end(), start) - cuts.begin();
        if (first >= n) return kNone;
        long lo = first - 1;  // the last index known to fit; first - 1: none yet
        long hi = n;          // the first index known not to fit
        long probe = std::clamp(first + guess - 1, first, n - 1);
        Fit f = try_piece(start, cuts[probe]);
        if (f == Fit::kFailed) return kNone;
        if (f == Fit::kFits)
            lo = probe;
        else
            hi = probe;
        if (!gallop(cuts, start, first, f == Fit::kFits, lo, hi)) return kNone;
        while (hi - lo > 1) {
            long mid = lo + (hi - lo) / 2;
            f = try_piece(start, cuts[mid]);
            if (f == Fit::kFailed) return kNone;
            if (f == Fit::kFits) {
                lo = mid;
            } else {
                hi = mid;
            }
        }
        if (lo < first) return kNone;
        guess = lo - first + 1;
        return cuts[lo];
    }

    const FilterLibrary& filter_;
    const SplitJob& job_;
    StreamFile& stream_;
    size_t size_;
    StreamBytes bytes_;
    SplitScan scan_;      // all but the cut points, of the whole stream
    std::string window_;  // the stream from the piece's start, as far as its cuts are looked for
    std::vector<size_t> line_cuts_;
    std::vector<size_t> word_cuts_;
    std::vector<size_t> all_cuts_;
    bool ended_inside_word_ = false;
    bool listing_ = false;        // the filter writes an exception list
    bool mark_unlisted_ = false;  // the filter marks unlisted tokens in the text
    std::string extra_;           // the extra option of every trial
    std::string preamble_;
    // Cut points in the previous piece that ended at one of each kind.
    long line_guess_ = 1;
    long word_guess_ = 1;
    long all_guess_ = 1;
    int failed_ = 0;
    std::string failure_message_;
    int best_status_ = 0;  // the filter's status for best.wpc
    int trials_ = 0;
    int searched_ = 0;
    bool stray_bytes_ = false;
};

}  // namespace

std::string piece_path(const std::string& output, size_t number) {
    std::string dir_part = output.substr(0, output.size() - base_name(output).size());
    std::string name = base_name(output);
    std::string stem = stem_of(output);
    std::string extension = name.substr(stem.size());
    return dir_part + stem + "-" + std::to_string(number) + extension;
}

SplitOutcome run_split(const FilterLibrary& filter, const SplitJob& job) {
    // Read where needed rather than mapped: the private input may be a hard
    // link to the user's file, and a mapping of a file truncated meanwhile
    // faults.
    StreamFile input(job.intermediate);
    if (!input.opened()) {
        SplitOutcome out;
        out.status = QLXT_READ_ERROR;
        out.message = "cannot read the input: " + errno_text();
        return out;
    }
    return Splitter(filter, job, input).run();
}

}  // namespace qlxconv
