// The input side of the files that only POSIX systems have: FIFOs and
// pipes read to their end, a read the system refuses, names that a user
// without root cannot search, symbolic links, and the absolute form of a
// name.
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/file_io.h"
#include "support/byte_stream.h"
#include "support/exceptions.h"
#include "testlib/privileges.h"
#include "testlib/test_helpers.h"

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

TEST_F(FileIo, SameFileSeesThroughSymbolicLinks) {
    std::ofstream(Path("db")) << "x";
    fs::create_symlink(Path("db"), Path("link"));
    fs::create_symlink(Path("absent"), Path("dangling"));
    EXPECT_TRUE(SameFile(Path("db"), Path("link")));
    EXPECT_FALSE(SameFile(Path("db"), Path("dangling")));
}

}  // namespace
}  // namespace linkdb2txt
