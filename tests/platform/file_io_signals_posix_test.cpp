// A stop signal while OUTPUT is being written, on POSIX systems: the
// process removes its temporary file (or leaves a link's target alone) and
// still ends by the signal.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "platform/file_io.h"
#include "platform/file_io_posix_helpers.h"
#include "testlib/temporary_folder.h"
#include "testlib/test_helpers.h"
#include "testlib/test_names.h"
#include "writer/collection_writer.h"

namespace linkdb2txt {
namespace {

namespace fs = std::filesystem;

using FileIo = testlib::TempDirTest;
using testlib::ChildEnd;
using testlib::ModeOf;
using testlib::Pattern;
using testlib::RunInChild;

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

using InPlaceOutput = testlib::InPlaceOutputTest;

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

}  // namespace
}  // namespace linkdb2txt
