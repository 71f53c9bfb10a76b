// The journal a publication of several files keeps in its private
// directory: what it is about to replace and where the old copies are,
// written whole and flushed before its first rename. A run that finds it in
// a dead run's directory knows what that run was doing and can undo it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qlxconv {

inline constexpr const char* kJournalName = "journal";

// Enough to tell the file a publication put at a name from one a user put
// there since: the inode alone could have been used again.
struct FileIdentity {
    uint64_t dev = 0;
    uint64_t ino = 0;
    uint64_t size = 0;
    uint64_t mtime_ns = 0;
    bool operator==(const FileIdentity&) const = default;
};

// Names are base names: the staged file's inside the private directory, the
// others' in the directory that holds it, so that a journal can never point
// anywhere else.
struct JournalDocument {
    std::string staged;
    std::string name;
    FileIdentity identity;  // the staged file's, which its name holds once renamed
    bool had_old = false;   // then its old copy is old_copy_name(i)
    bool operator==(const JournalDocument&) const = default;
};

struct Journal {
    std::vector<JournalDocument> documents;
    std::vector<std::string> obsolete;  // moved aside to obsolete_copy_name(j)
    bool operator==(const Journal&) const = default;
};

std::string old_copy_name(size_t i);
std::string obsolete_copy_name(size_t j);

std::string journal_text(const Journal& journal);

// Only the whole text journal_text writes reads back: anything else, a
// journal cut short above all, is none, and then the publication never
// began (nothing is renamed before the journal is whole on disk).
std::optional<Journal> parse_journal(std::string_view text);

}  // namespace qlxconv
