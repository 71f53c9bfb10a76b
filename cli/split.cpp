/*
 * Cuts an intermediate stream into pieces the filter can finish within the page limit and
 * publishes the converted documents together. run_split maps the input and hands it to a Splitter,
 * which collects the cut points and, for one piece after another, converts trial ranges in the
 * work directory until the longest fitting one is known. That trial is kept as best.wpc and moved
 * aside before the next piece starts. Only after the last piece are the documents copied beside
 * their final names and renamed, and the exception list sections appended.
 */
#include "split.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <span>

#include "inspect/inspect.h"
#include "interrupt.h"
#include "qlx26t.h"
#include "split_scan.h"

namespace qlxconv {

namespace {

// Not a possible offset, so it can stand for "no cut fits"; failed_ tells that apart from a
// failure.
constexpr size_t kNone = static_cast<size_t>(-1);

// Call this before anything else that may change errno, such as the close on an error path.
std::string errno_text() {
    return strerror(errno);
}

// The input mapped read-only: an input of hundreds of megabytes is cut into
// pieces without a copy in memory.
class MappedFile {
  public:
    MappedFile() = default;
    ~MappedFile() {
        if (data_ != nullptr) munmap(data_, size_);
    }
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    bool open(const std::string& path, std::string& error) {
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            error = errno_text();
            return false;
        }
        struct stat st;
        if (fstat(fd, &st) != 0) {
            error = errno_text();
            close(fd);
            return false;
        }
        size_ = static_cast<size_t>(st.st_size);
        // mmap refuses a length of 0, so an empty file stays unmapped: data_ is null, bytes gives
        // an empty span and the destructor unmaps nothing.
        if (size_ > 0) {
            void* p = mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0);
            if (p == MAP_FAILED) {
                error = errno_text();
                close(fd);
                return false;
            }
            data_ = p;
        }
        close(fd);
        return true;
    }

    std::span<const uint8_t> bytes() const {
        return {static_cast<const uint8_t*>(data_), data_ == nullptr ? 0 : size_};
    }

  private:
    void* data_ = nullptr;
    size_t size_ = 0;
};

bool write_all(int fd, const void* data, size_t n) {
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
        ssize_t put = write(fd, p, n);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            // A write that takes nothing sets no errno, so one is supplied for the caller's
            // message.
            if (put == 0) errno = ENOSPC;
            return false;
        }
        p += put;
        n -= static_cast<size_t>(put);
    }
    return true;
}

bool write_piece(const std::string& path, const std::string& preamble,
                 std::span<const uint8_t> body, std::string& error) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    bool ok = fd >= 0 && write_all(fd, preamble.data(), preamble.size()) &&
              write_all(fd, body.data(), body.size());
    if (!ok) error = errno_text();
    // A delayed write error may show only at close, so it counts as a failure; an earlier error
    // keeps its own text.
    if (fd >= 0 && close(fd) != 0 && ok) {
        error = errno_text();
        ok = false;
    }
    return ok;
}

// False means the question could not be answered, with errno left for the caller; a missing file
// is an answer, with exists false. lstat does not follow links, so a symbolic link is reported as
// existing but not regular.
bool lstat_kind(const std::string& path, bool& exists, bool& regular) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) {
        exists = false;
        regular = false;
        return errno == ENOENT;
    }
    exists = true;
    regular = S_ISREG(st.st_mode);
    return true;
}

// A final name may only be missing or an ordinary file: never replaced
// through a symbolic link, never a device.
bool usable_final_name(const std::string& path, std::string& error) {
    bool exists = false, regular = false;
    if (!lstat_kind(path, exists, regular)) {
        error = "cannot look at " + path + ": " + errno_text();
        return false;
    }
    if (exists && !regular) {
        error = path + " exists and is not a regular file; move it away or choose another OUTPUT";
        return false;
    }
    return true;
}

// temp stays empty until the temporary file exists, which is how publish knows what to remove.
struct Staged {
    std::string from;  // in the work directory
    std::string to;    // the final name
    std::string temp;  // beside the final name, once copied there
};

mode_t mode_for(const std::string& final_path) {
    struct stat st;
    if (stat(final_path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return st.st_mode & 07777;
    // umask can be read only by setting it, hence the second call that puts it back. A mask of 022
    // gives 0644.
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// Puts a staged document beside its final name under a temporary one, on
// disk (fsync) and with the mode the final file will have.
bool stage_beside(Staged& s, std::string& error) {
    // The same directory means the same file system, so the later rename can replace the final
    // name in one step.
    std::string pattern = parent_directory(s.to) + "/.qlxconv-piece-XXXXXX";
    int fd = mkstemp(pattern.data());
    if (fd < 0) {
        error = "cannot create a file beside " + s.to + ": " + errno_text();
        return false;
    }
    // mkstemp has filled in the name. It is recorded before any copying so that publish can remove
    // the file if a later step fails.
    s.temp = pattern;
    int in = open(s.from.c_str(), O_RDONLY | O_CLOEXEC);
    bool ok = in >= 0;
    char buf[65536];
    while (ok) {
        ssize_t got = read(in, buf, sizeof buf);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        ok = write_all(fd, buf, static_cast<size_t>(got));
    }
    // mkstemp creates the file with mode 0600, hence fchmod; fsync before the rename keeps a crash
    // from leaving the final name on a file without its data.
    ok = ok && fchmod(fd, mode_for(s.to)) == 0 && fsync(fd) == 0;
    if (!ok) error = "cannot write " + s.to + ": " + errno_text();
    if (in >= 0) close(in);
    if (close(fd) != 0 && ok) {
        error = "cannot write " + s.to + ": " + errno_text();
        ok = false;
    }
    return ok;
}

// Makes the renames last through a crash. Errors are ignored, as the documents are already in
// place by then.
void sync_directory(const std::string& dir) {
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

// Every document is copied beside its final name first; the renames come
// only when all copies are whole, so a full disk or an error leaves every
// final name as it was.
bool publish(std::vector<Staged>& staged, std::string& error) {
    bool ok = true;
    for (Staged& s : staged) {
        ok = stage_beside(s, error);
        if (!ok) break;
    }
    if (!ok) {
        for (const Staged& s : staged) {
            if (!s.temp.empty()) unlink(s.temp.c_str());
        }
        return false;
    }
    // Not stopped by an interrupt: the set is published whole once begun.
    for (const Staged& s : staged) {
        if (rename(s.temp.c_str(), s.to.c_str()) != 0) {
            error = "cannot rename a finished piece to " + s.to + ": " + errno_text();
            ok = false;
        }
    }
    // The pieces share OUTPUT's directory, so syncing the first one's parent covers them all.
    if (!staged.empty()) sync_directory(parent_directory(staged.front().to));
    return ok;
}

void remove_stale_pieces(const std::string& output, size_t first) {
    // Runs up to the first number that is missing or not a regular file. With 3 new pieces and 5
    // old ones, first is 4: -4 and -5 go, and the missing -6 ends the loop.
    for (size_t k = first;; ++k) {
        std::string path = piece_path(output, k);
        bool exists = false, regular = false;
        if (!lstat_kind(path, exists, regular) || !exists || !regular) return;
        unlink(path.c_str());
    }
}

// The filter names the document it wrote in its list section; the user's
// list must name the published piece, not the private file.
std::string renamed_section(const std::vector<unsigned char>& section, const std::string& written,
                            const std::string& published) {
    std::string text(section.begin(), section.end());
    // The zero byte is added as a character because a string built from a literal would end at it.
    // The marker is 4 characters plus that byte, so the name starts 5 past the match.
    std::string needle = std::string("==> ") + '\0' + written + "\r\n";
    size_t at = text.find(needle);
    if (at != std::string::npos) text.replace(at + 5, written.size(), published);
    return text;
}

// An empty text only opens or creates the file, which run uses to test the list before any
// conversion is done.
bool append_text(const std::string& path, const std::string& text, std::string& error) {
    int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    bool ok = fd >= 0 && write_all(fd, text.data(), text.size());
    if (!ok) error = errno_text();
    if (fd >= 0 && close(fd) != 0 && ok) {
        error = errno_text();
        ok = false;
    }
    return ok;
}

// kTooLong is an ordinary answer that steers the search; kFailed ends the whole run, with the
// status in failed_.
enum class Fit { kFits, kTooLong, kFailed };

// Borrows the filter, the job, the work directory and the stream, so all four must outlive it.
// Made for a single call of run: the search state is not reset.
class Splitter {
  public:
    Splitter(const FilterLibrary& filter, const SplitJob& job, const WorkDir& work,
             std::span<const uint8_t> stream)
        : filter_(filter), job_(job), work_(work), stream_(stream) {
        list_ = exception_list_path(job.options);
        ConversionOptions trial = job.options;
        if (!list_.empty()) {
            // Trials write their exceptions to a private list; sections from trials that are
            // thrown away would otherwise end up in the user's.
            trial.extra = ExtraOption::kExceptions;
            trial.exceptions_path = work.file("trial.lst");
        }
        extra_ = extra_option_string(trial);
        scan_ = scan_for_split(stream);
        // last_fitting does a binary search on these lists, so the offsets have to come in
        // ascending order.
        for (const CutPoint& c : scan_.cuts) {
            all_cuts_.push_back(c.offset);
            if (c.kind == CutKind::kLineEnd) line_cuts_.push_back(c.offset);
        }
        // The end of the stream, not the end of the document: a piece must
        // carry the bytes after a byte 255 as one document would.
        all_cuts_.push_back(stream.size());
        line_cuts_.push_back(stream.size());
    }

    SplitOutcome run() {
        SplitOutcome out;
        if (!list_.empty() && !append_text(list_, "", out.message)) {
            out.message = "cannot open the exception list " + list_ + ": " + out.message;
            out.status = QLXT_CANNOT_OPEN_EXCEPTION_LIST;
            return out;
        }
        std::vector<Staged> staged;
        size_t start = 0;
        for (;;) {
            if (job_.report != nullptr && scan_.document_end > 0)
                job_.report(static_cast<int>(start * 100 / scan_.document_end));
            // Set before the search, since every trial of this piece starts with the same
            // preamble; the first piece needs none.
            preamble_ = start == 0 ? std::string() : piece_preamble(scan_, stream_, start);
            size_t end = piece_end(start);
            // piece_end gives kNone for a failure too, so failed_ is looked at first.
            if (failed_ != 0) return failure(out);
            if (end == kNone) {
                out.status = QLXT_PAGE_INDEX_FULL;
                out.message = "no place from byte " + std::to_string(start) +
                              " on gives a piece the filter finishes within " +
                              std::to_string(kMaxPiecePages) + " pages; nothing was written";
                return out;
            }
            std::string number = std::to_string(staged.size() + 1);
            staged.push_back({work_.file("piece-" + number + ".wpc"), "", ""});
            // The next search overwrites best.wpc and best.lst, so both are moved aside now.
            if (!move(work_.file("best.wpc"), staged.back().from, out)) return out;
            move_list(work_.file("piece-" + number + ".lst"));
            if (end == stream_.size()) break;
            start = end;
        }
        return publish_all(staged, out);
    }

  private:
    SplitOutcome& failure(SplitOutcome& out) {
        out.status = failed_;
        if (out.message.empty()) out.message = failure_message_;
        return out;
    }

    bool move(const std::string& from, const std::string& to, SplitOutcome& out) {
        if (rename(from.c_str(), to.c_str()) == 0) return true;
        out.status = kExitHostIo;
        out.message = "cannot keep a converted piece in " + work_.path() + ": " + errno_text();
        return false;
    }

    void move_list(const std::string& to) {
        // The result is not checked: append_lists passes over a list it cannot read.
        if (!list_.empty()) rename(work_.file("best.lst").c_str(), to.c_str());
    }

    // Converts preamble + stream[start, end) and keeps the document as
    // best.wpc when it fits.
    Fit try_piece(size_t start, size_t end) {
        std::string error;
        std::string piece = work_.file("piece.int");
        std::string document = work_.file("trial.wpc");
        // A list left by the previous trial must not be taken for this one's.
        if (!list_.empty()) unlink(work_.file("trial.lst").c_str());
        if (!write_piece(piece, preamble_, stream_.subspan(start, end - start), error)) {
            failed_ = kExitHostIo;
            failure_message_ =
                "cannot write a piece of the input into " + work_.path() + ": " + error;
            return Fit::kFailed;
        }
        int status =
            filter_.entry()(piece.c_str(), document.c_str(), job_.options.host_version.c_str(),
                            extra_.c_str(), job_.filter_progress);
        unlink(piece.c_str());  // gone already unless the filter stopped early
        // An interrupt is looked at before the other statuses, so it is not reported as some
        // different failure of the filter.
        if (interrupted() || status == QLXT_CANCELLED) {
            failed_ = QLXT_CANCELLED;
            return Fit::kFailed;
        }
        if (status != QLXT_OK && status != QLXT_STRAY_BYTE && status != QLXT_PAGE_INDEX_FULL) {
            failed_ = status;
            return Fit::kFailed;
        }
        if (status == QLXT_PAGE_INDEX_FULL || !fits(document)) return Fit::kTooLong;
        if (rename(document.c_str(), work_.file("best.wpc").c_str()) != 0) {
            failed_ = kExitHostIo;
            failure_message_ =
                "cannot keep a converted piece in " + work_.path() + ": " + errno_text();
            return Fit::kFailed;
        }
        // The list stays paired with the document that was converted along with it.
        if (!list_.empty()) rename(work_.file("trial.lst").c_str(), work_.file("best.lst").c_str());
        stray_bytes_ = stray_bytes_ || status == QLXT_STRAY_BYTE;
        return Fit::kFits;
    }

    bool fits(const std::string& document) const {
        std::vector<unsigned char> bytes;
        std::string error;
        // A document that cannot be read, or in which the check finds something, counts as too
        // long, so the search goes on with shorter pieces. Parsing comes only after the check.
        if (!read_whole_file(document, bytes, error)) return false;
        if (!inspect::check_document(bytes).empty()) return false;
        inspect::Document doc = inspect::parse_document(bytes);
        int pages = 0;
        for (const inspect::Record& r : doc.records)
            pages += r.kind == inspect::RecordKind::kBodyPage ? 1 : 0;
        return pages <= kMaxPiecePages;
    }

    // Where the piece starting at start ends: the last cut point whose piece
    // fits, line ends first; the end of the stream is the last cut point.
    size_t piece_end(size_t start) {
        // last_fitting needs a cut beyond start, which an empty input does not have, so its one
        // empty piece is tried directly.
        if (stream_.empty()) return try_piece(0, 0) == Fit::kFits ? 0 : kNone;
        size_t end = last_fitting(line_cuts_, start);
        // The full list of cut points is tried only when no line end fits, and not after a
        // failure.
        if (end == kNone && failed_ == 0) end = last_fitting(all_cuts_, start);
        return end;
    }

    // Searches outwards from a guess (the previous piece's length, pieces of
    // one input being much alike) in growing steps, then halves the gap
    // between the last cut that fit and the first that did not. A longer
    // piece never has fewer pages, so this finds the longest piece that
    // fits; and since every probe that fits lies beyond the one before,
    // best.wpc ends up holding exactly that piece.
    size_t last_fitting(const std::vector<size_t>& cuts, size_t start) {
        long n = static_cast<long>(cuts.size());
        // The first cut strictly after start, so a piece taken from the lists is never empty and
        // each one moves the run forward.
        long first = std::upper_bound(cuts.begin(), cuts.end(), start) - cuts.begin();
        if (first >= n) return kNone;
        long lo = first - 1;  // the last index known to fit; first - 1: none yet
        long hi = n;          // the first index known not to fit
        // Example with 10 cuts, first 0 and guess_ 1: index 0 fits, then 1 and 3 fit and 7 does
        // not. Halving tries 5, which fits, and 6, which does not, so cut 5 is taken and guess_
        // becomes 6.
        long probe = std::clamp(first + guess_ - 1, first, n - 1);
        Fit f = try_piece(start, cuts[probe]);
        if (f == Fit::kFailed) return kNone;
        if (f == Fit::kFits) {
            lo = probe;
            for (long step = 1; lo < n - 1; step *= 2) {
                long p = std::min(lo + step, n - 1);
                f = try_piece(start, cuts[p]);
                if (f == Fit::kFailed) return kNone;
                if (f == Fit::kTooLong) {
                    hi = p;
                    break;
                }
                lo = p;
            }
        } else {
            // Here the steps go back towards first. If even first does not fit, lo stays at first
            // - 1, the halving has nothing to do and kNone is returned.
            hi = probe;
            for (long step = 1; hi > first; step *= 2) {
                long p = std::max(hi - step, first);
                f = try_piece(start, cuts[p]);
                if (f == Fit::kFailed) return kNone;
                if (f == Fit::kFits) {
                    lo = p;
                    break;
                }
                hi = p;
            }
        }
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
        // The guess affects only how many trials the next piece needs, not which cut is found.
        guess_ = lo - first + 1;
        return cuts[lo];
    }

    SplitOutcome& publish_all(std::vector<Staged>& staged, SplitOutcome& out) {
        bool whole = staged.size() == 1;
        for (size_t i = 0; i < staged.size(); ++i)
            staged[i].to = whole ? job_.output : piece_path(job_.output, i + 1);
        // Every name is checked before the first copy is made, so an unusable one leaves the
        // output directory untouched.
        for (const Staged& s : staged) {
            if (!usable_final_name(s.to, out.message)) {
                out.status = QLXT_CANNOT_CREATE_OUTPUT;
                return out;
            }
        }
        std::string error;
        if (!publish(staged, error)) {
            out.status = kExitHostIo;
            out.message = error;
            return out;
        }
        if (!whole) remove_stale_pieces(job_.output, staged.size() + 1);
        for (const Staged& s : staged) out.files.push_back(s.to);
        // Set before append_lists, which may replace it with a list error; the documents are
        // published by then and stay listed in files.
        out.status = stray_bytes_ ? QLXT_STRAY_BYTE : QLXT_OK;
        append_lists(staged, out);
        return out;
    }

    void append_lists(const std::vector<Staged>& staged, SplitOutcome& out) {
        if (list_.empty()) return;
        for (size_t i = 0; i < staged.size(); ++i) {
            std::string piece_list = work_.file("piece-" + std::to_string(i + 1) + ".lst");
            std::vector<unsigned char> section;
            std::string error;
            if (!read_whole_file(piece_list, section, error) || section.empty()) continue;
            // Every trial was written as trial.wpc, so that is the name to look for in each
            // section.
            std::string text = renamed_section(section, work_.file("trial.wpc"), staged[i].to);
            if (!append_text(list_, text, error)) {
                out.status = QLXT_EXCEPTION_LIST_WRITE_FAILED;
                out.message = "appending to the exception list " + list_ + " failed: " + error;
                return;
            }
        }
    }

    const FilterLibrary& filter_;
    const SplitJob& job_;
    const WorkDir& work_;
    std::span<const uint8_t> stream_;
    SplitScan scan_;
    std::vector<size_t> line_cuts_;
    std::vector<size_t> all_cuts_;
    std::string list_;   // the user's exception list, or empty
    std::string extra_;  // the extra option of every trial
    std::string preamble_;
    long guess_ = 1;  // cut points in the previous piece
    // 0 while nothing has failed; otherwise the status that run returns.
    int failed_ = 0;
    std::string failure_message_;
    bool stray_bytes_ = false;
};

}  // namespace

std::string piece_path(const std::string& output, size_t number) {
    std::string dir_part = output.substr(0, output.size() - base_name(output).size());
    std::string name = base_name(output);
    std::string stem = stem_of(output);
    // The extension is whatever follows the stem, so stem_of must return a leading part of the
    // base name.
    std::string extension = name.substr(stem.size());
    return dir_part + stem + "-" + std::to_string(number) + extension;
}

SplitOutcome run_split(const FilterLibrary& filter, const SplitJob& job, const WorkDir& work) {
    SplitOutcome out;
    MappedFile input;
    std::string error;
    if (!input.open(job.intermediate, error)) {
        out.status = QLXT_CANNOT_OPEN_INPUT;
        out.message = "cannot read " + job.intermediate + ": " + error;
        return out;
    }
    // The stream inside the Splitter points into input's mapping, which stays until this function
    // returns.
    return Splitter(filter, job, work, input.bytes()).run();
}

}  // namespace qlxconv
