// File behaviour that only POSIX systems have: FIFOs, pipes, permissions
// seen by a user without root, symbolic links, /dev/full.
#include "platform/file_io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/byte_stream.h"
#include "support/exceptions.h"
#include "testlib/privileges.h"
#include "testlib/temporary_folder.h"
#include "testlib/test_helpers.h"
#include "testlib/test_names.h"
#include "writer/collection_writer.h"

namespace linkdb2txt {
namespace {

namespace fs = std::filesystem;

using FileIo = testlib::TempDirTest;

using testlib::Pattern;

// Writes a FIFO from a thread: the reader gets the bytes in pieces and has
// no size to go by.  The FIFO is closed once everything went in, or when
// the reader went away first (SIGPIPE is blocked in the thread, so that
// shows as a failed write, not as the end of the test program).
class FifoWriter {
public:
    // Writes bytes.
    FifoWriter(const std::string& path, std::string bytes)
        : thread_([path, bytes = std::move(bytes)] {
              std::FILE* f = Open(path);
              if (f == nullptr) return;
              std::fwrite(bytes.data(), 1, bytes.size(), f);
              std::fclose(f);
          }) {}
    // Writes count zero bytes, in large pieces.
    FifoWriter(const std::string& path, std::uint64_t count)
        : thread_([path, count] {
              std::FILE* f = Open(path);
              if (f == nullptr) return;
              const std::vector<char> zeros(std::size_t{1} << 20);
              for (std::uint64_t left = count; left > 0;) {
                  const auto n =
                      static_cast<std::size_t>(std::min<std::uint64_t>(left, zeros.size()));
                  if (std::fwrite(zeros.data(), 1, n, f) != n) break;
                  left -= n;
              }
              std::fclose(f);
          }) {}
    ~FifoWriter() { thread_.join(); }

private:
    // Opens the FIFO (waiting for the reader) from the writing thread.
    static std::FILE* Open(const std::string& path) {
        sigset_t pipe_signal;
        sigemptyset(&pipe_signal);
        sigaddset(&pipe_signal, SIGPIPE);
        ::pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
        return std::fopen(path.c_str(), "wb");
    }

    std::thread thread_;  // the writing side
};

TEST(ExpandFileName, MakesAbsoluteAndResolvesDotSteps) {
    EXPECT_EQ(ExpandFileName("/a/./b/../c"), "/a/c");
    EXPECT_EQ(ExpandFileName("/../x"), "/x");
    EXPECT_EQ(ExpandFileName("/"), "/");
    const std::string cwd = fs::current_path().string();
    EXPECT_EQ(ExpandFileName("some/./file"), cwd + "/some/file");
    EXPECT_EQ(ExpandFileName("./f"), cwd + "/f");
}

TEST_F(FileIo, OpenFailureNamesTheFullPathAndTheSystemText) {
    const std::string name = Path("missing.col");
    EXPECT_EQ(testlib::MessageOf<EFOpenError>([&] { InputFile file(name); }),
              "Cannot open file \"" + name + "\". No such file or directory");
}

// Pipes and FIFOs cannot tell their size; they are read to their end,
// whatever pieces the bytes arrive in.
TEST_F(FileIo, ReadsAFifoToItsEnd) {
    ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0600), 0);
    // Several times a pipe's buffer, so the stream grows a few times.
    const std::string bytes = Pattern(1000003);
    FifoWriter writer(Path("fifo"), bytes);
    InputFile file(Path("fifo"));
    EXPECT_EQ(testlib::Contents(testlib::ReadTwoBytesThenTheRest(file)), bytes.substr(2));
}

// A FIFO has no size and no second pass: reads deliver all they ask for
// whatever pieces the bytes come in, Skip reads through, and the calls
// meant for regular files refuse it.
TEST_F(FileIo, AFifoIsReadAndSkippedThrough) {
    ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0600), 0);
    const std::string bytes = Pattern(1000003);
    FifoWriter writer(Path("fifo"), bytes);
    InputFile file(Path("fifo"));
    EXPECT_EQ(file.Size(), std::nullopt);
    EXPECT_FALSE(file.Unchanged());
    std::vector<std::uint8_t> head(300001);
    ASSERT_EQ(file.Read(head.data(), head.size()), head.size());
    EXPECT_EQ(std::string(head.begin(), head.end()), bytes.substr(0, head.size()));
    EXPECT_EQ(file.Skip(400000), 400000u);
    EXPECT_EQ(file.Position(), 700001u);
    std::uint8_t next[3];
    ASSERT_EQ(file.Read(next, 3), 3u);
    EXPECT_EQ(std::string(next, next + 3), bytes.substr(700001, 3));
    EXPECT_THROW(file.ReadAt(0, next, 1), EReadError);
    EXPECT_THROW(file.SeekTo(0), EReadError);
    EXPECT_EQ(file.Skip(~std::uint64_t{0}), bytes.size() - 700004);
    EXPECT_EQ(file.Read(next, 1), 0u);
}

// A read the system refuses (a folder opens for reading on Linux, but
// does not read) is the stream read error.
TEST_F(FileIo, AReadFailureIsTheStreamReadError) {
    InputFile folder(dir_.string());
    std::uint8_t byte = 0;
    EXPECT_EQ(testlib::MessageOf<EReadError>([&] { folder.Read(&byte, 1); }), kStreamReadError);
}

// Only a name that leads nowhere, or to a folder, counts as missing.  A
// folder on the way that may not be searched makes the test fail with
// EACCES; the file may well be there, so it must go on to the open, which
// reports the failure.  Asked by a child without root, which would see
// through the permissions.
TEST_F(FileIo, FileExistsIsFalseOnlyForMissingNamesAndFolders) {
    fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    std::ofstream(Path("file")) << "x";
    fs::create_directories(Path("folder"));
    fs::create_directories(Path("locked"));
    std::ofstream(Path("locked/file")) << "x";
    fs::permissions(Path("locked"), fs::perms::owner_read | fs::perms::owner_write);
    struct Case {
        std::string name;
        bool exists;
    };
    const Case cases[] = {
        {Path("file"), true},          {Path("folder"), false}, {Path("absent"), false},  // ENOENT
        {Path("no/such/file"), false},  // ENOENT on the way
        {Path("file/below"), false},    // ENOTDIR: a file used as a folder
        {Path("locked/file"), true},    // EACCES: cannot tell, so not missing
        {Path("locked/absent"), true},
    };
    for (const Case& c : cases) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            if (!testlib::DropRoot()) ::_exit(testlib::kCannotDropRoot);
            ::_exit(FileExists(c.name) ? 1 : 0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        if (WEXITSTATUS(status) == testlib::kCannotDropRoot) {
            fs::permissions(Path("locked"), fs::perms::owner_all);
            GTEST_SKIP() << testlib::kCannotDropRootReason;
        }
        EXPECT_EQ(WEXITSTATUS(status) == 1, c.exists) << c.name;
    }
    fs::permissions(Path("locked"), fs::perms::owner_all);  // so that it can be removed
}

TEST_F(FileIo, AFullDeviceIsReportedAsADiskFull) {
    EXPECT_EQ(testlib::MessageOf<EInOutError>([] {
                  OutputFile out("/dev/full");
                  out.Write("x");
                  out.Finish();
              }),
              "Disk full");
}

// What a child process did, from the parent's side.
struct ChildEnd {
    int status = -1;  // exit status, -1 when a signal ended it
    int signal = 0;   // the signal that ended it, else 0
};

template <typename Body>
ChildEnd RunInChild(Body body) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        // No core file of the signals whose default dumps one.
        const struct rlimit no_core = {0, 0};
        ::setrlimit(RLIMIT_CORE, &no_core);
        body();
        ::_exit(0);
    }
    ChildEnd end;
    int status = 0;
    EXPECT_EQ(::waitpid(pid, &status, 0), pid);
    if (WIFEXITED(status)) end.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) end.signal = WTERMSIG(status);
    return end;
}

mode_t ModeOf(const std::string& name) {
    struct stat st {};
    EXPECT_EQ(::lstat(name.c_str(), &st), 0) << name;
    return st.st_mode & 07777;
}

// A stop signal while the export is being written.
struct StopCase {
    int signal;        // sent to the process itself
    const char* when;  // "writing", "ignored" (the process ignores it), "finished"
};

void PrintTo(const StopCase& c, std::ostream* os) {
    *os << sigabbrev_np(c.signal) << ' ' << c.when;
}

class StopSignal : public testlib::TempDirTest, public ::testing::WithParamInterface<StopCase> {};

// The process still ends by the signal, after removing the temporary file:
// OUTPUT keeps its old contents and mode.  A signal the process was started
// ignoring (nohup) stays ignored, and one after Finish finds the export in
// place.
TEST_P(StopSignal, RemovesTheTemporaryFileAndStillEndsTheProcess) {
    const StopCase c = GetParam();
    const std::string out = Path("out.txt");
    ASSERT_TRUE(testlib::WriteFile(out, "the old export"));
    ASSERT_EQ(::chmod(out.c_str(), 0640), 0);
    const std::string lines = Pattern(3 * TextWriter::kBufferSize);
    const std::string when = c.when;
    const ChildEnd end = RunInChild([&] {
        if (when == "ignored") ::signal(c.signal, SIG_IGN);
        OutputFile output(out);
        output.Write(lines);
        if (when == "finished") output.Finish();
        ::raise(c.signal);
        if (when == "ignored") output.Finish();
    });
    const bool survives = when == "ignored";
    EXPECT_EQ(end.signal, survives ? 0 : c.signal);
    EXPECT_EQ(end.status, survives ? 0 : -1);
    EXPECT_TRUE(testlib::ReadFile(out) == (when == "writing" ? "the old export" : lines));
    EXPECT_EQ(ModeOf(out), 0640u);
    EXPECT_EQ(testlib::TemporaryFilesIn(dir_), std::vector<std::string>{});
}

// Every signal whose default ends the process: the usual stop signals,
// those a user, a timer or a CPU limit sends, faults (SIGILL and SIGABRT,
// which no sanitizer of the test build takes over, unlike SIGSEGV), the
// first and last real-time signal.
const StopCase kStopCases[] = {
    {SIGINT, "writing"},    {SIGTERM, "writing"}, {SIGHUP, "writing"},   {SIGQUIT, "writing"},
    {SIGUSR1, "writing"},   {SIGUSR2, "writing"}, {SIGALRM, "writing"},  {SIGXCPU, "writing"},
    {SIGVTALRM, "writing"}, {SIGPROF, "writing"}, {SIGILL, "writing"},   {SIGABRT, "writing"},
    {SIGPWR, "writing"},    {SIGHUP, "ignored"},  {SIGTERM, "finished"},
};

// The real-time signals end a process too; they go by number.
TEST_F(FileIo, RealTimeSignalsRemoveTheTemporaryFileToo) {
    const std::string out = Path("out.txt");
    for (const int signal_number : {SIGRTMIN, SIGRTMAX}) {
        const ChildEnd end = RunInChild([&] {
            OutputFile output(out);
            output.Write("lines");
            ::raise(signal_number);
        });
        EXPECT_EQ(end.signal, signal_number);
        EXPECT_FALSE(fs::exists(out));
        EXPECT_EQ(testlib::TemporaryFilesIn(dir_), std::vector<std::string>{});
    }
}

INSTANTIATE_TEST_SUITE_P(Output, StopSignal, ::testing::ValuesIn(kStopCases),
                         [](const ::testing::TestParamInfo<StopCase>& param_info) {
                             const StopCase& c = param_info.param;
                             return testlib::CaseName(
                                 param_info.index,
                                 std::string(sigabbrev_np(c.signal)) + " " + c.when);
                         });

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

using InPlaceOutput = testlib::InPlaceOutputTest;

// A symbolic link stays a link and its target gets the lines, but only
// from Finish: without it (a failed run) the target keeps its old export.
// The spool has no name at any time.
TEST_F(InPlaceOutput, ASymbolicLinksTargetIsWrittenOnlyByFinish) {
    for (const bool finish : {false, true}) {
        const std::string target = Path("target.txt");
        const std::string link = Path("link.txt");
        ASSERT_TRUE(testlib::WriteFile(target, "the old export"));
        fs::create_symlink(target, link);
        {
            OutputFile out(link);
            out.Write(lines_);
            EXPECT_EQ(testlib::ReadFile(target), "the old export") << finish;
            EXPECT_EQ(SpoolFolderFiles(), std::vector<std::string>{}) << finish;
            if (finish) out.Finish();
        }
        EXPECT_TRUE(testlib::ReadFile(target) == (finish ? lines_ : "the old export")) << finish;
        EXPECT_TRUE(fs::is_symlink(link)) << finish;
        EXPECT_EQ(testlib::TemporaryFilesIn(dir_), std::vector<std::string>{}) << finish;
        EXPECT_EQ(SpoolFolderFiles(), std::vector<std::string>{}) << finish;
        fs::remove(link);
        fs::remove(target);
    }
}

// A stop signal while the lines are spooled ends the process with nothing
// written to the link's target and nothing left in the temporary folder.
TEST_F(InPlaceOutput, AStopSignalLeavesTheTargetUntouched) {
    const std::string target = Path("target.txt");
    ASSERT_TRUE(testlib::WriteFile(target, "the old export"));
    fs::create_symlink(target, Path("link.txt"));
    const ChildEnd end = RunInChild([&] {
        OutputFile out(Path("link.txt"));
        out.Write(lines_);
        ::raise(SIGTERM);
    });
    EXPECT_EQ(end.signal, SIGTERM);
    EXPECT_EQ(testlib::ReadFile(target), "the old export");
    EXPECT_EQ(SpoolFolderFiles(), std::vector<std::string>{});
}

// Another run writing the same file in place, played by this test: it
// holds the lock (flock, as a second run would take it) and writes its
// export in two halves.  The run through a symbolic link or a second hard
// link must wait for it, then leave its own export whole; without the
// wait its lines would land between the holder's halves.
TEST_F(InPlaceOutput, ARunWritingInPlaceWaitsForTheFilesLock) {
    const std::string target = Path("target.txt");
    ASSERT_TRUE(testlib::WriteFile(target, "the old export"));
    fs::create_symlink(target, Path("symbolic.txt"));
    fs::create_hard_link(target, Path("hard.txt"));
    const std::string other = std::string(lines_.size() + 100, 'o');
    const std::size_t half = other.size() / 2;
    for (const std::string& name : {Path("symbolic.txt"), Path("hard.txt")}) {
        const int holder = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(holder, 0);
        ASSERT_EQ(::flock(holder, LOCK_EX), 0);
        ASSERT_EQ(::ftruncate(holder, 0), 0);
        ASSERT_EQ(::pwrite(holder, other.data(), half, 0), static_cast<ssize_t>(half));
        std::atomic<bool> done = false;
        std::thread run([&] {
            OutputFile out(name);
            out.Write(lines_);
            out.Finish();
            done = true;
        });
        // Time enough for a run that does not wait to have written all.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_FALSE(done) << name << ": the run did not wait for the lock";
        ASSERT_EQ(
            ::pwrite(holder, other.data() + half, other.size() - half, static_cast<off_t>(half)),
            static_cast<ssize_t>(other.size() - half));
        ::close(holder);  // and with it the lock
        run.join();
        EXPECT_TRUE(testlib::ReadFile(target) == lines_) << name << ": a mixed export";
        EXPECT_EQ(testlib::TemporaryFilesIn(dir_), std::vector<std::string>{}) << name;
    }
}

// Reads the FIFO called name to its end, opening it (and so waiting for a
// writer) from the calling thread.
std::string ReadWholeFifo(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A FIFO is opened only by Finish.  Without a reader the constructor
// returns at once (a child that waited would be ended by the alarm), and
// a reader that does not wait sees no writer before Finish; then the
// lines arrive whole.
TEST_F(InPlaceOutput, AFifoIsOpenedOnlyByFinish) {
    const std::string fifo = Path("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const ChildEnd alone = RunInChild([&] {
        ::alarm(20);
        OutputFile out(fifo);
        out.Write(lines_);
    });
    EXPECT_EQ(alone.signal, 0) << "the constructor waited for a reader";
    EXPECT_EQ(alone.status, 0);

    const int peek = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(peek, 0);
    std::string got;
    {
        OutputFile out(fifo);
        char byte = 0;
        EXPECT_EQ(::read(peek, &byte, 1), 0) << "a writer has the FIFO open";
        ::close(peek);
        // Reading from before the first line, so that a FIFO opened too
        // early cannot hold the writes up.
        std::thread reader([&] { got = ReadWholeFifo(fifo); });
        out.Write(lines_);
        out.Finish();
        reader.join();
    }
    EXPECT_TRUE(got == lines_) << got.size() << " bytes arrived";
    EXPECT_EQ(SpoolFolderFiles(), std::vector<std::string>{});
}

// An in-place OUTPUT that this user may not write (here the target of a
// link, read-only) is refused by Finish's open, with the report the plain
// create gives, and keeps its contents.  Run by a child without root,
// which would see through the permissions.
TEST_F(InPlaceOutput, FinishRefusesAReadOnlyOutputAsThePlainCreateDoes) {
    const std::string target = Path("target.txt");
    ASSERT_TRUE(testlib::WriteFile(target, "the old export"));
    ASSERT_EQ(::chmod(target.c_str(), 0444), 0);
    fs::create_symlink(target, Path("symbolic.txt"));
    fs::create_hard_link(target, Path("hard.txt"));
    for (const std::string& name : {Path("symbolic.txt"), Path("hard.txt")}) {
        const ChildEnd end = RunInChild([&] {
            if (!testlib::DropRoot()) ::_exit(testlib::kCannotDropRoot);
            std::optional<OutputFile> out;
            try {
                out.emplace(name);
                out->Write(lines_);
            } catch (const EInOutError&) {
                ::_exit(2);  // refused before Finish
            }
            try {
                out->Finish();
            } catch (const EInOutError& e) {
                ::_exit(e.Message() == "File access denied" ? 0 : 3);
            }
            ::_exit(4);
        });
        if (end.status == testlib::kCannotDropRoot) GTEST_SKIP() << testlib::kCannotDropRootReason;
        EXPECT_EQ(end.status, 0) << name;
        EXPECT_EQ(testlib::ReadFile(target), "the old export") << name;
        EXPECT_EQ(SpoolFolderFiles(), std::vector<std::string>{}) << name;
    }
}

TEST_F(FileIo, SameFileSeesThroughSymbolicLinks) {
    std::ofstream(Path("db")) << "x";
    fs::create_symlink(Path("db"), Path("link"));
    fs::create_symlink(Path("absent"), Path("dangling"));
    EXPECT_TRUE(SameFile(Path("db"), Path("link")));
    EXPECT_FALSE(SameFile(Path("db"), Path("dangling")));
}

}  // namespace
}  // namespace linkdb2txt
