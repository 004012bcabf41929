// The real program's OUTPUT, run as a shell would run it: the input under
// another name, write failures that would otherwise end it by a signal
// (a closed pipe, the file size limit), devices, FIFOs and links written
// in place, two runs at once, an input changed between two passes, and a
// stop signal while it writes.  Each case checks the exact report line and
// the exit status, and that a failed run leaves OUTPUT as it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "converter/cli_posix_helpers.h"
#include "testlib/test_helpers.h"

namespace linkdb2txt {
namespace {

namespace fs = std::filesystem;
using testlib::CommandLine;
using testlib::LargeCollection;
using testlib::Launch;
using testlib::Outcome;

// OUTPUT reached through a symbolic link to the input's folder is the
// input, and is refused; a copy of the input, byte for byte the same, is
// another file, but a collection too, and is kept as well.
TEST_F(CommandLine, TheInputUnderAnotherFoldersNameIsRefusedButACopyIsReplaced) {
    fs::create_directories(Path("data"));
    const std::string database = LargeCollection(1);
    ASSERT_TRUE(testlib::WriteFile(Path("data/in.col"), database));
    fs::create_directory_symlink(Path("data"), Path("alias"));
    const Outcome same = Run({Program(), Path("data/in.col"), Path("alias/in.col")});
    EXPECT_EQ(same.status, 1);
    EXPECT_EQ(same.report, "EInOutError: Input and output are the same file\r\n");
    EXPECT_TRUE(testlib::ReadFile(Path("data/in.col")) == database);

    ASSERT_TRUE(testlib::WriteFile(Path("copy.col"), database));
    const Outcome copy = Run({Program(), Path("data/in.col"), Path("copy.col")});
    EXPECT_EQ(copy.status, 1);
    EXPECT_EQ(copy.report,
              "EInOutError: Output is a collection file, not an export; it was kept\r\n");
    EXPECT_TRUE(testlib::ReadFile(Path("copy.col")) == database);
    ExpectNoTemporaryFiles("same file");
}

// OUTPUT is a pipe whose reader leaves after the first byte.  The next
// write fails with EPIPE (32) and is reported; the report itself goes to
// the standard output kept aside in descriptor 4.
TEST_F(CommandLine, AnOutputPipeWhoseReaderHasGoneIsReported) {
    ASSERT_TRUE(testlib::WriteFile(Path("in.col"), LargeCollection()));
    const Outcome run = Bash(R"(exec 4>&1; "$0" "$1" /dev/fd/3 3>&1 1>&4 | head -c 1 > /dev/null;)"
                             R"( exit ${PIPESTATUS[0]})",
                             {Path("in.col")});
    EXPECT_EQ(run.status, 1) << "128 + 13 is death by SIGPIPE";
    EXPECT_EQ(run.report, "EInOutError: I/O error 32\r\n");
}

// Under a file size limit the write that reaches it fails with EFBIG (27)
// and is reported.  OUTPUT is replaced whole or not at all: it stays as it
// was, or absent, and the temporary file is gone.  The limit falls within
// the first 256 KiB, written on the main thread, or a few bytes before the
// end of an export of 1.7 MiB, within the last buffer the writing thread
// takes: its failure must come out of the run's end as well.
TEST_F(CommandLine, TheFileSizeLimitIsReportedAndOutputIsKept) {
    ASSERT_TRUE(testlib::WriteFile(Path("in.col"), LargeCollection()));
    ASSERT_EQ(Run({Program(), Path("in.col"), Path("whole.txt")}).status, 0);
    const auto export_size = static_cast<rlim_t>(fs::file_size(Path("whole.txt")));
    ASSERT_GT(export_size, rlim_t{1} << 20);
    for (const rlim_t limit : {rlim_t{100000}, export_size - 3}) {
        const std::string context = "limit " + std::to_string(limit);
        WriteOldExport(Path("old.txt"));
        for (const std::string& out : {Path("old.txt"), Path("new.txt")}) {
            const Outcome run = Run(Launch{{Program(), Path("in.col"), out}, limit});
            EXPECT_EQ(run.status, 1) << context << ": 128 + 25 is death by SIGXFSZ";
            EXPECT_EQ(run.report, "EInOutError: I/O error 27\r\n") << context;
        }
        ExpectOldExport(Path("old.txt"), context);
        EXPECT_FALSE(fs::exists(Path("new.txt"))) << context;
        ExpectNoTemporaryFiles(context);
    }
}

// A device or FIFO as OUTPUT, with a file as input, gets the lines straight
// from a second pass, once a first one has checked the whole file: no
// spool in the temporary folder, so a file size limit (or a small
// temporary folder) does not stop an export that `cat` passes on.  A
// pipe's input can be read only once: its lines wait in the spool, which
// the limit stops as it would stop a file.  (The limit is set for the
// program alone; `ulimit -f` counts KiB.)
TEST_F(CommandLine, ADeviceOrFifoTakesTheLinesOfAFileStraight) {
    ASSERT_TRUE(testlib::WriteFile(Path("in.col"), LargeCollection()));
    ASSERT_EQ(Run({Program(), Path("in.col"), Path("expected.txt")}).status, 0);
    const std::string expected = testlib::ReadFile(Path("expected.txt"));
    ASSERT_GT(expected.size(), 1000000u);
    ASSERT_EQ(::mkfifo(Path("out.fifo").c_str(), 0600), 0);
    struct Case {
        const char* what;    // the call
        const char* script;  // $0 the program, $1 in.col, $2 the FIFO, $3 its copy
        int status;          // the run's exit status
        const char* report;  // and its report
    };
    const Case cases[] = {
        {"file to /dev/null", R"((ulimit -f 100; exec "$0" "$1" /dev/null))", 0, ""},
        {"file to a FIFO",
         R"(cat "$2" > "$3" & (ulimit -f 100; exec "$0" "$1" "$2"); s=$?; wait; exit $s)", 0, ""},
        {"pipe to /dev/null", R"(cat "$1" | (ulimit -f 100; exec "$0" /dev/stdin /dev/null))", 1,
         "EInOutError: I/O error 27\r\n"},
    };
    for (const Case& c : cases) {
        const Outcome run =
            Bash(c.script, {Path("in.col"), Path("out.fifo"), Path("from-fifo.txt")});
        EXPECT_EQ(run.status, c.status) << c.what;
        EXPECT_EQ(run.report, c.report) << c.what;
    }
    EXPECT_TRUE(testlib::ReadFile(Path("from-fifo.txt")) == expected);
    ExpectNoTemporaryFiles("straight");
}

// A file that fails its check never opens a FIFO as OUTPUT: a run that
// opened it would wait for a reader (here: until timeout ends it).
TEST_F(CommandLine, AFailingFileNeverOpensAFifo) {
    ASSERT_TRUE(testlib::WriteFile(Path("in.col"), LargeCollection().substr(0, 5000)));
    ASSERT_EQ(::mkfifo(Path("out.fifo").c_str(), 0600), 0);
    const Outcome run = Bash(R"(timeout 20 "$0" "$1" "$2")", {Path("in.col"), Path("out.fifo")});
    EXPECT_EQ(run.status, 1) << "124 is the timeout";
    EXPECT_NE(run.report, "");
}

// Whether process pid has the file called name open.
bool HasOpen(pid_t pid, const std::string& name) {
    std::error_code error;
    const fs::path wanted = fs::canonical(name, error);
    for (const auto& entry :
         fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        std::error_code link_error;
        if (fs::read_symlink(entry.path(), link_error) == wanted) return true;
    }
    return false;
}

// An input file changed between the check and the writing pass (here its
// modification time set back, as `touch -d` does; the bytes stay the same):
// the second pass reads it as at end of file, the run fails as for a
// truncated file, and the FIFO gets no line.  The run opens the FIFO only
// after its first pass, so a change made once the run holds the input open
// and before the FIFO has a reader falls between the passes, or within the
// first.
TEST_F(CommandLine, AFileChangedBetweenThePassesFailsAndWritesNothing) {
    ASSERT_TRUE(testlib::WriteFile(Path("in.col"), LargeCollection()));
    ASSERT_EQ(::mkfifo(Path("out.fifo").c_str(), 0600), 0);
    const pid_t pid = Start(Launch{{Program(), Path("in.col"), Path("out.fifo")}});
    int status = 0;
    while (!HasOpen(pid, Path("in.col"))) {
        ASSERT_EQ(::waitpid(pid, &status, WNOHANG), 0) << "the run ended before opening its input";
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The run takes the file's stamp just after it opens it; a change in
    // between would be the file as opened.  Waiting costs nothing: the run
    // cannot pass the FIFO's open, before its second pass, until the
    // reader below starts.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const struct timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, Path("in.col").c_str(), times, 0), 0);
    // A reader that gives up after a while, should the run fail before it
    // opens the FIFO.
    Launch reader{{"/usr/bin/timeout", "20", "/bin/cat", Path("out.fifo")}};
    reader.log = "reader";
    const pid_t reader_pid = Start(reader);
    const Outcome run = Finish(pid);
    Finish(reader_pid, "reader");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.report.rfind('E', 0), 0u) << run.report;
    EXPECT_EQ(testlib::ReadFile(Path("reader.stdout")), "");
}

// Two runs into one OUTPUT at the same moment: each writes its own
// temporary file, so OUTPUT is afterwards one complete export or the
// other, never a mix.
TEST_F(CommandLine, TwoRunsIntoOneOutputLeaveOneWholeExport) {
    constexpr int kTries = 8;
    const std::string inputs[] = {Path("a.col"), Path("b.col")};
    ASSERT_TRUE(testlib::WriteFile(inputs[0], LargeCollection(500, "First")));
    ASSERT_TRUE(testlib::WriteFile(inputs[1], LargeCollection(500, "Second")));
    std::string expected[2];
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(Run({Program(), inputs[i], Path("expected.txt")}).status, 0);
        expected[i] = testlib::ReadFile(Path("expected.txt"));
    }
    ASSERT_NE(expected[0], expected[1]);
    for (int attempt = 0; attempt < kTries; ++attempt) {
        WriteOldExport(Path("out.txt"));
        pid_t pids[2];
        for (int i = 0; i < 2; ++i) {
            Launch launch{{Program(), inputs[i], Path("out.txt")}};
            launch.log = "run" + std::to_string(i);
            pids[i] = Start(launch);
        }
        for (int i = 0; i < 2; ++i) {
            const Outcome run = Finish(pids[i], "run" + std::to_string(i));
            EXPECT_EQ(run.status, 0) << "run " << i << ": " << run.report;
        }
        const std::string out = testlib::ReadFile(Path("out.txt"));
        EXPECT_TRUE(out == expected[0] || out == expected[1])
            << "try " << attempt << ": " << out.size() << " bytes of neither export";
        ExpectNoTemporaryFiles("try " + std::to_string(attempt));
    }
}

// Ctrl+C, kill, a closed terminal, SIGQUIT, a user's or a timer's signal,
// or a CPU limit (`ulimit -t` sends SIGXCPU) while the program writes: it
// removes the temporary file and still ends by that signal, and OUTPUT
// stays as it was.  The signal goes as soon as the temporary file shows; a run that
// finished first simply has its export in place.  (The unit tests of the
// output file stop a process at a fixed point.)
TEST_F(CommandLine, AStopSignalWhileWritingLeavesTheOldOutput) {
    ASSERT_TRUE(testlib::WriteFile(Path("in.col"), LargeCollection(5000)));
    ASSERT_EQ(Run({Program(), Path("in.col"), Path("expected.txt")}).status, 0);
    const std::string expected = testlib::ReadFile(Path("expected.txt"));
    // No core file of the signals whose default dumps one.
    const struct rlimit no_core = {0, 0};
    ASSERT_EQ(::setrlimit(RLIMIT_CORE, &no_core), 0);
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGALRM, SIGXCPU}) {
        const std::string context = sigabbrev_np(signal_number);
        WriteOldExport(Path("out.txt"));
        const pid_t pid = Start(Launch{{Program(), Path("in.col"), Path("out.txt")}});
        int status = 0;
        while (testlib::TemporaryFilesIn(dir_).empty() && ::waitpid(pid, &status, WNOHANG) == 0) {
        }
        ::kill(pid, signal_number);  // too late, once the run has ended: nothing happens
        const Outcome run = Finish(pid);
        if (run.signal != 0) {
            EXPECT_EQ(run.signal, signal_number) << context;
            ExpectOldExport(Path("out.txt"), context);
        } else {
            EXPECT_EQ(run.status, 0) << context;
            EXPECT_TRUE(testlib::ReadFile(Path("out.txt")) == expected) << context;
        }
        ExpectNoTemporaryFiles(context);
    }
}

// Where a rename would do harm, OUTPUT is written in place: a device stays
// the device, a FIFO passes the lines to its reader, a symbolic link stays
// a link and its target gets the lines, and both names of a file with two
// hard links see them.
TEST_F(CommandLine, OutputsThatARenameWouldHarmAreWrittenInPlace) {
    ASSERT_TRUE(testlib::WriteFile(Path("in.col"), LargeCollection()));
    ASSERT_EQ(Run({Program(), Path("in.col"), Path("expected.txt")}).status, 0);
    const std::string expected = testlib::ReadFile(Path("expected.txt"));

    const Outcome to_null = Run({Program(), Path("in.col"), "/dev/null"});
    EXPECT_EQ(to_null.status, 0) << to_null.report;
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    EXPECT_EQ(testlib::TemporaryFilesIn("/dev"), std::vector<std::string>{});

    ASSERT_EQ(::mkfifo(Path("out.fifo").c_str(), 0600), 0);
    const Outcome to_fifo =
        Bash(R"(cat "$3" > "$2" & "$0" "$1" "$3"; status=$?; wait; exit $status)",
             {Path("in.col"), Path("from-fifo.txt"), Path("out.fifo")});
    EXPECT_EQ(to_fifo.status, 0) << to_fifo.report;
    EXPECT_TRUE(fs::is_fifo(Path("out.fifo")));
    EXPECT_TRUE(testlib::ReadFile(Path("from-fifo.txt")) == expected);

    WriteOldExport(Path("target.txt"));
    fs::create_symlink(Path("target.txt"), Path("link.txt"));
    const Outcome to_link = Run({Program(), Path("in.col"), Path("link.txt")});
    EXPECT_EQ(to_link.status, 0) << to_link.report;
    EXPECT_TRUE(fs::is_symlink(Path("link.txt")));
    EXPECT_TRUE(testlib::ReadFile(Path("target.txt")) == expected);

    WriteOldExport(Path("first.txt"));
    fs::create_hard_link(Path("first.txt"), Path("second.txt"));
    const Outcome to_hard_link = Run({Program(), Path("in.col"), Path("second.txt")});
    EXPECT_EQ(to_hard_link.status, 0) << to_hard_link.report;
    EXPECT_TRUE(fs::equivalent(Path("first.txt"), Path("second.txt")));
    EXPECT_TRUE(testlib::ReadFile(Path("first.txt")) == expected);

    ExpectNoTemporaryFiles("in place");
}

}  // namespace
}  // namespace linkdb2txt
