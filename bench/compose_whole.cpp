// The compose stage of `qlxconv convert --split` on its own: a Markdown file
// read in the reader's pieces and composed into one stream with no page
// limit, handed to a file as the writer gives it, as qlxconv does.
//   qlx26t_compose_whole [--text | --commonmark] [--word-by-word] FILE OUT
// prints the source's bytes, the stream's and its pages, then the writer's
// warnings; the file is read as GitHub's Markdown (`--from markdown`),
// --commonmark reads it as strict CommonMark and --text as text instead,
// --word-by-word holds every word against the page (the same stream, more
// slowly).
// `qlxconv compose` stops at one document's page limit; this composes all
// of it. OUT must not exist: the stream goes to OUT.partial, linked as OUT
// once whole, so that no run replaces a file or leaves half a stream as OUT.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "markdown_reader.h"
#include "stream_writer.h"
#include "text_reader.h"

namespace {

class FileBytes final : public frontend::SourceBytes {
  public:
    explicit FileBytes(int fd) : fd_(fd) {}
    long read(char* into, size_t n) override {
        for (;;) {
            ssize_t got = ::read(fd_, into, n);
            if (got >= 0 || errno != EINTR) return static_cast<long>(got);
        }
    }
    bool restart() override { return lseek(fd_, 0, SEEK_SET) == 0; }

  private:
    int fd_;
};

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t put = ::write(fd, bytes.data(), bytes.size());
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        bytes.remove_prefix(static_cast<size_t>(put));
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    bool text = false, word_by_word = false;
    auto dialect = frontend::MarkdownDialect::kGitHub;
    int first = 1;
    for (; first < argc && argv[first][0] == '-'; ++first) {
        if (std::strcmp(argv[first], "--text") == 0)
            text = true;
        else if (std::strcmp(argv[first], "--commonmark") == 0)
            dialect = frontend::MarkdownDialect::kCommonMark;
        else if (std::strcmp(argv[first], "--word-by-word") == 0)
            word_by_word = true;
        else
            break;
    }
    if (argc - first != 2) {
        std::fprintf(
            stderr,
            "usage: qlx26t_compose_whole [--text | --commonmark] [--word-by-word] FILE OUT\n");
        return 2;
    }
    const char* in_path = argv[first];
    const char* out_path = argv[first + 1];
    int in = open(in_path, O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        std::fprintf(stderr, "qlx26t_compose_whole: %s: %s\n", in_path, std::strerror(errno));
        return 1;
    }
    const std::string partial = std::string(out_path) + ".partial";
    int out = open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0) {
        std::fprintf(stderr, "qlx26t_compose_whole: %s: %s\n", partial.c_str(),
                     std::strerror(errno));
        return 1;
    }
    FileBytes source(in);
    size_t written = 0;
    bool failed = false;
    frontend::CharacterEncoder encoder;
    frontend::StreamWriter writer(encoder, std::numeric_limits<int>::max(),
                                  [&](std::string_view bytes) {
                                      failed = failed || !write_all(out, bytes);
                                      written += bytes.size();
                                  });
    if (word_by_word) writer.word_by_word();
    bool read = text ? frontend::read_text(source, {}, writer)
                     : frontend::read_markdown(source, writer, {}, dialect);
    frontend::Stream stream = writer.finish();
    off_t size = lseek(in, 0, SEEK_END);
    failed = failed || close(out) != 0;
    bool published = read && !failed && link(partial.c_str(), out_path) == 0;
    int link_error = errno;
    unlink(partial.c_str());  // this run's own file, made above
    if (!read || failed) {
        std::fprintf(stderr, "qlx26t_compose_whole: %s failed\n", read ? "writing" : "reading");
        return 1;
    }
    if (!published) {
        std::fprintf(stderr, "qlx26t_compose_whole: %s: %s\n", out_path, std::strerror(link_error));
        return 1;
    }
    std::printf("%lld bytes of %s, %zu bytes of stream, %d pages\n", static_cast<long long>(size),
                text ? "text" : "Markdown", written, stream.pages);
    for (const frontend::Warning& w : stream.warnings.list())
        std::printf("warning: %s\n", frontend::describe(w).c_str());
    return 0;
}
