// --split's manifest: beside the pieces, OUTPUT's name with ".pieces", the
// name, size and digest of every piece one run published. A later run
// removes or replaces a file named like a piece only when it is a document or
// this list proves it is that piece, unchanged; a user's own report-6.wpc is
// never taken for one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/safe_output.h"

namespace qlxconv {

struct PieceRecord {
    std::string name;  // the piece's base name
    long long size = 0;
    uint64_t digest = 0;  // FNV-1a 64 of the whole file
};

// What publishing --split's pieces does to the files around them, worked out
// before anything is published.
struct PiecePlan {
    std::vector<std::string> obsolete;  // proven earlier pieces, for publish
    std::vector<std::string> left;      // one line each for the files kept
    std::vector<PieceRecord> made;      // the new pieces, for the manifest
};

std::string manifest_path(const std::string& output);

// 0, or QLXT_CANNOT_CREATE_OUTPUT with a message when a piece name (or the
// manifest's) holds a file that is neither a document nor provably ours and
// force is off. documents are the pieces as publish takes them; one document
// is OUTPUT itself, and then only proven pieces go.
int plan_pieces(const std::string& output, const std::string& shown_output,
                const std::vector<Publication>& documents, bool force, PiecePlan& plan,
                std::string& error);

// The manifest of the pieces just published, replaced whole.
bool write_manifest(const std::string& output, const std::vector<PieceRecord>& made,
                    std::string& error);

}  // namespace qlxconv
