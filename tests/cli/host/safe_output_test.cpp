// The private directory and publish machinery on its own: what a sweep
// removes and what it must leave, how several documents are published or
// none, and how an input reaches the private directory.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "host/safe_output.h"
#include "qlxconv_runner.h"

namespace qlxt_cli {
namespace {

using qlxconv::CopyResult;
using qlxconv::PrivateDir;
using qlxconv::Publication;

// Gives 0 for a path that cannot be read. Two names of one file share an inode, which is how a
// link is told from a copy below.
ino_t inode_of(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

TEST(Sweep, RemovesOnlyUnlockedPrivateDirectories) {
    qt::TempDir root;
    // The nested directory and file show that the sweep removes a whole tree, not just an empty
    // directory.
    std::filesystem::create_directories(root.file(".qlxconv-dead01/inner"));
    qt::write_file(root.file(".qlxconv-dead01/inner/document.wpc"), std::string("partial"));
    mkdir(root.file(".qlxconv-alive1").c_str(), 0700);
    int held = open(root.file(".qlxconv-alive1").c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(held, 0);
    // The lock belongs to this open of the directory. The sweep runs in the same process but opens
    // the directory anew, so it is still refused the lock.
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    // Things that only look like private directories, and a user's own.
    qt::write_file(root.file(".qlxconv-file"), std::string("mine"));
    mkdir(root.file("elsewhere").c_str(), 0700);
    qt::write_file(root.file("elsewhere/keep"), std::string("keep"));
    // The name fits but it is a link: a sweep that followed it would delete the contents of
    // elsewhere.
    symlink("elsewhere", root.file(".qlxconv-link").c_str());
    // Lacks the leading dot, so it does not match the prefix.
    mkdir(root.file("qlxconv-plain").c_str(), 0700);

    EXPECT_EQ(qlxconv::sweep_stale_private_dirs(root.path()), 1);
    EXPECT_EQ(root.entries(),
              (std::vector<std::string>{".qlxconv-alive1", ".qlxconv-file", ".qlxconv-link",
                                        "elsewhere", "qlxconv-plain"}));
    EXPECT_TRUE(qt::exists(root.file("elsewhere/keep")));
    // Closing the only descriptor drops the lock, and the next sweep then counts the directory
    // that it had to leave before.
    close(held);
    EXPECT_EQ(qlxconv::sweep_stale_private_dirs(root.path()), 1) << "the lock is free now";
}

TEST(PrivateDirTest, IsMode0700LockedAndGoneWithItsContents) {
    qt::TempDir root;
    std::string path;
    {
        // The inner block ends the life of this object, and its destructor removes the directory
        // together with the file written into it.
        PrivateDir dir;
        std::string error;
        ASSERT_TRUE(dir.create(root.path(), error)) << error;
        path = dir.path();
        EXPECT_EQ(path.rfind(root.path() + "/.qlxconv-", 0), 0u) << path;
        struct stat st;
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        qt::write_file(dir.file("x"), std::string("x"));
        // The sweep finds the directory but not its lock, which the PrivateDir holds for as long
        // as it lives.
        EXPECT_EQ(qlxconv::sweep_stale_private_dirs(root.path()), 0) << "held by this run";
    }
    EXPECT_FALSE(qt::exists(path));
    PrivateDir missing;
    std::string error;
    // The parent does not exist, so create fails, and its message has to name the path.
    EXPECT_FALSE(missing.create(root.file("no/such"), error));
    EXPECT_NE(error.find(root.file("no/such")), std::string::npos) << error;
}

// A target directory with a private directory inside it, ready for publish. The order of the
// members matters: dir is declared after root and so destroyed first, while the directory it lies
// in still exists.
struct Staged {
    qt::TempDir root;
    PrivateDir dir;
    Staged() {
        std::string error;
        // The fatal ASSERT macros return from their function and cannot be used in a constructor,
        // so the failure is only recorded here.
        if (!dir.create(root.path(), error)) ADD_FAILURE() << error;
    }
    // Writes the bytes into the private directory only; nothing appears under the final name until
    // publish. The result holds the staged path, the final path and the name used in messages:
    // "a-1.wpc" is staged as "new-a-1.wpc".
    Publication stage(const std::string& name, const std::string& bytes) {
        std::string staged = dir.file("new-" + name);
        qt::write_file(staged, bytes);
        return {staged, root.file(name), name};
    }
};

TEST(PublishTest, SeveralDocumentsReplaceOldOnesAndObsoleteOnesGo) {
    Staged s;
    qt::write_file(s.root.file("a-1.wpc"), std::string("old one"));
    // A mode narrower than usual, so that the check at the end can tell whether the new document
    // took over the mode of the one it replaced.
    chmod(s.root.file("a-1.wpc").c_str(), 0600);
    qt::write_file(s.root.file("a-3.wpc"), std::string("old three"));
    std::vector<Publication> docs = {s.stage("a-1.wpc", "new one"), s.stage("a-2.wpc", "new two")};
    std::string error;
    // a-4.wpc was never there: an obsolete name that is already gone does not make the publication
    // fail.
    ASSERT_TRUE(
        qlxconv::publish(s.dir, docs, {s.root.file("a-3.wpc"), s.root.file("a-4.wpc")}, error))
        << error;
    EXPECT_EQ(read_text(s.root.file("a-1.wpc")), "new one");
    EXPECT_EQ(read_text(s.root.file("a-2.wpc")), "new two");
    EXPECT_FALSE(qt::exists(s.root.file("a-3.wpc")));
    struct stat st;
    ASSERT_EQ(stat(s.root.file("a-1.wpc").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// A rename that fails half-way undoes the ones before it: the old documents
// come back and new names disappear.
TEST(PublishTest, AFailureHalfWayPutsEverythingBack) {
    Staged s;
    qt::write_file(s.root.file("b-1.wpc"), std::string("old one"));
    qt::write_file(s.root.file("b-3.wpc"), std::string("old three"));
    // The last entry names a staged file that was never written, so it fails with two good ones
    // before it. One of these replaces an old document and the other is new, which makes the
    // undoing cover both cases.
    std::vector<Publication> docs = {s.stage("b-1.wpc", "new one"),
                                     s.stage("b-2.wpc", "new two"),
                                     {s.dir.file("never-staged"), s.root.file("b-9.wpc"), "b-9"}};
    std::string error;
    EXPECT_FALSE(qlxconv::publish(s.dir, docs, {s.root.file("b-3.wpc")}, error));
    EXPECT_NE(error.find("b-9"), std::string::npos) << error;
    EXPECT_EQ(read_text(s.root.file("b-1.wpc")), "old one");
    EXPECT_FALSE(qt::exists(s.root.file("b-2.wpc")));
    // The obsolete document has to be there as well after a failure, with its old contents.
    EXPECT_EQ(read_text(s.root.file("b-3.wpc")), "old three");
}

// A final name that publish must refuse, and the words by which its error says why.
struct RefusedFinal {
    const char* name;
    const char* expect;
};

const RefusedFinal refused_finals[] = {
    {"link", "symbolic link"},
    {"dir", "is a directory"},
    {"fifo", "a device, a pipe or a socket"},
};

TEST(PublishTest, NeverOverALinkADirectoryOrADevice) {
    for (const RefusedFinal& c : refused_finals) {
        // Every case starts from a fresh directory, so nothing left by one can affect the next.
        Staged s;
        qt::write_file(s.root.file("target"), std::string("kept"));
        symlink("target", s.root.file("link").c_str());
        mkdir(s.root.file("dir").c_str(), 0700);
        mkfifo(s.root.file("fifo").c_str(), 0600);
        qt::write_file(s.root.file("ok.wpc"), std::string("old"));
        // The good document comes first, so the check on ok.wpc shows that a refusal of the second
        // leaves the first unpublished too.
        std::vector<Publication> docs = {s.stage("ok.wpc", "new"), s.stage(c.name, "new")};
        std::string error;
        EXPECT_FALSE(qlxconv::publish(s.dir, docs, {}, error)) << c.name;
        EXPECT_NE(error.find(c.expect), std::string::npos) << error;
        EXPECT_EQ(read_text(s.root.file("target")), "kept") << c.name;
        EXPECT_EQ(read_text(s.root.file("ok.wpc")), "old") << "nothing published: " << c.name;
    }
}

TEST(BringIn, LinksOnTheSameFileSystemAndCopiesAcrossOnes) {
    Staged s;
    qt::write_file(s.root.file("in.int"), std::string("Hello"));
    bool linked = false;
    std::string error;
    ASSERT_EQ(qlxconv::bring_in_input(s.root.file("in.int"), s.dir.file("a"), linked, error),
              qlxconv::CopyResult::kOk)
        << error;
    EXPECT_TRUE(linked);
    // The same inode means a second name for the same file, with no bytes copied.
    EXPECT_EQ(inode_of(s.dir.file("a")), inode_of(s.root.file("in.int")));

    // A symbolic link given as INPUT: the file it names is taken.
    symlink("in.int", s.root.file("via-link").c_str());
    ASSERT_EQ(qlxconv::bring_in_input(s.root.file("via-link"), s.dir.file("b"), linked, error),
              qlxconv::CopyResult::kOk);
    // The link's target is the relative name in.int, which does not exist in the private
    // directory. Had the link itself been taken over, this read would find nothing.
    EXPECT_EQ(read_text(s.dir.file("b")), "Hello");

    // A named pipe is read once, into a copy: a link would only give a
    // second name to the same stream.
    mkfifo(s.root.file("pipe").c_str(), 0600);
    // Opening a named pipe to write waits until someone opens it to read, so the writer needs a
    // thread of its own; on one thread neither side would get any further.
    std::thread writer([&] { qt::write_file(s.root.file("pipe"), std::string("piped")); });
    CopyResult piped = qlxconv::bring_in_input(s.root.file("pipe"), s.dir.file("p"), linked, error);
    writer.join();
    EXPECT_EQ(piped, CopyResult::kOk) << error;
    EXPECT_FALSE(linked);
    EXPECT_EQ(read_text(s.dir.file("p")), "piped");

    struct stat shm, here;
    // The copy across file systems can be tried only where /dev/shm is writable and on another
    // device than the test directory.
    if (stat("/dev/shm", &shm) != 0 || stat(s.root.path().c_str(), &here) != 0 ||
        shm.st_dev == here.st_dev || access("/dev/shm", W_OK) != 0)
        GTEST_SKIP() << "no second file system to copy from";
    // The process number keeps test runs that go on at the same time from using the same file.
    std::string other = "/dev/shm/qlxconv-bring-in-" + std::to_string(getpid());
    // 3 << 20 is 3,145,728 bytes; the comparison of the whole contents would show a copy that
    // stopped early.
    std::string big(3 << 20, 'x');
    qt::write_file(other, big);
    ASSERT_EQ(qlxconv::bring_in_input(other, s.dir.file("c"), linked, error),
              qlxconv::CopyResult::kOk)
        << error;
    EXPECT_FALSE(linked);
    EXPECT_EQ(read_text(s.dir.file("c")), big);
    // This file lies outside the test's own directory, so it has to be removed by hand.
    unlink(other.c_str());
}

}  // namespace
}  // namespace qlxt_cli
