/*
 * Unpacks a gzip input in place and refuses the other compressions with a command the user can
 * run. unpack_copy scans the head of the private copy, sends it through GunzipStep, then scans
 * again, because the first facts describe the packed bytes. GunzipStep keeps its zlib stream and
 * its place among the members between calls of take, so the data may be split into chunks at any
 * byte. finish belongs after the last take, since only there does a missing end show.
 */
#include "conversion/compressed_input.h"

#include <cctype>

#include "exit_codes.h"
#include "host/host_files.h"
#include "host/messages.h"
#include "qlx26t.h"

namespace qlxconv {

namespace {

constexpr size_t kOutBytes = 64 << 10;
// A gzip wrapper only (16), with the largest window (15).
constexpr int kGzipWindowBits = 16 + MAX_WBITS;

// The name as a shell takes it, for a command the user may copy.
std::string shell_word(const std::string& name) {
    // A leading dash would be read as an option, so such a name is not plain even when its
    // characters are.
    bool plain = !name.empty() && name[0] != '-';
    for (unsigned char c : name) {
        if (!std::isalnum(c) &&
            std::string_view("._/+-,:@%").find(static_cast<char>(c)) == std::string_view::npos)
            plain = false;
    }
    if (plain) return name;
    std::string quoted = "'";
    // A quote cannot stand inside single quotes: it closes them, adds an escaped one and opens
    // them again, so it's.xz becomes 'it'\''s.xz'. A name such as -a.xz becomes ./'-a.xz'.
    for (char c : name) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return (name[0] == '-' ? "./" : "") + quoted + "'";
}

std::string compressed_refusal(Compression c, const std::string& name, const std::string& shown) {
    std::string program = unpack_program(c);
    std::string how = name == "-" ? "pipe it through " + program + " -c first"
                                  : "unpack it first: " + program + " -k " + shell_word(name);
    return shown + " is compressed with " + compression_name(c) + "; " + how;
}

int unpack_gzip(const std::string& shown, const std::string& copy) {
    GunzipStep step;
    std::string error;
    Rewritten r = rewrite_through(copy, step, error);
    if (r == Rewritten::kRefused) return refuse(kExitDataError, shown + " " + error);
    return rewrite_status(r, "unpack", shown, copy, error);
}

}  // namespace

std::string name_inside(const std::string& name) {
    std::string base = base_name(name);
    // A base name of .gz alone has nothing before the suffix, so it stays whole.
    if (base.size() <= 3) return name;
    std::string ext = name.substr(name.size() - 3);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".gz" ? name.substr(0, name.size() - 3) : name;
}

int unpack_copy(const std::string& name, const std::string& shown, const std::string& copy,
                SourceBytes& out) {
    out = SourceBytes{name, {}, false};
    std::string error;
    if (!scan_input(copy, out.facts, error, ScanAs::kHead))
        return refuse(QLXT_READ_ERROR, "reading " + shown + " failed: " + error);
    Compression c = out.facts.compression;
    if (c == Compression::kNone) return 0;
    if (c != Compression::kGzip) return refuse(kExitDataError, compressed_refusal(c, name, shown));
    if (int s = unpack_gzip(shown, copy)) return s;
    out.name = name_inside(name);
    out.unpacked = true;
    if (!scan_input(copy, out.facts, error, ScanAs::kHead))
        return refuse(QLXT_READ_ERROR, "reading what " + shown + " unpacks to failed: " + error);
    c = out.facts.compression;
    if (c != Compression::kNone)
        return refuse(kExitDataError, shown + " holds data compressed with " + compression_name(c) +
                                          " inside its gzip; unpack both first");
    return 0;
}

GunzipStep::GunzipStep() : out_(kOutBytes) {
    // A constructor cannot return a failure, so ready_ carries it to take, which reports it.
    ready_ = inflateInit2(&z_, kGzipWindowBits) == Z_OK;
}

GunzipStep::~GunzipStep() {
    if (ready_) inflateEnd(&z_);
}

// Inflates from in[pos] until the input is used up or the member ends.
bool GunzipStep::inflate_some(std::string_view in, size_t& pos, ByteSink& out, std::string& error) {
    z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data() + pos));
    z_.avail_in = static_cast<uInt>(in.size() - pos);
    for (;;) {
        z_.next_out = out_.data();
        z_.avail_out = static_cast<uInt>(out_.size());
        int r = inflate(&z_, Z_NO_FLUSH);
        size_t made = out_.size() - z_.avail_out;
        if (made > 0 && !out.put({reinterpret_cast<const char*>(out_.data()), made})) return false;
        pos = in.size() - z_.avail_in;
        if (r == Z_STREAM_END) {
            at_ = At::kAfterMember;
            return true;
        }
        // Z_BUF_ERROR with the input used up: nothing more without more of it.
        if (r == Z_BUF_ERROR && z_.avail_in == 0) return true;
        if (r != Z_OK) {
            error = std::string("is a damaged gzip file (") +
                    (z_.msg != nullptr ? z_.msg : "it cannot be unpacked") + ")";
            return false;
        }
        // A full buffer may leave output waiting inside zlib, so the loop runs again even with the
        // input used up. If exactly 65536 bytes were made and nothing waits, that turn makes none
        // and ends at Z_BUF_ERROR.
        if (z_.avail_in == 0 && z_.avail_out != 0) return true;
    }
}

bool GunzipStep::take(std::string_view in, ByteSink& out, std::string& error) {
    if (!ready_) {
        error = "cannot be unpacked: zlib could not start";
        return false;
    }
    size_t pos = 0;
    while (pos < in.size()) {
        auto b = static_cast<unsigned char>(in[pos]);
        // Zero bytes inside a member are data; after one they are padding, and from then on only
        // zeros may follow.
        if (at_ != At::kMember && b == 0) {
            at_ = At::kPadding;
            ++pos;
            continue;
        }
        // 0x1F is the first byte of a gzip header; inflate checks the rest.
        if (at_ == At::kPadding || (at_ == At::kAfterMember && b != 0x1F)) {
            error = "has bytes after its gzip data that are not gzip";
            return false;
        }
        if (at_ == At::kAfterMember) {
            // pos stays on the header's first byte, which the reset stream needs to read.
            inflateReset(&z_);
            at_ = At::kMember;
        }
        if (!inflate_some(in, pos, out, error)) return false;
    }
    return true;
}

bool GunzipStep::finish(ByteSink&, std::string& error) {
    // kMember here means no end was reached, which also covers input of no bytes at all.
    if (at_ != At::kMember) return true;
    error = "is a gzip file cut short: its compressed data ends too soon";
    return false;
}

}  // namespace qlxconv
