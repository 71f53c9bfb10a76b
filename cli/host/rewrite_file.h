// A private file rewritten through a step, a piece at a time: gzip's
// unpacking, a text's decoding. Memory stays the same for any size.
#pragma once

#include <string>
#include <string_view>

namespace qlxconv {

// Where a step puts what it makes; false once it cannot take more.
class ByteSink {
  public:
    virtual ~ByteSink() = default;
    virtual bool put(std::string_view bytes) = 0;
};

class ByteStep {
  public:
    virtual ~ByteStep() = default;
    // What the step makes of the next bytes goes to out; false with the
    // reason in error when the bytes are not what the step reads (or out
    // took no more, which the sink knows).
    virtual bool take(std::string_view in, ByteSink& out, std::string& error) = 0;
    // At the end of the input: what is left, or false when it ended too soon.
    virtual bool finish(ByteSink& out, std::string& error) = 0;
};

enum class Rewritten { kOk, kRefused, kReadFailed, kWriteFailed, kInterrupted };

// Reads path through step into a new file beside it and renames that over
// path, which must be a name of qlxconv's own in its private directory: a
// hard link there to the user's file is replaced, never written through.
// Whatever happens short of kOk, path is as it was and the new file is gone.
// kRefused: the step's reason is in error.
Rewritten rewrite_through(const std::string& path, ByteStep& step, std::string& error);

// The exit status of a rewrite, with its one line said: 0 for kOk and for
// kRefused, which only the step's owner can judge. doing names the step in
// the message ("unpack", "decode"); shown is the input as the user named it.
int rewrite_status(Rewritten r, const char* doing, const std::string& shown,
                   const std::string& path, const std::string& error);

}  // namespace qlxconv
