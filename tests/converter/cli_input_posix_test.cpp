// The real program's INPUT, run as a shell would run it: a missing name,
// pipes and FIFOs, a file too large for a stream, /dev/zero, folders it may
// not search, and an input shortened while it is read.  Each case checks
// the exact report line and the exit status.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "converter/cli_posix_helpers.h"
#include "testlib/privileges.h"
#include "testlib/test_helpers.h"
#include "writer/collection_writer.h"

namespace linkdb2txt {
namespace {

namespace fs = std::filesystem;
using testlib::CommandLine;
using testlib::LargeCollection;
using testlib::Launch;
using testlib::Outcome;

// An INPUT that leads nowhere converts nothing and exits 0 with standard
// output empty, as before, but says so on standard error, naming it as
// given, a control byte in it shown as '?'.  OUTPUT stays as it was.
TEST_F(CommandLine, AMissingInputIsNamedInAWarning) {
    fs::create_directories(Path("folder"));
    WriteOldExport(Path("out.txt"));
    struct Case {
        std::string input;  // as given
        std::string shown;  // as the warning shows it
    };
    const Case cases[] = {
        {Path("absent.col"), Path("absent.col")},
        {"absent.col", "absent.col"},
        {Path("folder"), Path("folder")},
        {Path("new\nline\x1B.col"), Path("new?line?.col")},
    };
    for (const Case& c : cases) {
        const Outcome run = Run({Program(), c.input, Path("out.txt")});
        EXPECT_EQ(run.status, 0) << c.input;
        EXPECT_EQ(run.report, "") << c.input;
        EXPECT_EQ(run.errors, "linkdb2txt: warning: input \"" + c.shown +
                                  "\" does not exist or is a folder; nothing was converted\n")
            << c.input;
        ExpectOldExport(Path("out.txt"), c.input);
    }
}

// Pipes, FIFOs and process substitution have no size and cannot seek; they
// are read to their end and convert exactly like the file itself.
TEST_F(CommandLine, InputsThatCannotSeekConvertLikeTheFileByName) {
    ASSERT_TRUE(testlib::WriteFile(Path("in.col"), LargeCollection()));
    const Outcome by_name = Run({Program(), Path("in.col"), Path("expected.txt")});
    ASSERT_EQ(by_name.status, 0) << by_name.report;
    const std::string expected = testlib::ReadFile(Path("expected.txt"));
    ASSERT_GT(expected.size(), 1000000u);
    ASSERT_EQ(::mkfifo(Path("in.fifo").c_str(), 0600), 0);

    struct Case {
        const char* kind;
        const char* script;  // $1 input file, $2 output, $3 a FIFO
    };
    const Case cases[] = {
        {"pipe", R"(cat "$1" | "$0" /dev/stdin "$2")"},
        {"FIFO", R"(cat "$1" > "$3" & "$0" "$3" "$2"; status=$?; wait; exit $status)"},
        {"process substitution", R"("$0" <(cat "$1") "$2")"},
    };
    for (const Case& c : cases) {
        fs::remove(Path("out.txt"));
        const Outcome run = Bash(c.script, {Path("in.col"), Path("out.txt"), Path("in.fifo")});
        EXPECT_EQ(run.status, 0) << c.kind;
        EXPECT_EQ(run.report, "") << c.kind;
        EXPECT_EQ(run.errors, "") << c.kind;
        EXPECT_TRUE(testlib::ReadFile(Path("out.txt")) == expected) << c.kind;
    }
}

// A stream holds at most 2^31 - 1 bytes.  A larger regular file is refused
// from its size; through a pipe, reading stops at the first byte too many.
// The compression mark keeps the early signature check out of the way.
TEST_F(CommandLine, AnInputLongerThanAStreamCanHoldRunsOutOfMemory) {
    ASSERT_TRUE(testlib::WriteFile(Path("huge.col"), "&&"));
    fs::resize_file(Path("huge.col"), std::uintmax_t{3} << 30);  // sparse: no disk used
    const Outcome runs[] = {
        Run({Program(), Path("huge.col"), Path("out.txt")}),
        Bash(R"({ printf '&&'; dd if=/dev/zero bs=1M count=2048 status=none; } |)"
             R"( "$0" /dev/stdin "$1")",
             {Path("out.txt")}),
    };
    for (const Outcome& run : runs) {
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.report, "EOutOfMemory: Out of memory\r\n");
        EXPECT_FALSE(fs::exists(Path("out.txt")));
    }
}

// /dev/zero has no marks and no signature: refused after its first ten
// bytes, not read until memory runs out.
TEST_F(CommandLine, DevZeroIsRefusedAtOnce) {
    const Outcome run = Run({Program(), "/dev/zero", Path("out.txt")});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.report, "ECorruptFile: File is corrupt.\r\n");
    EXPECT_FALSE(fs::exists(Path("out.txt")));
}

// A report is one line, whatever the name it quotes: a line break or an
// escape in the name shows as '?'.  (A name too long for the system is
// refused by the open, with root too.)
TEST_F(CommandLine, AReportQuotingANameWithControlBytesStaysOneLine) {
    const std::string leaf = "bad\nEFake: forged\x1B[2J" + std::string(300, 'x') + ".col";
    const Outcome run = Run({Program(), Path(leaf), Path("out.txt")});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.report, "EFOpenError: Cannot open file \"" + Path("bad?EFake: forged?[2J") +
                              std::string(300, 'x') + ".col\". File name too long\r\n");
}

// Only a name that leads nowhere (or to a folder) is a missing input.  When
// a folder on the way may not be searched, the file may well be there: the
// open reports why it cannot be read.  Run without root, which would pass
// the permission checks; the program is copied where that user reaches it.
TEST_F(CommandLine, AnInputInAFolderThatMayNotBeSearchedIsReported) {
    const auto reachable = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                           fs::perms::others_read | fs::perms::others_exec;
    fs::permissions(dir_, reachable);
    const std::string program = Path("linkdb2txt");
    fs::copy_file(Program(), program);
    fs::permissions(program, reachable);
    ASSERT_TRUE(testlib::WriteFile(Path("in.col"), LargeCollection()));
    fs::create_directories(Path("folder"));
    fs::create_directories(Path("locked"));
    fs::copy_file(Path("in.col"), Path("locked/in.col"));
    fs::permissions(Path("locked"), fs::perms::owner_read | fs::perms::owner_write);
    fs::create_directories(Path("out"));
    fs::permissions(Path("out"), fs::perms::all);

    struct Case {
        std::string input;
        int status;
        std::string report;
    };
    const Case cases[] = {
        {Path("locked/in.col"), 1,
         "EFOpenError: Cannot open file \"" + Path("locked/in.col") + "\". Permission denied\r\n"},
        {Path("locked/absent.col"), 1,
         "EFOpenError: Cannot open file \"" + Path("locked/absent.col") +
             "\". Permission denied\r\n"},
        {Path("in.col"), 0, ""},  // the same user reads a file it may read
        {Path("absent.col"), 0, ""},
        {Path("in.col/below"), 0, ""},  // a file used as a folder (ENOTDIR)
        {Path("folder"), 0, ""},
    };
    for (const Case& c : cases) {
        fs::remove(Path("out/out.txt"));
        const Outcome run =
            Run(Launch{{program, c.input, Path("out/out.txt")}, RLIM_INFINITY, true});
        if (run.status == testlib::kCannotDropRoot) {
            fs::permissions(Path("locked"), fs::perms::owner_all);
            GTEST_SKIP() << testlib::kCannotDropRootReason;
        }
        EXPECT_EQ(run.status, c.status) << c.input;
        EXPECT_EQ(run.report, c.report) << c.input;
        EXPECT_EQ(fs::exists(Path("out/out.txt")), c.status == 0 && c.input == Path("in.col"))
            << c.input;
    }
    fs::permissions(Path("locked"), fs::perms::owner_all);  // so that it can be removed
}

// Another program shortens the input while it is being loaded, at moments
// spread over the load.  The input is read, not mapped, so that cannot end
// the run by a signal (SIGBUS): the run converts what it read or reports
// one line.
TEST_F(CommandLine, AnInputShortenedDuringTheRunCannotKillTheProgram) {
    const std::string file = testlib::Collection(testlib::Directory({
        {"Padding", std::string(std::size_t{48} << 20, 'p')},
        {"Version", testlib::VersionStream(testlib::kCurrentFormat)},
        {"Data", testlib::DataStream({{"Group", {}}})},
    }));
    for (int delay_ms = 0; delay_ms < 30; delay_ms += 2) {
        ASSERT_TRUE(testlib::WriteFile(Path("in.col"), file));
        const pid_t pid = Start(Launch{{Program(), Path("in.col"), Path("out.txt")}});
        std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
        ASSERT_EQ(::truncate(Path("in.col").c_str(), static_cast<off_t>(file.size() / 2)), 0);
        const Outcome run = Finish(pid);
        EXPECT_EQ(run.signal, 0) << "after " << delay_ms << " ms";
        if (run.status == 0) {
            EXPECT_EQ(run.report, "");
        } else {
            EXPECT_EQ(run.status, 1) << "after " << delay_ms << " ms";
            ASSERT_GE(run.report.size(), 2u);
            EXPECT_EQ(run.report.find('\n'), run.report.size() - 1) << run.report;
            EXPECT_EQ(run.report.substr(run.report.size() - 2), "\r\n");
        }
    }
}

}  // namespace
}  // namespace linkdb2txt
