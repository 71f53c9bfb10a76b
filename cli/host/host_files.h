// File chores of the host side: copies, and the few questions asked about
// paths before and after a conversion.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

#include "exit_codes.h"

namespace qlxconv {

// Copy results: kOk, or the status that names what went wrong.
enum class CopyResult { kOk, kCannotOpenSource, kReadFailed, kWriteFailed, kInterrupted };

// How far write_all got: kOk with every byte, else why it stopped.
struct Written {
    CopyResult result = CopyResult::kOk;  // kOk, kWriteFailed, or kInterrupted
    size_t bytes = 0;                     // what reached the descriptor either way
};

// All of data to fd, continuing short writes and retrying calls a signal
// interrupted; when stoppable, the user's interrupt ends it. On a failure
// error says why and errno keeps the reason (ENOSPC for a write of nothing).
Written write_all(int fd, std::string_view data, std::string& error, bool stoppable = false);

// Everything from one descriptor to the other, from where each stands; an
// interrupt stops it.
CopyResult copy_fd_to_fd(int from_fd, int to_fd, std::string& error);
CopyResult copy_file(const std::string& from, const std::string& to, std::string& error);
CopyResult copy_fd_to_file(int from_fd, const std::string& to, std::string& error);
// Whether standard output is a pipe whose reader has gone (as `| head`
// leaves it): writing there failed because nobody wants more, which ends a
// command quietly, not an I/O error.
bool stdout_reader_gone();
// Standard output's one writer, for bytes in memory or a whole file. What
// stdio still holds for it goes first, so that the two keep their order;
// then the bytes go straight to its descriptor. An interrupt stops it.
CopyResult write_stdout(std::string_view bytes, std::string& error);
CopyResult copy_file_to_stdout(const std::string& from, std::string& error);
// Appends bytes at the end of fd (opened with O_APPEND) in as few writes as
// the system takes; when they cannot all be written, what was is cut off
// again, so the file is left as it was rather than with half a section.
bool append_whole(int fd, const std::string& bytes, std::string& error);
// Appends the whole of from to the end of to (created when missing), the
// same way.
CopyResult append_file(const std::string& from, const std::string& to, std::string& error);

bool path_exists(const std::string& path);
bool is_directory(const std::string& path);
bool is_regular_file(const std::string& path);
bool same_file(const std::string& a, const std::string& b);
long long file_length(const std::string& path);         // -1 when it cannot be looked up
std::string parent_directory(const std::string& path);  // "." for a bare name
std::string base_name(const std::string& path);
// $TMPDIR, or /tmp: where work with no output directory of its own goes.
std::string temp_base();
std::string stem_of(const std::string& path);  // base name without its last extension

bool read_whole_fd(int fd, std::vector<unsigned char>& bytes, std::string& error);
// Writes bytes to a new file beside path, flushed to the disk, and renames
// it over path: path holds what it held or all of bytes, however the run
// ends. A file that was there keeps its permissions; through a symbolic
// link the file it names is replaced.
bool replace_file(const std::string& path, std::string_view bytes, std::string& error);
// Sets the file's bytes on their way to disk and returns without waiting for
// them, so that the fsync that makes it durable later finds them written.
// Only a hint: a file it cannot open is left alone.
void start_writeback(const std::string& path);
// The mode a new file gets: 0666 less the umask.
mode_t new_file_mode();

// At most the first limit bytes.
bool read_file_start(const std::string& path, size_t limit, std::vector<unsigned char>& bytes,
                     std::string& error);
bool read_whole_file(const std::string& path, std::vector<unsigned char>& bytes,
                     std::string& error);

// The full path of a program found on PATH; empty when there is none.
std::string find_program(const std::string& name);

// $XDG_CACHE_HOME/qlxconv, or ~/.cache/qlxconv, created (mode 0700) when
// missing; empty with a message when neither can be used.
std::string user_cache_directory(std::string& error);

}  // namespace qlxconv
