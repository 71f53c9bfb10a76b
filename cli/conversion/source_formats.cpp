#include "conversion/source_formats.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <cctype>

#include "exit_codes.h"
#include "format/stream_bytes.h"
#include "host/host_files.h"
#include "host/interrupt.h"
#include "host/pandoc_runner.h"
#include "host/safe_output.h"
#include "markdown_reader.h"
#include "pandoc_reader.h"
#include "qlx26t.h"
#include "text_reader.h"

namespace qlxconv {

namespace {

// The private copy in bounded pieces; an interrupt ends it early, which the
// caller then says.
class FileBytes final : public frontend::SourceBytes {
  public:
    explicit FileBytes(const std::string& path) : fd_(open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
        if (fd_ < 0) error_ = strerror(errno);
    }
    ~FileBytes() {
        if (fd_ >= 0) close(fd_);
    }
    FileBytes(const FileBytes&) = delete;
    FileBytes& operator=(const FileBytes&) = delete;

    long read(char* into, size_t n) override {
        if (interrupted()) return 0;
        for (;;) {
            ssize_t got = fd_ < 0 ? -1 : ::read(fd_, into, n);
            if (got >= 0) return static_cast<long>(got);
            if (errno != EINTR) break;
        }
        error_ = strerror(errno);
        return -1;
    }
    bool restart() override { return fd_ >= 0 && lseek(fd_, 0, SEEK_SET) == 0; }
    const std::string& failure() const { return error_; }

  private:
    int fd_;
    std::string error_;
};

int read_failed(const Source& s, const FileBytes& in, std::string& error) {
    error = "reading " + s.name + " failed: " + in.failure();
    return QLXT_READ_ERROR;
}

int read_text_source(const Source& s, frontend::DocumentSink& sink, std::string& error) {
    frontend::TextOptions o;
    o.reflow = s.options != nullptr && s.options->reflow;
    FileBytes in(s.path);
    return frontend::read_text(in, o, sink) ? 0 : read_failed(s, in, error);
}

int read_markdown_source(const Source& s, frontend::DocumentSink& sink, std::string& error) {
    FileBytes in(s.path);
    return frontend::read_markdown(in, sink) ? 0 : read_failed(s, in, error);
}

int read_commonmark_source(const Source& s, frontend::DocumentSink& sink, std::string& error) {
    FileBytes in(s.path);
    return frontend::read_markdown(in, sink, {}, frontend::MarkdownDialect::kCommonMark)
               ? 0
               : read_failed(s, in, error);
}

// The private copy's name means nothing to the user.
std::string as_the_user_named_it(std::string text, const Source& s, const std::string& file) {
    for (size_t at; (at = text.find(file)) != std::string::npos;)
        text.replace(at, file.size(), s.name);
    return text;
}

// pandoc's own words for a file the document names that it did not read.
constexpr std::string_view kIncludeNotRead = "Could not load include file ";
// pandoc's warnings beyond these are counted, not said.
constexpr size_t kPandocWarningsSaid = 5;

// What the user needs of pandoc's warnings: an include the sandbox kept out
// named with the way to let it in, every other one as pandoc said it.
void pass_on_warnings(const PandocRun& run, const Source& s, const std::string& file) {
    if (s.warnings == nullptr) return;
    bool trusted = s.options != nullptr && s.options->trust_input;
    size_t said = 0;
    for (const std::string& raw : run.warnings) {
        if (said == kPandocWarningsSaid) break;
        std::string w = as_the_user_named_it(raw, s, file);
        if (!trusted && w.compare(0, kIncludeNotRead.size(), kIncludeNotRead) == 0) {
            std::string rest = w.substr(kIncludeNotRead.size());
            size_t at = rest.find(" at ");
            std::string file = rest.substr(0, at);
            std::string where = at == std::string::npos ? "" : " (named" + rest.substr(at) + ")";
            s.warnings->push_back(file + " was not read" + where +
                                  ": pandoc runs sandboxed; --trust-input lets it read the files "
                                  "a document names");
        } else {
            s.warnings->push_back("pandoc: " + w);
        }
        ++said;
    }
    if (run.warnings.size() > said)
        s.warnings->push_back("pandoc: " + std::to_string(run.warnings.size() - said) +
                              " more warnings");
}

// pandoc turns the private copy into its JSON document; the row's name is
// the format pandoc is told the input is in. A trusted input is read where
// the user keeps it, so that what it names is found beside it.
int read_pandoc_source(const Source& s, frontend::DocumentSink& sink, std::string& error) {
    qlxconv::PandocLimits limits;
    limits.cancelled = interrupted;
    std::string file = s.path;
    if (s.options != nullptr && s.options->trust_input) {
        limits.trusted = true;
        if (!s.input.empty() && s.input != "-") {
            // What a compressed input holds is only in the private copy.
            std::string input = absolute_path(s.input);
            if (!s.unpacked) file = input;
            limits.working_directory = parent_directory(input);
        }
    }
    PandocRun run = run_pandoc(s.format, file, limits);
    if (!run.ok) {
        if (interrupted()) return QLXT_CANCELLED;
        error = as_the_user_named_it(run.error, s, file);
        bool missing = run.error.find("apt-get install pandoc") != std::string::npos;
        return missing ? kExitNoLibrary : QLXT_READ_ERROR;
    }
    pass_on_warnings(run, s, file);
    frontend::PandocRead read = frontend::read_pandoc_json(run.json);
    if (!read.ok) {
        error = s.name + ": " + read.error;
        return QLXT_READ_ERROR;
    }
    // pandoc's document is whole in memory already: it goes on in one piece.
    frontend::send_document(read.document, sink);
    return 0;
}

constexpr SourceFormat kFormats[] = {
    {"intermediate", " .int ", nullptr},
    {"text", " .txt .text ", read_text_source, true},
    {"markdown", " .md .markdown .mdown .mkd ", read_markdown_source, true},
    // Without GitHub's tables, strikethrough, task lists and bare autolinks:
    // only when asked for.
    {"commonmark", " ", read_commonmark_source, true},
    {"docx", " .docx ", read_pandoc_source},
    {"odt", " .odt ", read_pandoc_source},
    {"rtf", " .rtf ", read_pandoc_source},
    {"html", " .html .htm .xhtml ", read_pandoc_source},
    {"epub", " .epub ", read_pandoc_source},
    {"latex", " .tex .latex .ltx ", read_pandoc_source},
    {"rst", " .rst ", read_pandoc_source},
    {"org", " .org ", read_pandoc_source},
    {"docbook", " .dbk .docbook ", read_pandoc_source},
    {"textile", " .textile ", read_pandoc_source},
    {"mediawiki", " .wiki .mediawiki ", read_pandoc_source},
    {"fb2", " .fb2 ", read_pandoc_source},
    {"opml", " .opml ", read_pandoc_source},
    {"ipynb", " .ipynb ", read_pandoc_source},
    {"muse", " .muse ", read_pandoc_source},
    {"t2t", " .t2t ", read_pandoc_source},
    {"csv", " .csv ", read_pandoc_source},
    // Markdown as pandoc reads it, with footnotes and the like: only when
    // asked for, as .md is read above.
    {"gfm", " ", read_pandoc_source},
    {"commonmark_x", " ", read_pandoc_source},
};

constexpr const SourceFormat& kIntermediate = kFormats[0];
constexpr const SourceFormat& kText = kFormats[1];

std::string lower_extension(const std::string& name) {
    std::string base = base_name(name);
    size_t dot = base.rfind('.');
    if (dot == std::string::npos || dot == 0) return "";
    std::string ext = base.substr(dot);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

// Formats pandoc reads that say what they are in their first bytes. The
// packaged ones are zip archives whose first entry names the format: an
// OpenDocument's or an EPUB's stored "mimetype", an Office document's
// "[Content_Types].xml" (30 bytes in, after the entry's local header).
struct Signature {
    const char* format;
    size_t offset;
    std::string_view bytes;
};

constexpr size_t kFirstZipEntryName = 30;

constexpr Signature kSignatures[] = {
    {"odt", kFirstZipEntryName, "mimetypeapplication/vnd.oasis.opendocument.text"},
    {"epub", kFirstZipEntryName, "mimetypeapplication/epub+zip"},
    {"docx", kFirstZipEntryName, "[Content_Types].xml"},
    {"rtf", 0, "{\\rtf"},
};

const SourceFormat* by_signature(std::string_view bytes) {
    constexpr std::string_view kZip = "PK\x03\x04";
    for (const Signature& sig : kSignatures) {
        if (sig.offset == kFirstZipEntryName && bytes.substr(0, kZip.size()) != kZip) continue;
        if (bytes.size() < sig.offset || bytes.substr(sig.offset, sig.bytes.size()) != sig.bytes)
            continue;
        return find_format(sig.format);
    }
    return nullptr;
}

bool looks_like_text(std::string_view bytes) {
    if (bytes.find('\n') == std::string_view::npos) return false;
    for (unsigned char b : bytes) {
        if (b < 0x20 && !text_may_hold(b)) return false;
    }
    return true;
}

}  // namespace

std::span<const SourceFormat> source_formats() {
    return kFormats;
}

const SourceFormat* find_format(std::string_view name) {
    for (const SourceFormat& f : kFormats) {
        if (name == f.name) return &f;
    }
    return nullptr;
}

std::string format_names() {
    std::string s;
    for (const SourceFormat& f : kFormats) s += (s.empty() ? "" : ", ") + std::string(f.name);
    return s;
}

FormatGuess guess_by_name(const std::string& name) {
    std::string ext = lower_extension(name);
    if (ext.empty()) return {nullptr, "its content"};
    for (const SourceFormat& f : kFormats) {
        if (std::string_view(f.extensions).find(" " + ext + " ") != std::string_view::npos)
            return {&f, "its name", true};
    }
    return {nullptr, "its content"};
}

FormatGuess guess_format(const std::string& name, std::string_view bytes, ByteOrderMark mark) {
    FormatGuess g = guess_by_name(name);
    if (g.format != nullptr) return g;
    if (mark != ByteOrderMark::kNone) return {&kText, "its content"};
    // Before the token test: compressed bytes may hold an ESC GS by chance.
    if (const SourceFormat* f = by_signature(bytes)) return {f, "its content"};
    constexpr char kTokenStart[] = {static_cast<char>(kEsc), static_cast<char>(kGs), 0};
    if (bytes.find(kTokenStart) != std::string_view::npos) return {&kIntermediate, "its content"};
    if (looks_like_text(bytes)) return {&kText, "its content"};
    return {&kIntermediate, "its content"};
}

}  // namespace qlxconv
