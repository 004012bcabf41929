// OUTPUT written in place on POSIX systems: a symbolic link's target, the
// lock two runs take turns on, a FIFO opened only by Finish, and an
// in-place OUTPUT that this user may not write.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/file_io.h"
#include "platform/file_io_posix_helpers.h"
#include "support/exceptions.h"
#include "testlib/privileges.h"
#include "testlib/temporary_folder.h"
#include "testlib/test_helpers.h"
#include "writer/collection_writer.h"

namespace linkdb2txt {
namespace {

namespace fs = std::filesystem;

using testlib::ChildEnd;
using testlib::RunInChild;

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

}  // namespace
}  // namespace linkdb2txt
