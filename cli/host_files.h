// File chores of the host side: copies, and the few questions asked about
// paths before and after a conversion.
#pragma once

#include <string>
#include <vector>

#include "exit_codes.h"

namespace qlxconv {

// Copy results: kOk, or the status that names what went wrong.
enum class CopyResult { kOk, kCannotOpenSource, kReadFailed, kWriteFailed, kInterrupted };

// Everything from one descriptor to the other, from where each stands; an
// interrupt stops it.
CopyResult copy_fd_to_fd(int from_fd, int to_fd, std::string& error);
CopyResult copy_file(const std::string& from, const std::string& to, std::string& error);
CopyResult copy_fd_to_file(int from_fd, const std::string& to, std::string& error);
CopyResult copy_file_to_fd(const std::string& from, int to_fd, std::string& error);
// Appends bytes at the end of fd (opened with O_APPEND) in as few writes as
// the system takes; when they cannot all be written, what was is cut off
// again, so the file is left as it was rather than with half a section.
bool append_whole(int fd, const std::string& bytes, std::string& error);
// Appends the whole of from to the end of to (created when missing), the
// same way.
CopyResult append_file(const std::string& from, const std::string& to, std::string& error);

void remove_tree(const std::string& path);

bool path_exists(const std::string& path);
bool is_directory(const std::string& path);
bool is_regular_file(const std::string& path);
bool same_file(const std::string& a, const std::string& b);
long long file_length(const std::string& path);         // -1 when it cannot be looked up
std::string parent_directory(const std::string& path);  // "." for a bare name
std::string base_name(const std::string& path);
std::string stem_of(const std::string& path);  // base name without its last extension

bool read_whole_fd(int fd, std::vector<unsigned char>& bytes, std::string& error);
bool read_whole_file(const std::string& path, std::vector<unsigned char>& bytes,
                     std::string& error);

}  // namespace qlxconv
