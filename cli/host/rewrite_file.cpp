/*
 * Streams a file through a ByteStep into a new file beside it, then renames that over the
 * original. pump_through feeds the step pieces of input, and the step pushes its output into a
 * FileSink. The sink remembers its first failure, which is how a failed write is told from input
 * the step refused. rewrite_status turns the outcome into an exit status.
 */
#include "host/rewrite_file.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <vector>

#include "exit_codes.h"
#include "host/host_files.h"
#include "host/interrupt.h"
#include "host/messages.h"
#include "qlx26t.h"

namespace qlxconv {

namespace {

constexpr size_t kPieceBytes = 64 << 10;

class FileSink final : public ByteSink {
  public:
    explicit FileSink(int fd) : fd_(fd) {}
    bool put(std::string_view bytes) override {
        // Once a write has failed, nothing more is written and the first reason stays, even if the
        // step ignores the false it got.
        if (result_ != CopyResult::kOk) return false;
        result_ = write_all(fd_, bytes, error_, true).result;
        return result_ == CopyResult::kOk;
    }
    CopyResult result() const { return result_; }
    const std::string& error() const { return error_; }

  private:
    // Borrowed: rewrite_through opens and closes it.
    int fd_;
    CopyResult result_ = CopyResult::kOk;
    std::string error_;
};

Rewritten sink_failure(const FileSink& sink, std::string& error) {
    if (sink.result() == CopyResult::kInterrupted) return Rewritten::kInterrupted;
    error = sink.error();
    return Rewritten::kWriteFailed;
}

Rewritten pump_through(int in, ByteStep& step, FileSink& sink, std::string& error) {
    std::vector<char> piece(kPieceBytes);
    for (;;) {
        if (interrupted()) return Rewritten::kInterrupted;
        ssize_t got = read(in, piece.data(), piece.size());
        // Back to the top of the loop, where the interrupt flag is looked at before reading again.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            error = strerror(errno);
            return Rewritten::kReadFailed;
        }
        // A read of 0 bytes is the end of the input, so finish runs once, after the last take; an
        // empty file goes straight to it.
        bool ok = got == 0 ? step.finish(sink, error)
                           : step.take({piece.data(), static_cast<size_t>(got)}, sink, error);
        // Asked before ok, since a step also returns false when the sink takes no more, and that
        // would pass for kRefused.
        if (sink.result() != CopyResult::kOk) return sink_failure(sink, error);
        if (!ok) return Rewritten::kRefused;
        if (got == 0) return Rewritten::kOk;
    }
}

}  // namespace

Rewritten rewrite_through(const std::string& path, ByteStep& step, std::string& error) {
    int in = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        error = strerror(errno);
        return Rewritten::kReadFailed;
    }
    // O_EXCL: a file of this name that is not ours is never written into.
    std::string fresh = path + ".new";
    int out = open(fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0) {
        error = strerror(errno);
        close(in);
        return Rewritten::kWriteFailed;
    }
    FileSink sink(out);
    Rewritten r = pump_through(in, step, sink, error);
    close(in);
    // A late write error may show only here. It replaces kOk alone, so an earlier failure keeps
    // its own reason.
    if (close(out) != 0 && r == Rewritten::kOk) {
        error = strerror(errno);
        r = Rewritten::kWriteFailed;
    }
    // Until this rename path still names the old file, so every failure above leaves it untouched.
    if (r == Rewritten::kOk && rename(fresh.c_str(), path.c_str()) != 0) {
        error = strerror(errno);
        r = Rewritten::kWriteFailed;
    }
    // Reached only when the open above created the file, so another's file of that name is not
    // removed.
    if (r != Rewritten::kOk) unlink(fresh.c_str());
    return r;
}

int rewrite_status(Rewritten r, const char* doing, const std::string& shown,
                   const std::string& path, const std::string& error) {
    switch (r) {
        case Rewritten::kOk:
        case Rewritten::kRefused:
            return 0;
        case Rewritten::kReadFailed:
            return refuse(QLXT_READ_ERROR, "reading " + shown + " failed: " + error);
        case Rewritten::kWriteFailed:
            return refuse(kExitHostIo, std::string("cannot ") + doing + " " + shown + " into " +
                                           parent_directory(path) + ": " + error);
        case Rewritten::kInterrupted:
            return QLXT_CANCELLED;
    }
    return kExitHostIo;
}

}  // namespace qlxconv
