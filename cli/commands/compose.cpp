/*
 * Works out what format a private copy of the input is in and, when that format has a reader,
 * swaps the copy for a composed stream. Data runs from the reader through OptionsOver, which lays
 * the command line's settings over the document's, into StreamWriter, whose callback hands the
 * bytes to ComposedFile. Write errors travel the other way: ComposedFile remembers the first one,
 * wants_more tells the reader to stop, and finish reports it. Intermediate input skips this path
 * and is only scanned. compose_command wraps the whole in checks, a private directory and delivery
 * to a file or standard output.
 */
#include "commands/compose.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <cstdio>
#include <limits>

#include "conversion/compressed_input.h"
#include "conversion/marked_text.h"
#include "conversion/source_formats.h"
#include "exit_codes.h"
#include "host/host_files.h"
#include "host/interrupt.h"
#include "host/messages.h"
#include "host/safe_output.h"
#include "qlx26t.h"
#include "stream_writer.h"

namespace qlxconv {

namespace {

// 64 << 10 is 65536 bytes, the most that is asked for when the content has to tell the format.
constexpr size_t kSniffBytes = 64 << 10;
// A cancel is passed up as the library's code and becomes the exit status untranslated, so the two
// values must agree.
static_assert(kExitCancelled == QLXT_CANCELLED);

// The composed stream, written as the writer hands it over into a new file
// beside the private copy, and renamed over the copy once whole: the copy
// may be a hard link to the user's file, which is never written through.
class ComposedFile {
  public:
    // A copy named "source" is composed in "source.composed"; being in the same directory, it can
    // be renamed over the copy without crossing file systems.
    explicit ComposedFile(const std::string& copy) : copy_(copy), path_(copy + ".composed") {}
    ~ComposedFile() {
        if (fd_ >= 0) close(fd_);
        if (made_) unlink(path_.c_str());  // only ever this run's own file
    }
    // Two objects holding one descriptor and one path would close and unlink twice.
    ComposedFile(const ComposedFile&) = delete;
    ComposedFile& operator=(const ComposedFile&) = delete;

    bool open(std::string& error) {
        // O_EXCL makes this fail if the name is taken, so made_ is set only for a file created
        // here, which the destructor may then remove.
        fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd_ < 0) {
            error = strerror(errno);
            return false;
        }
        made_ = true;
        return true;
    }
    void write(std::string_view bytes) {
        // The callback has no way to return an error, so the first failure sticks: later bytes are
        // dropped and error_ keeps its text until finish hands it over.
        if (failed_) return;
        failed_ = write_all(fd_, bytes, error_).result != CopyResult::kOk;
    }
    bool failed() const { return failed_; }
    bool finish(std::string& error) {
        int fd = fd_;
        // Cleared before the close, so that the destructor does not close the same number again.
        fd_ = -1;
        // A write error may show up only at close, so its result decides whether the file counts
        // as whole.
        if (!failed_ && close(fd) != 0) {
            failed_ = true;
            error_ = strerror(errno);
        }
        // Reached with no failure so far; otherwise the copy keeps its old bytes and the
        // destructor unlinks the new file.
        if (!failed_ && rename(path_.c_str(), copy_.c_str()) != 0) {
            failed_ = true;
            error_ = strerror(errno);
        }
        if (failed_) {
            error = error_;
            return false;
        }
        // The file now bears the copy's name, and path_ is no longer this object's to unlink.
        made_ = false;
        return true;
    }

  private:
    std::string copy_;
    std::string path_;
    int fd_ = -1;
    bool made_ = false;
    bool failed_ = false;
    std::string error_;
};

// What the command line says wins over what the source says of itself.
class OptionsOver final : public frontend::DocumentSink {
  public:
    // All three are held by reference and must outlive this sink.
    OptionsOver(const SourceOptions& o, frontend::DocumentSink& next, const ComposedFile& out)
        : o_(o), next_(next), out_(out) {}

    void begin(frontend::SourceDocument& d) override {
        // The flag is tested rather than the text, so an empty header given on the command line
        // still replaces the document's.
        if (o_.header_given) d.header = o_.header;
        if (o_.footer_given) d.footer = o_.footer;
        // A negative left margin stands for none given, and 0 is a real value. The margins go as a
        // pair: the right one is taken on the strength of the left one alone.
        if (o_.left_margin >= 0) {
            d.layout.left_margin = o_.left_margin;
            d.layout.right_margin = o_.right_margin;
        }
        if (o_.pitch >= 0) d.layout.pitch = o_.pitch;
        next_.begin(d);
    }
    void add(frontend::Block&& b) override { next_.add(std::move(b)); }
    void note(frontend::ShownAsText&& s) override { next_.note(std::move(s)); }
    // Nothing more is read once the stream cannot be written.
    bool wants_more() const override { return !out_.failed() && next_.wants_more(); }

  private:
    const SourceOptions& o_;
    frontend::DocumentSink& next_;
    const ComposedFile& out_;
};

// An intermediate input that looks binary is refused unless --from says
// what it is; the facts go on to the hints.
Composed take_stream(const SourceOptions& o, const std::string& shown, const std::string& copy) {
    Composed c;
    std::string error;
    // A failed scan is no refusal: the status stays 0 with scanned false, and convert's stage then
    // scans the file itself.
    c.scanned = scan_input(copy, c.facts, error);
    if (c.scanned && c.facts.looks_binary() && o.from.empty())
        return {refuse(kExitDataError, binary_refusal(c.facts, shown, "intermediate"))};
    return c;
}

// Text in UTF-16 or UTF-32 is made UTF-8; binary data the name calls text
// is refused unless --from says so.
int make_readable(const SourceFormat& format, const SourceOptions& o, const InputFacts& facts,
                  const std::string& shown, const std::string& copy) {
    if (!format.plain_text) return 0;
    // A byte order mark settles the matter before the binary test, which marked text therefore
    // never meets.
    if (facts.mark != ByteOrderMark::kNone) return decode_marked_copy(shown, copy, facts.mark);
    if (facts.looks_binary() && o.from.empty())
        return refuse(kExitDataError, binary_refusal(facts, shown, format.name));
    return 0;
}

// Fills in error without printing it. The answer can be out of date by the time the input is
// copied, so the copy's own open failure is still handled separately.
int check_source(const std::string& input, std::string& error) {
    if (input == "-") return 0;
    if (!path_exists(input)) {
        error = input + " does not exist";
        return QLXT_CANNOT_OPEN_INPUT;
    }
    if (is_directory(input)) {
        error = input + " is a directory; name a file";
        return QLXT_CANNOT_OPEN_INPUT;
    }
    if (access(input.c_str(), R_OK) != 0) {
        error = input + " cannot be read (permission denied)";
        return QLXT_CANNOT_OPEN_INPUT;
    }
    return 0;
}

}  // namespace

// The early returns set only the status and leave composed false, so a caller must test status
// before it reads composed as "intermediate already".
Composed compose_copy(const SourceOptions& o, const std::string& name, const std::string& shown,
                      const std::string& copy, bool whole) {
    SourceBytes source_bytes;
    // Must come first: the guesses below go by the name and mark in source_bytes, not by the name
    // passed in.
    if (int s = unpack_copy(name, shown, copy, source_bytes)) return {s};
    const SourceFormat* format = nullptr;
    const char* guessed_from = nullptr;
    bool by_extension = false;
    if (!o.from.empty()) {
        format = find_format(o.from);
    } else {
        FormatGuess g = guess_by_name(source_bytes.name);
        format = g.format;
        guessed_from = g.from;
        by_extension = g.by_extension;
    }
    // A format without a reader is the intermediate one, whose copy stays as it is.
    if (format != nullptr && format->read == nullptr) return take_stream(o, shown, copy);

    std::vector<unsigned char> raw;
    std::string error;
    if (format == nullptr) {
        // The start of a file tells its kind; an intermediate file of any
        // size is then passed on without being read whole.
        if (!read_file_start(copy, kSniffBytes, raw, error))
            return {refuse(QLXT_READ_ERROR, "reading " + shown + " failed: " + error)};
        FormatGuess g =
            guess_format(source_bytes.name,
                         std::string_view(reinterpret_cast<const char*>(raw.data()), raw.size()),
                         source_bytes.facts.mark);
        format = g.format;
        guessed_from = g.from;
        // The guess is used unchecked, so guess_format has to name some format for whatever
        // content it gets.
        if (format->read == nullptr) return take_stream(o, shown, copy);
    }
    // Only a source is looked at for binary data: an intermediate file went
    // on above, to be scanned as the filter reads it.
    if (!scan_input(copy, source_bytes.facts, error, ScanAs::kSource))
        return {refuse(QLXT_READ_ERROR, "reading " + shown + " failed: " + error)};
    if (int s = make_readable(*format, o, source_bytes.facts, shown, copy)) return {s};
    raw = {};
    // Null when --from decided the format, and then there is no guess to tell. A refused input has
    // returned by now, so it gets no such line either.
    if (guessed_from != nullptr) {
        std::string guess =
            "reading " + shown + " as " + format->name + " (guessed from " + guessed_from + ")";
        // A known extension is what the user chose the name by: no news.
        if (by_extension)
            detail(guess);
        else
            note(guess);
    }

    // Gathered while reading and printed only once the stream is in place, so a failed or
    // cancelled run shows none.
    std::vector<std::string> reader_warnings;
    Source source{format->name, copy, shown, &o, name, source_bytes.unpacked, &reader_warnings};
    ComposedFile out(copy);
    if (!out.open(error))
        return {refuse(kExitHostIo, "cannot write the composed stream of " + shown + ": " + error)};
    frontend::CharacterEncoder encoder;
    // With whole, the limit is the largest int instead of kMaxPages. The callback refers to out,
    // which is declared earlier and so outlives the writer.
    frontend::StreamWriter writer(encoder,
                                  whole ? std::numeric_limits<int>::max() : frontend::kMaxPages,
                                  [&out](std::string_view bytes) { out.write(bytes); });
    OptionsOver sink(o, writer, out);
    // A cancel is said once, by the command.
    if (int s = format->read(source, sink, error))
        return {s == QLXT_CANCELLED ? s : refuse(s, error)};
    // Has to precede out.finish, which closes the file the writer's callback writes to.
    frontend::Stream stream = writer.finish();
    // Tested before out.finish, so a cancel is reported as one even if a write failed too, and the
    // copy is not replaced.
    if (interrupted()) return {QLXT_CANCELLED};
    if (!out.finish(error))
        return {refuse(kExitHostIo, "cannot write the composed stream of " + shown + ": " + error)};
    Composed c;
    for (const std::string& w : reader_warnings) note(shown + ": warning: " + w);
    for (const frontend::Warning& w : stream.warnings.list()) {
        // The page limit is the one warning not printed here; its text goes to the caller, and cut
        // below is derived from that text being non-empty.
        if (w.kind == frontend::WarningKind::kPageLimit)
            c.cut_report = frontend::describe(w);
        else
            note(shown + ": warning: " + frontend::describe(w));
    }
    c.composed = true;
    c.cut = !c.cut_report.empty();
    c.page_ends = std::move(stream.page_ends);
    return c;
}

CommandResult compose_command(const CommandLine& line) {
    const std::string& input = line.operands[0];
    // From here on an empty output means standard output, whether "-" or nothing was given.
    std::string output = line.output == "-" ? "" : line.output;
    std::string shown = shown_input(input);
    std::string error;
    if (int s = check_source(input, error)) return {s, error};
    if (!output.empty() && input != "-" && same_file(input, output))
        return {QLXT_CANNOT_CREATE_OUTPUT,
                output + " is the input file itself; choose another output path"};
    if (!output.empty() && is_directory(output))
        return {QLXT_CANNOT_CREATE_OUTPUT, output + " is a directory; name a file"};
    // A device or a pipe would be replaced by a file of the same name.
    if (!output.empty() && path_exists(output) && !is_regular_file(output))
        return {QLXT_CANNOT_CREATE_OUTPUT,
                output + " is not a regular file; leave out -o to write to standard output"};

    // Done before the private directory exists, so that a cancel ends in one of the returns below,
    // where the directory object is destroyed in the normal way.
    install_interrupt_handlers();
    PrivateDir work;
    if (!work.create(temp_base(), error)) return {kExitHostIo, error};
    std::string copy = work.file("source");
    CopyResult r =
        input == "-" ? copy_fd_to_file(STDIN_FILENO, copy, error) : copy_file(input, copy, error);
    if (r == CopyResult::kInterrupted) return {QLXT_CANCELLED, "interrupted; nothing written"};
    if (r == CopyResult::kCannotOpenSource)
        return {QLXT_CANNOT_OPEN_INPUT, "cannot open " + shown + ": " + error};
    if (r == CopyResult::kReadFailed)
        return {QLXT_READ_ERROR, "reading " + shown + " failed: " + error};
    if (r != CopyResult::kOk) return {kExitHostIo, "cannot copy " + shown + ": " + error};

    // Without whole the page limit applies, and any text past it is reported at the end.
    Composed c = compose_copy(line.conversion.source, input, shown, copy);
    if (c.status == QLXT_CANCELLED) return {QLXT_CANCELLED, "interrupted; nothing written"};
    // compose_copy has printed its message already, so only the status goes back. A cancel is the
    // exception, worded just above.
    if (c.status != 0) return {c.status};
    if (!c.composed)
        return {kExitUsage, shown +
                                " is an intermediate file already: nothing to compose "
                                "(give --from to read it as another format)"};

    if (output.empty()) {
        r = copy_file_to_stdout(copy, error);
        if (r == CopyResult::kInterrupted)
            return {QLXT_CANCELLED,
                    "interrupted while the stream was written to standard output: what "
                    "reached it is incomplete"};
        if (r != CopyResult::kOk)
            return {kExitHostIo, "writing to standard output failed: " + error};
    } else {
        std::vector<unsigned char> stream;
        if (!read_whole_file(copy, stream, error))
            return {kExitHostIo, "cannot read the composed stream back: " + error};
        // The last look for a cancel before the output is touched, which is what lets the message
        // promise that it was not.
        if (interrupted()) return {QLXT_CANCELLED, "interrupted; " + output + " untouched"};
        std::string bytes(stream.begin(), stream.end());
        if (!publish_bytes(output, bytes, error))
            return {kExitHostIo,
                    "cannot write " + output + ": " + error + " (" + output + " is as it was)"};
    }
    // A cut stream has been delivered by now: the warning and the non-zero status tell that it is
    // incomplete, not that nothing was written.
    if (!c.cut) return {kExitOk};
    note(shown + ": warning: " + c.cut_report +
         "; 'qlxconv convert --split' converts all of it into several documents");
    return {QLXT_PAGE_INDEX_FULL};
}

}  // namespace qlxconv
