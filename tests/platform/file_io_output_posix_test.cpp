// OUTPUT on POSIX systems: /dev/full, what a replacement carries over
// (mode, owner, ACL, extended attributes), mounts, a folder renamed during
// the run, and the files and folders a user without root may not change.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/file_io.h"
#include "platform/file_io_posix_helpers.h"
#include "support/exceptions.h"
#include "testlib/privileges.h"
#include "testlib/test_helpers.h"
#include "writer/collection_writer.h"

namespace linkdb2txt {
namespace {

namespace fs = std::filesystem;

using FileIo = testlib::TempDirTest;
using testlib::ChildEnd;
using testlib::ModeOf;
using testlib::Pattern;
using testlib::RunInChild;

TEST_F(FileIo, AFullDeviceIsReportedAsADiskFull) {
    EXPECT_EQ(testlib::MessageOf<EInOutError>([] {
                  OutputFile out("/dev/full");
                  out.Write("x");
                  out.Finish();
              }),
              "Disk full");
}

// A replaced OUTPUT keeps its permission bits and, where allowed (root
// here), its owner and group; a new one gets 0666 less the umask.
TEST_F(FileIo, TheReplacedOutputKeepsItsModeAndOwner) {
    const std::string old_name = Path("old.txt");
    ASSERT_TRUE(testlib::WriteFile(old_name, "old"));
    ASSERT_EQ(::chmod(old_name.c_str(), 0604), 0);
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(old_name.c_str(), 65534, 65534), 0);
    }
    const mode_t saved_umask = ::umask(027);
    for (const std::string& name : {old_name, Path("new.txt")}) {
        OutputFile out(name);
        out.Write("new");
        out.Finish();
        EXPECT_EQ(testlib::ReadFile(name), "new");
    }
    ::umask(saved_umask);
    EXPECT_EQ(ModeOf(old_name), 0604u);
    EXPECT_EQ(ModeOf(Path("new.txt")), 0640u);
    if (root) {
        struct stat st {};
        ASSERT_EQ(::stat(old_name.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, 65534u);
        EXPECT_EQ(st.st_gid, 65534u);
    }
}

// What a child that tries mounts tells its parent: a reason to skip, or
// the first check that failed (1 + its number).
constexpr int kCannotMount = 124;

// In a child, a mount namespace of its own, so that nothing mounted there
// is seen outside it or outlives it.  False where the process may not
// mount (no root, a container without the right).
bool PrivateMounts() {
    return ::unshare(CLONE_NEWNS) == 0 &&
           ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// Where OUTPUT sits on a mount of its own or in an overlay, the rename
// decides what can be done: an overlay file, whose device number differs
// from its folder's when the layers are on different file systems, is
// still replaced whole (a temporary file beside it until Finish); a file
// bind-mounted over another cannot be renamed over (EBUSY) and is
// written in place, so that its source gets the lines.
TEST_F(FileIo, MountsAreToldByTheirIdentityNotByDeviceNumbers) {
    const std::string lower = Path("lower"), upper = Path("upper"), work = Path("work"),
                      merged = Path("merged"), source = Path("source.txt"),
                      bound = Path("bound.txt");
    for (const std::string& folder : {lower, upper, work, merged}) {
        ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    }
    ASSERT_TRUE(testlib::WriteFile(source, "the bind source"));
    ASSERT_TRUE(testlib::WriteFile(bound, "covered"));
    const std::string lines = Pattern(3 * TextWriter::kBufferSize);
    const ChildEnd end = RunInChild([&] {
        if (!PrivateMounts() || ::mount("tmpfs", lower.c_str(), "tmpfs", 0, nullptr) != 0) {
            ::_exit(kCannotMount);
        }
        const std::string options = "lowerdir=" + lower + ",upperdir=" + upper + ",workdir=" + work;
        if (!testlib::WriteFile(lower + "/from-lower.txt", "old") ||
            ::mount("overlay", merged.c_str(), "overlay", 0, options.c_str()) != 0 ||
            ::mount(source.c_str(), bound.c_str(), nullptr, MS_BIND, nullptr) != 0) {
            ::_exit(kCannotMount);
        }
        if (!testlib::WriteFile(merged + "/from-upper.txt", "old")) ::_exit(1);
        for (const char* leaf : {"/from-lower.txt", "/from-upper.txt"}) {
            const std::string name = merged + leaf;
            OutputFile output(name);
            output.Write(lines);
            if (testlib::TemporaryFilesIn(merged).size() != 1) ::_exit(2);
            output.Finish();
            if (testlib::ReadFile(name) != lines) ::_exit(3);
        }
        try {
            OutputFile output(bound);
            output.Write(lines);
            if (!testlib::TemporaryFilesIn(dir_).empty()) ::_exit(4);
            output.Finish();
        } catch (const std::exception&) {
            ::_exit(5);
        }
        if (testlib::ReadFile(bound) != lines) ::_exit(6);
        ::_exit(0);
    });
    if (end.status == kCannotMount) GTEST_SKIP() << "this process may not mount";
    EXPECT_EQ(end.status, 0) << "check " << end.status << " failed";
    EXPECT_EQ(testlib::ReadFile(source), lines);
    EXPECT_EQ(testlib::ReadFile(bound), "covered");
}

// The temporary file is made, renamed and removed relative to OUTPUT's
// folder as it was opened: a folder renamed during the run still gets the
// export, under its new name, and keeps no temporary file; so does one
// renamed before a failed run ends.
TEST_F(FileIo, AFolderRenamedDuringTheRunStillGetsTheExport) {
    for (const bool finish : {true, false}) {
        SCOPED_TRACE(finish ? "finished" : "failed");
        const std::string before = Path("before"), after = Path("after");
        ASSERT_EQ(::mkdir(before.c_str(), 0755), 0);
        ASSERT_TRUE(testlib::WriteFile(before + "/out.txt", "the old export"));
        {
            OutputFile output(before + "/out.txt");
            output.Write("the new export");
            ASSERT_EQ(::rename(before.c_str(), after.c_str()), 0);
            if (finish) output.Finish();
        }
        EXPECT_EQ(testlib::ReadFile(after + "/out.txt"),
                  finish ? "the new export" : "the old export");
        EXPECT_EQ(testlib::TemporaryFilesIn(after), std::vector<std::string>{});
        EXPECT_FALSE(fs::exists(before));
        fs::remove_all(after);
    }
}

// An access ACL in the form the system keeps it as an extended attribute:
// a version, then entries of tag, permissions and id, ordered by tag.
std::string AclAttribute(std::initializer_list<std::array<std::uint32_t, 3>> entries) {
    std::string bytes;
    const auto put = [&](std::uint32_t value, int size) {
        for (int i = 0; i < size; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    put(2, 4);  // version
    for (const auto& [tag, permissions, id] : entries) {
        put(tag, 2);
        put(permissions, 2);
        put(id, 4);
    }
    return bytes;
}

// The tags of ACL entries, and "no id" for the entries that take none.
constexpr std::uint32_t kAclUserObj = 1, kAclUser = 2, kAclGroupObj = 4, kAclMask = 0x10,
                        kAclOther = 0x20, kNoId = 0xFFFFFFFF;

// A file's extended attribute, or nothing.
std::optional<std::string> Attribute(const std::string& file, const char* name) {
    std::string value(256, '\0');
    const ssize_t got = ::getxattr(file.c_str(), name, value.data(), value.size());
    if (got < 0) return std::nullopt;
    value.resize(static_cast<std::size_t>(got));
    return value;
}

// A replacement gives nobody access the old OUTPUT did not.  It carries
// the old file's access ACL (a named user's entry with mask rw-, the
// owning group r--) and other extended attributes, as `cp -a` does; drops
// an ACL it inherited from its folder's default when the old file had
// none; keeps the sticky bit but not the set-ID bits, which no export
// needs.
TEST_F(FileIo, TheReplacedOutputCarriesTheAclAndAttributesButNoSetIdBits) {
    const std::string named_user = AclAttribute({{kAclUserObj, 6, kNoId},
                                                 {kAclUser, 6, 65534},
                                                 {kAclGroupObj, 4, kNoId},
                                                 {kAclMask, 6, kNoId},
                                                 {kAclOther, 0, kNoId}});
    const std::string out = Path("out.txt");
    ASSERT_TRUE(testlib::WriteFile(out, "old"));
    if (::setxattr(out.c_str(), "system.posix_acl_access", named_user.data(), named_user.size(),
                   0) != 0 ||
        ::setxattr(out.c_str(), "user.origin", "kept", 4, 0) != 0) {
        GTEST_SKIP() << "this file system keeps no ACLs or user attributes";
    }
    ASSERT_EQ(ModeOf(out), 0660u);  // the group bits show the mask
    {
        OutputFile output(out);
        output.Write("new");
        output.Finish();
    }
    EXPECT_EQ(testlib::ReadFile(out), "new");
    EXPECT_EQ(Attribute(out, "system.posix_acl_access"), named_user);
    EXPECT_EQ(Attribute(out, "user.origin"), "kept");
    EXPECT_EQ(ModeOf(out), 0660u);

    // A folder whose default ACL lets another user in: the old file had
    // no ACL, nor has its replacement.
    const std::string shared = Path("shared");
    ASSERT_EQ(::mkdir(shared.c_str(), 0755), 0);
    const std::string inherited = AclAttribute({{kAclUserObj, 7, kNoId},
                                                {kAclUser, 6, 65534},
                                                {kAclGroupObj, 5, kNoId},
                                                {kAclMask, 7, kNoId},
                                                {kAclOther, 5, kNoId}});
    ASSERT_EQ(::setxattr(shared.c_str(), "system.posix_acl_default", inherited.data(),
                         inherited.size(), 0),
              0);
    const std::string plain = shared + "/plain.txt";
    ASSERT_TRUE(testlib::WriteFile(plain, "old"));
    ASSERT_EQ(::removexattr(plain.c_str(), "system.posix_acl_access"), 0);
    ASSERT_EQ(::chmod(plain.c_str(), 0600), 0);
    for (const auto& [mode, kept] :
         {std::pair<mode_t, mode_t>{0600, 0600}, {06755, 0755}, {01644, 01644}, {02640, 0640}}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(::chmod(plain.c_str(), mode), 0);
        OutputFile output(plain);
        output.Write("new");
        output.Finish();
        EXPECT_EQ(Attribute(plain, "system.posix_acl_access"), std::nullopt);
        EXPECT_EQ(ModeOf(plain), kept);
    }
}

// A file of another owner that this user may write, in a folder where it
// may make files: the new file could not be given the old one's owner,
// so OUTPUT is written in place and keeps its owner, its mode and its
// inode.  Run by a child without root, which cannot give files away.
TEST_F(FileIo, AnOwnerThatCannotBeCarriedLeavesOutputWrittenInPlace) {
    ASSERT_EQ(::chmod(dir_.c_str(), 0777), 0);
    const std::string out = Path("theirs.txt");
    ASSERT_TRUE(testlib::WriteFile(out, "old"));
    ASSERT_EQ(::chmod(out.c_str(), 0666), 0);
    struct stat before {};
    ASSERT_EQ(::stat(out.c_str(), &before), 0);
    const ChildEnd end = RunInChild([&] {
        if (::geteuid() == 0 && !testlib::DropRoot()) ::_exit(testlib::kCannotDropRoot);
        if (::getuid() == before.st_uid) ::_exit(testlib::kCannotDropRoot);
        OutputFile output(out);
        output.Write("new");
        if (!testlib::TemporaryFilesIn(dir_).empty()) ::_exit(1);
        output.Finish();
        ::_exit(0);
    });
    if (end.status == testlib::kCannotDropRoot) GTEST_SKIP() << testlib::kCannotDropRootReason;
    EXPECT_EQ(end.status, 0);
    struct stat after {};
    ASSERT_EQ(::stat(out.c_str(), &after), 0);
    EXPECT_EQ(testlib::ReadFile(out), "new");
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_mode & 07777, 0666u);
}

// Folders and files this user may not change, as a user without root sees
// them.  A folder that refuses new files, or a sticky folder (/tmp) that
// refuses replacing another user's file, leaves OUTPUT written in place
// when OUTPUT itself may be written; otherwise the report is the one a
// plain create gives, and OUTPUT stays as it was.
TEST_F(FileIo, AnOutputThatCannotBeReplacedIsWrittenInPlaceOrRefused) {
    fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    struct Case {
        const char* what;
        fs::perms folder;     // the folder's permissions (owned by this user, root)
        bool exists;          // OUTPUT is there before, owned by this user
        fs::perms file;       // OUTPUT's permissions
        const char* message;  // the report, or "" when OUTPUT gets the lines in place
    };
    constexpr fs::perms kReadOnlyFolder =
        fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec;
    constexpr fs::perms kStickyFolder = fs::perms::all | fs::perms::sticky_bit;
    constexpr fs::perms kWritable =
        fs::perms::owner_all | fs::perms::others_read | fs::perms::others_write;
    const Case cases[] = {
        {"folder refuses, OUTPUT writable", kReadOnlyFolder, true, kWritable, ""},
        {"folder refuses, no OUTPUT", kReadOnlyFolder, false, kWritable, "File access denied"},
        {"sticky folder, another's OUTPUT", kStickyFolder, true, kWritable, ""},
        {"read-only OUTPUT", fs::perms::all, true, fs::perms::owner_all | fs::perms::others_read,
         "File access denied"},
    };
    for (const Case& c : cases) {
        fs::remove_all(Path("box"));
        fs::create_directories(Path("box"));
        const std::string out = Path("box/out.txt");
        ino_t inode = 0;
        if (c.exists) {
            ASSERT_TRUE(testlib::WriteFile(out, "the old export"));
            fs::permissions(out, c.file);
            struct stat st {};
            ASSERT_EQ(::stat(out.c_str(), &st), 0);
            inode = st.st_ino;
        }
        fs::permissions(Path("box"), c.folder);
        const std::string message = c.message;
        const ChildEnd end = RunInChild([&] {
            if (!testlib::DropRoot()) ::_exit(testlib::kCannotDropRoot);
            try {
                OutputFile output(out);
                output.Write("new");
                output.Finish();
            } catch (const EInOutError& e) {
                ::_exit(e.Message() == message ? 2 : 3);
            }
        });
        fs::permissions(Path("box"), fs::perms::all);
        if (end.status == testlib::kCannotDropRoot) GTEST_SKIP() << testlib::kCannotDropRootReason;
        EXPECT_EQ(end.status, message.empty() ? 0 : 2) << c.what;
        if (message.empty()) {
            EXPECT_EQ(testlib::ReadFile(out), "new") << c.what;
            struct stat st {};
            ASSERT_EQ(::stat(out.c_str(), &st), 0);
            EXPECT_EQ(st.st_ino, inode) << c.what << ": written in place";
        } else if (c.exists) {
            EXPECT_EQ(testlib::ReadFile(out), "the old export") << c.what;
        } else {
            EXPECT_FALSE(fs::exists(out)) << c.what;
        }
        EXPECT_EQ(testlib::TemporaryFilesIn(Path("box")), std::vector<std::string>{}) << c.what;
    }
}

}  // namespace
}  // namespace linkdb2txt
