// How qlxconv keeps a user's files whole: every file a conversion makes is
// written inside a private directory beside its final place, and reaches its
// final name only by rename, once it is complete. A cancel, a full disk or a
// crash then leaves the old file as it was and nothing half-written under its
// name; a run killed outright leaves only its private directory, which the
// next run in that directory removes, after putting back whatever a
// publication of several files the dead run was in the middle of replaced.
#pragma once

#include <string>
#include <vector>

#include "host/host_files.h"

namespace qlxconv {

// Private directories are named kPrivatePrefix + six random characters.
inline constexpr const char* kPrivatePrefix = ".qlxconv-";

// A directory of mode 0700 made inside a given directory, locked (flock on
// the directory itself) for as long as this object holds it, and removed
// with everything in it when the object goes, or when a signal ends the
// process (SIGKILL aside), unless it holds an unfinished publication's
// journal. Creating one first sweeps the private directories of runs that
// died there (those whose lock is free).
class PrivateDir {
  public:
    PrivateDir() = default;
    ~PrivateDir();
    PrivateDir(const PrivateDir&) = delete;
    PrivateDir& operator=(const PrivateDir&) = delete;

    // False with a message naming the directory when it cannot be made.
    bool create(const std::string& parent, std::string& error);
    void remove();  // at once; the destructor does nothing more

    const std::string& path() const { return path_; }  // absolute
    // A publication from here failed and could not be undone: the old files
    // are kept here, for the next run to put back.
    bool holds_unfinished_publication() const;
    std::string file(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
    int lock_fd_ = -1;
};

// Removes the private directories in parent whose owning run has gone,
// each after undoing the publication its journal shows unfinished; one
// that could not be undone entirely stays, with the old copies. Returns how
// many were removed.
int sweep_stale_private_dirs(const std::string& parent);

// Puts the content of the input at dest, inside a private directory: a hard
// link where the file system allows it (no bytes copied), else a copy.
// linked tells which happened.
CopyResult bring_in_input(const std::string& input, const std::string& dest, bool& linked,
                          std::string& error);

// 0 when a document may be published at path (nothing there, or a regular
// file); otherwise QLXT_CANNOT_CREATE_OUTPUT with a message. The file is
// never written through a symbolic link nor over a device or a directory.
int check_replaceable(const std::string& path, const std::string& shown_as, std::string& error);

// One finished file in a private directory and the final path it goes to.
struct Publication {
    std::string staged;
    std::string final_path;
    std::string shown_as;  // the final path as the user named it, for messages
};

// Moves every staged file to its final path by rename, after fsync, with
// the mode of the file it replaces; obsolete files (say, parts of an earlier
// run that this one does not make again) disappear in the same step. Either
// all of it happens, or, as far as the file system lets us, nothing: renames
// already done are undone and the old files put back, by this run after a
// failed rename or by the next one after a kill (the journal in dir). The
// backups live in dir, which must be the private directory the staged files
// are in, beside every final and obsolete path. One document and nothing
// obsolete is a single rename, with no journal.
bool publish(const PrivateDir& dir, const std::vector<Publication>& documents,
             const std::vector<std::string>& obsolete, std::string& error);

// A file the user named (view, export and compose -o) written as a
// conversion's document is: complete inside a private directory beside it,
// then renamed over it by publish, with the same refusals. False with the
// reason, without the file's name.
bool publish_bytes(const std::string& path, std::string_view bytes, std::string& error);

// The path made absolute against the current directory, without resolving
// symbolic links ("-" stays as it is).
std::string absolute_path(const std::string& path);

}  // namespace qlxconv
