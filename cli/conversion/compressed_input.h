// A compressed input: gzip is unpacked into the private directory and read
// as what it holds; bzip2, xz and zstd are refused with the command that
// unpacks them.
#pragma once

#include <zlib.h>

#include <string>
#include <vector>

#include "conversion/input_hints.h"
#include "host/rewrite_file.h"

namespace qlxconv {

// The private copy of an input as its format will read it.
struct SourceBytes {
    std::string name;  // what its format is guessed from: without ".gz" once unpacked
    InputFacts facts;  // of its first bytes: a compression, a byte-order mark
    bool unpacked = false;
};

// Looks at the head of copy, the private copy of the input `name` (shown as
// `shown`), and unpacks it in place when it is gzip. 0, or the exit status
// with its message said (a cancel is not said).
int unpack_copy(const std::string& name, const std::string& shown, const std::string& copy,
                SourceBytes& out);

// The name of what a compressed file holds: "notes.md.gz" is "notes.md".
std::string name_inside(const std::string& name);

// gzip's members one after another, as gunzip reads them; zero bytes after
// the last are padding. take() and finish() say in error what is wrong.
class GunzipStep final : public ByteStep {
  public:
    GunzipStep();
    ~GunzipStep() override;
    GunzipStep(const GunzipStep&) = delete;
    GunzipStep& operator=(const GunzipStep&) = delete;

    bool take(std::string_view in, ByteSink& out, std::string& error) override;
    bool finish(ByteSink& out, std::string& error) override;

  private:
    enum class At { kMember, kAfterMember, kPadding };
    bool inflate_some(std::string_view in, size_t& pos, ByteSink& out, std::string& error);

    z_stream z_{};
    bool ready_ = false;
    At at_ = At::kMember;
    std::vector<unsigned char> out_;
};

}  // namespace qlxconv
