// Runs the qlxconv executable the way a user would, with its own working
// directory, standard input and temporary directory, and collects what it
// printed and how it ended.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace qlxt_cli {

struct Result {
    int status = -1;  // exit status; 128 + signal when a signal ended it
    std::string out;
    std::string err;
    long peak_kib = 0;  // its peak resident size
};

// A private place for one test: files in dir(), qlxconv's TMPDIR in tmp(),
// qlxconv started with dir() as its current directory.
class Sandbox {
  public:
    Sandbox();
    const std::string& dir() const { return root_.path(); }
    std::string file(const std::string& name) const { return root_.file(name); }
    std::string tmp() const { return root_.file("t"); }
    // What qlxconv left in its TMPDIR: nothing, once it has ended.
    std::vector<std::string> leftovers() const;

    Result run(const std::vector<std::string>& args, const std::string& stdin_bytes = "") const;

    // Later runs write their standard output to path (say /dev/full)
    // instead of a file Result.out is read from.
    void send_stdout_to(const std::string& path) { stdout_path_ = path; }

    // Variables set for every later run (LD_PRELOAD and the like).
    void set_env(const std::string& name, const std::string& value);

    // Starts qlxconv without waiting; stdout and stderr go to files in dir().
    pid_t start(const std::vector<std::string>& args) const;
    Result finish(pid_t pid) const;
    std::string err_so_far() const;

  private:
    pid_t spawn(const std::vector<std::string>& args, const std::string& in_path) const;
    qt::TempDir root_;
    std::vector<std::pair<std::string, std::string>> env_;
    std::string stdout_path_;
};

// EXPECT_TRUE(contains(text, part)) shows the whole text when it fails.
::testing::AssertionResult contains(const std::string& text, const std::string& part);

// The private directories qlxconv has in dir (".qlxconv-..."): none once
// every run there has ended.
std::vector<std::string> private_dirs(const std::string& dir);

std::string example(const std::string& name);  // path of a shipped example
std::string read_text(const std::string& path);
qt::Bytes bytes_of(const std::string& text);
std::string gzip(const std::string& bytes);  // one gzip member of bytes, made with zlib

}  // namespace qlxt_cli
