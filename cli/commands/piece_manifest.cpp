#include "commands/piece_manifest.h"

#include <errno.h>
#include <string.h>
#include <sys/stat.h>

#include <cinttypes>
#include <cstdio>

#include "exit_codes.h"
#include "host/host_files.h"
#include "inspect/inspect.h"
#include "qlx26t.h"
#include "split/split.h"

namespace qlxconv {

namespace {

// A file that does not begin so is not one of ours, whatever it holds.
constexpr const char kHeader[] = "qlxconv --split pieces: size, FNV-1a 64 digest, name\n";

enum class Listed { kNone, kOurs, kForeign };

uint64_t fnv1a64(const std::vector<unsigned char>& bytes) {
    uint64_t h = 14695981039346656037ull;
    for (unsigned char b : bytes) {
        h ^= b;
        h *= 1099511628211ull;
    }
    return h;
}

bool is_there(const std::string& path, struct stat& st) {
    return lstat(path.c_str(), &st) == 0;
}

// The record of the regular file at path, named by its base name.
bool record_of(const std::string& path, PieceRecord& r) {
    struct stat st;
    std::vector<unsigned char> bytes;
    std::string ignored;
    if (!is_there(path, st) || !S_ISREG(st.st_mode) || !read_whole_file(path, bytes, ignored))
        return false;
    r = {base_name(path), static_cast<long long>(bytes.size()), fnv1a64(bytes)};
    return true;
}

// Anything that does not read back as a whole manifest is foreign: a
// damaged one proves nothing.
Listed read_manifest(const std::string& path, std::vector<PieceRecord>& records) {
    struct stat st;
    if (!is_there(path, st)) return errno == ENOENT ? Listed::kNone : Listed::kForeign;
    std::vector<unsigned char> bytes;
    std::string ignored;
    if (!S_ISREG(st.st_mode) || !read_whole_file(path, bytes, ignored)) return Listed::kForeign;
    std::string text(bytes.begin(), bytes.end());
    if (text.rfind(kHeader, 0) != 0) return Listed::kForeign;
    for (size_t at = strlen(kHeader); at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) return Listed::kForeign;
        std::string line = text.substr(at, end - at);
        at = end + 1;
        PieceRecord r;
        int used = 0;
        if (sscanf(line.c_str(), "%lld %16" SCNx64 " %n", &r.size, &r.digest, &used) != 2 ||
            used <= 0 || static_cast<size_t>(used) >= line.size())
            return Listed::kForeign;
        r.name = line.substr(used);
        records.push_back(r);
    }
    return Listed::kOurs;
}

std::string manifest_text(const std::vector<PieceRecord>& made) {
    std::string text = kHeader;
    for (const PieceRecord& r : made) {
        char head[64];
        snprintf(head, sizeof head, "%lld %016" PRIx64 " ", r.size, r.digest);
        text += head + r.name + "\n";
    }
    return text;
}

// The file at path is, byte for byte, a piece the manifest lists under its name.
bool proven(const std::vector<PieceRecord>& listed, const std::string& path) {
    struct stat st;
    if (!is_there(path, st) || !S_ISREG(st.st_mode)) return false;
    std::string name = base_name(path);
    for (const PieceRecord& r : listed) {
        if (r.name != name || r.size != st.st_size) continue;
        PieceRecord now;
        return record_of(path, now) && now.size == r.size && now.digest == r.digest;
    }
    return false;
}

bool is_document(const std::string& path) {
    std::vector<unsigned char> bytes;
    std::string ignored;
    return read_whole_file(path, bytes, ignored) && inspect::check_document(bytes).empty();
}

int refuse_to_replace(const std::string& shown, const char* what, std::string& error) {
    error = "cannot replace " + shown + ": it is " + what +
            "; remove it, or give --force to replace it";
    return QLXT_CANNOT_CREATE_OUTPUT;
}

// The new pieces may take the names 1..n: each holds nothing, a document, or
// a piece the manifest proves.
int check_piece_names(const std::string& output, const std::string& shown_output,
                      const std::vector<Publication>& documents, Listed state,
                      const std::vector<PieceRecord>& listed, bool force, std::string& error) {
    std::string shown_list = manifest_path(shown_output);
    if (int s = check_replaceable(manifest_path(output), shown_list, error)) return s;
    if (state == Listed::kForeign && !force)
        return refuse_to_replace(shown_list, "not a list of pieces qlxconv wrote", error);
    for (const Publication& d : documents) {
        struct stat st;
        if (force || !is_there(d.final_path, st) || is_document(d.final_path) ||
            proven(listed, d.final_path))
            continue;
        return refuse_to_replace(
            d.shown_as, "neither a Wang PC document nor a piece an earlier run of qlxconv wrote",
            error);
    }
    return 0;
}

}  // namespace

std::string manifest_path(const std::string& output) {
    return output + ".pieces";
}

int plan_pieces(const std::string& output, const std::string& shown_output,
                const std::vector<Publication>& documents, bool force, PiecePlan& plan,
                std::string& error) {
    bool whole = documents.size() == 1;
    std::vector<PieceRecord> listed;
    Listed state = read_manifest(manifest_path(output), listed);
    if (!whole) {
        if (int s = check_piece_names(output, shown_output, documents, state, listed, force, error))
            return s;
        for (const Publication& d : documents) {
            PieceRecord r;
            if (!record_of(d.staged, r)) {
                error = "cannot read back the new " + d.shown_as;
                return kExitHostIo;
            }
            r.name = base_name(d.final_path);
            plan.made.push_back(r);
        }
    }
    // OUTPUT itself never touched the pieces before there were manifests:
    // without one it has nothing to say about them.
    if (whole && state != Listed::kOurs) return 0;
    // Past the new last piece: the unbroken run of names there, and every
    // name the manifest lists, even beyond a gap.
    for (size_t k = whole ? 1 : documents.size() + 1;; ++k) {
        std::string path = piece_path(output, k);
        struct stat st;
        bool there = is_there(path, st);
        if (!there && k > listed.size()) break;
        if (!there) continue;
        if (proven(listed, path))
            plan.obsolete.push_back(path);
        else
            plan.left.push_back(piece_path(shown_output, k) +
                                " was left: it is not a piece an earlier run of qlxconv wrote, "
                                "or it was changed since");
    }
    // One document lists no pieces: its manifest goes with the ones it proved.
    if (whole && state == Listed::kOurs) plan.obsolete.push_back(manifest_path(output));
    return 0;
}

bool write_manifest(const std::string& output, const std::vector<PieceRecord>& made,
                    std::string& error) {
    return replace_file(manifest_path(output), manifest_text(made), error);
}

}  // namespace qlxconv
