// The real program, run as a shell would run it: inputs that are not plain
// files, output failures that would otherwise end it by a signal, and
// inputs it may not reach.  Each case checks the exact report line and the
// exit status.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "codecs/lzh_bit_writer.h"
#include "collection/layered_payloads.h"
#include "testlib/privileges.h"
#include "testlib/test_helpers.h"
#include "writer/collection_writer.h"

namespace linkdb2txt {
namespace {

namespace fs = std::filesystem;
using testlib::Entry;
using testlib::Group;

// How a run ended and what it printed.
struct Outcome {
    int status = -1;     // exit status; -1 when a signal ended the run
    int signal = 0;      // the signal that ended the run, else 0
    std::string report;  // its standard output
    std::string errors;  // its standard error
};

// What to start and how.
struct Launch {
    std::vector<std::string> argv;           // the program and its arguments
    rlim_t file_size_limit = RLIM_INFINITY;  // RLIMIT_FSIZE of the run, in bytes
    bool unprivileged = false;               // give up root before starting
    rlim_t memory_limit = RLIM_INFINITY;     // RLIMIT_AS of the run, in bytes
    std::string log = "run";                 // its output goes to <log>.stdout and .stderr
    std::vector<std::string> environment{};  // NAME=value entries besides LC_ALL and PATH
};

class CommandLine : public testlib::TempDirTest {
protected:
    static std::string Program() { return LINKDB2TXT_BINARY; }

    // Starts a run; its standard output and error go to files in this
    // test's folder, its standard input reads nothing.
    pid_t Start(const Launch& launch) {
        std::vector<char*> argv;
        for (const std::string& a : launch.argv) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        // Messages from the system in English, and the tools the scripts use.
        char locale[] = "LC_ALL=C";
        char path[] = "PATH=/usr/local/bin:/usr/bin:/bin";
        std::vector<char*> env = {locale, path};
        for (const std::string& e : launch.environment) env.push_back(const_cast<char*>(e.c_str()));
        env.push_back(nullptr);
        const std::string out = Path(launch.log + ".stdout");
        const std::string err = Path(launch.log + ".stderr");

        const pid_t pid = ::fork();
        if (pid != 0) return pid;
        // The run meets the signal set-up a shell gives a program, whatever
        // this test process inherited: a program that merely inherited
        // "ignore SIGPIPE" would pass the tests below without earning it.
        ::signal(SIGPIPE, SIG_DFL);
        ::signal(SIGXFSZ, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        const int in_fd = ::open("/dev/null", O_RDONLY);
        const int out_fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err_fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in_fd < 0 || out_fd < 0 || err_fd < 0) ::_exit(127);
        ::dup2(in_fd, 0);
        ::dup2(out_fd, 1);
        ::dup2(err_fd, 2);
        if (launch.file_size_limit != RLIM_INFINITY) {
            const rlimit limit{launch.file_size_limit, launch.file_size_limit};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(127);
        }
        if (launch.memory_limit != RLIM_INFINITY) {
            const rlimit limit{launch.memory_limit, launch.memory_limit};
            if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(127);
        }
        if (launch.unprivileged && !testlib::DropRoot()) ::_exit(testlib::kCannotDropRoot);
        ::execve(argv[0], argv.data(), env.data());
        ::_exit(127);
    }

    Outcome Finish(pid_t pid, const std::string& log = "run") {
        Outcome outcome;
        int status = 0;
        EXPECT_EQ(::waitpid(pid, &status, 0), pid);
        if (WIFEXITED(status)) outcome.status = WEXITSTATUS(status);
        if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
        outcome.report = testlib::ReadFile(Path(log + ".stdout"));
        outcome.errors = testlib::ReadFile(Path(log + ".stderr"));
        return outcome;
    }

    Outcome Run(const Launch& launch) { return Finish(Start(launch), launch.log); }
    Outcome Run(const std::vector<std::string>& argv) { return Run(Launch{argv}); }

    // Runs a bash script with the program as $0 and args as $1, $2, ...
    Outcome Bash(const std::string& script, const std::vector<std::string>& args) {
        std::vector<std::string> argv = {"/bin/bash", "-c", script, Program()};
        argv.insert(argv.end(), args.begin(), args.end());
        return Run(argv);
    }

    // Puts an OUTPUT in place that a failed run must leave as it is.
    void WriteOldExport(const std::string& name) {
        ASSERT_TRUE(testlib::WriteFile(name, kOldExport));
        ASSERT_EQ(::chmod(name.c_str(), 0640), 0);
    }

    // OUTPUT is still the one WriteOldExport made, mode included.
    void ExpectOldExport(const std::string& name, const std::string& context) {
        EXPECT_EQ(testlib::ReadFile(name), kOldExport) << context;
        struct stat st {};
        ASSERT_EQ(::stat(name.c_str(), &st), 0) << context;
        EXPECT_EQ(st.st_mode & 07777, 0640u) << context;
    }

    void ExpectNoTemporaryFiles(const std::string& context) {
        EXPECT_EQ(testlib::TemporaryFilesIn(dir_), std::vector<std::string>{}) << context;
    }

    static constexpr const char* kOldExport = "the export from last time\r\n";
};

// A link database whose export is about 1.7 MiB: several times a pipe's
// buffer and the program's output buffer, so that reading grows its buffer
// and writing goes on after a failure could first show.
// (A larger one for more entries per group; group names start with
// prefix, so that two collections give different exports.)
std::string LargeCollection(int entries_per_group = 500, const std::string& prefix = "Group") {
    std::vector<Group> groups;
    for (int g = 0; g < 20; ++g) {
        Group group{prefix + " " + std::to_string(g), {}};
        for (int i = 0; i < entries_per_group; ++i) {
            Entry e;
            e.text_a = "http://host" + std::to_string(i) + ".example/" + std::string(60, 'p');
            e.text_b = "Title " + std::to_string(g * 1000 + i);
            e.date_a = "12/16/2026";
            e.date_b = "1/2/2003";
            e.text_c = "notes";
            e.tail = "\"a\",\"b\",\"c\"";
            group.entries.push_back(e);
        }
        groups.push_back(std::move(group));
    }
    return testlib::LinkCollection(groups);
}

// --help and --version alone answer on standard output.  Any other call
// without two names reads and writes no file, leaves standard output empty
// for the callers that read it, and shows the usage on standard error,
// with a first line that says two names are needed when it got some.
// Every one exits 0.
TEST_F(CommandLine, AWrongCallShowsTheUsageOnStandardError) {
    const Outcome help = Run({Program(), "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.errors, "");
    EXPECT_TRUE(help.report.starts_with("Usage: linkdb2txt INPUT OUTPUT\n")) << help.report;
    for (const char* part : {"INPUT ", "OUTPUT ", "LINKDB2TXT_KEY", "man linkdb2txt", "README"}) {
        EXPECT_NE(help.report.find(part), std::string::npos) << part;
    }
    EXPECT_EQ(help.report.find('\r'), std::string::npos) << "POSIX lines end in LF alone";
    const Outcome version = Run({Program(), "--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.report, std::string("linkdb2txt ") + LINKDB2TXT_VERSION + "\n");
    EXPECT_EQ(version.errors, "");

    ASSERT_TRUE(testlib::WriteFile(Path("in.col"), LargeCollection(1)));
    struct Case {
        std::vector<std::string> args;  // after the program
        std::string first_line;         // of standard error, before the usage text
    };
    const std::string needed = "linkdb2txt: two names are needed, INPUT and OUTPUT; ";
    const Case cases[] = {
        {{}, ""},
        {{Path("in.col")}, needed + "1 was given.\n\n"},
        {{Path("in.col"), Path("out.txt"), Path("third")}, needed + "3 were given.\n\n"},
        // An option the program does not know, wherever it stands.
        {{Path("in.col"), Path("out.txt"), "--frobnicate"},
         "linkdb2txt: unknown option \"--frobnicate\"\n\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv = {Program()};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const Outcome run = Run(argv);
        EXPECT_EQ(run.status, 0) << c.args.size();
        EXPECT_EQ(run.report, "") << c.args.size();
        EXPECT_EQ(run.errors, c.first_line + help.report) << c.args.size();
        EXPECT_FALSE(fs::exists(Path("out.txt"))) << c.args.size();
        ExpectNoTemporaryFiles(std::to_string(c.args.size()) + " arguments");
    }
}

// -h answers as --help does; an answer that cannot be written (standard
// output a full device) is a failure said on standard error, exit 1, as
// for GNU programs; and after "--" a name may start with '-'.
TEST_F(CommandLine, AnswersThatCannotBeWrittenFailAndDashDashEndsTheOptions) {
    const Outcome help = Run({Program(), "--help"});
    const Outcome short_help = Run({Program(), "-h"});
    EXPECT_EQ(short_help.status, 0);
    EXPECT_EQ(short_help.report, help.report);
    for (const char* option : {"--help", "-h", "--version"}) {
        const Outcome full = Bash(R"("$0" "$1" > /dev/full)", {option});
        EXPECT_EQ(full.status, 1) << option;
        EXPECT_EQ(full.errors, "linkdb2txt: the answer could not be written to standard output\n")
            << option;
    }
    ASSERT_TRUE(testlib::WriteFile(Path("-x.col"), LargeCollection(1)));
    const Outcome dashed = Bash(R"(cd "$1" && "$0" -- -x.col out.txt)", {dir_.string()});
    EXPECT_EQ(dashed.status, 0) << dashed.report << dashed.errors;
    EXPECT_EQ(dashed.report, "");
    EXPECT_TRUE(fs::exists(Path("out.txt")));
}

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

// The key variable set but empty, as "LINKDB2TXT_KEY= linkdb2txt ..."
// sets it, is no key: the build's key decrypts the example.  One blank is
// a key, and a wrong one.
TEST_F(CommandLine, AnEmptyKeyVariableLeavesTheBuildsKey) {
    const std::string example = std::string(LINKDB2TXT_EXAMPLE_DIR) + "/links.col";
    const std::string expected =
        testlib::ReadFile(std::string(LINKDB2TXT_EXAMPLE_DIR) + "/links.expected.txt");
    struct Case {
        std::vector<std::string> environment;
        std::string report;  // empty: the example converts
    };
    const Case cases[] = {
        {{}, ""},
        {{"LINKDB2TXT_KEY="}, ""},
        {{std::string("LINKDB2TXT_KEY=") + LINKDB2TXT_DEFAULT_KEY_FOR_TESTS}, ""},
        {{"LINKDB2TXT_KEY= "}, "ECorruptFile: File is corrupt.\r\n"},
    };
    for (const Case& c : cases) {
        const std::string context = c.environment.empty() ? "unset" : "'" + c.environment[0] + "'";
        fs::remove(Path("out.txt"));
        Launch launch{{Program(), example, Path("out.txt")}};
        launch.environment = c.environment;
        const Outcome run = Run(launch);
        EXPECT_EQ(run.report, c.report) << context;
        EXPECT_EQ(run.status, c.report.empty() ? 0 : 1) << context;
        if (c.report.empty()) {
            EXPECT_TRUE(testlib::ReadFile(Path("out.txt")) == expected) << context;
        }
    }
}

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

// Memory running out is never a success: whether the payload or the output
// cannot get its memory, the run reports it and leaves no partial export.
TEST_F(CommandLine, AFileLargerThanTheAddressSpaceConvertsAndAPipesKeptDataRunsOutOfMemory) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "AddressSanitizer and ThreadSanitizer reserve terabytes of address space at "
                    "start, which an "
                    "address-space limit forbids before the program runs";
#endif
    // A stored collection whose 256 MiB stream (a hole in the file: no
    // disk used) comes before Version and Data, converted in a 128 MiB
    // address space: it is passed over, never kept.
    const std::string database = LargeCollection();
    const std::string records = database.substr(2 + 12);  // marks, signature and count off
    constexpr std::int32_t kBlob = 256 << 20;
    const std::string head = std::string("\0\0\1\2\3\4\5\6\7\x08", 10) +
                             testlib::Bytes().I32(3).Short("Blob").I32(kBlob).str();
    ASSERT_TRUE(testlib::WriteFile(Path("big.col"), head));
    fs::resize_file(Path("big.col"), head.size() + std::uintmax_t{kBlob});
    {
        std::ofstream tail(Path("big.col"), std::ios::binary | std::ios::app);
        tail << records;
    }
    ASSERT_TRUE(testlib::WriteFile(Path("small.col"), database));
    ASSERT_EQ(Run({Program(), Path("small.col"), Path("expected.txt")}).status, 0);

    constexpr rlim_t kLimit = rlim_t{128} << 20;
    Launch launch{{Program(), Path("big.col"), Path("out.txt")}};
    launch.memory_limit = kLimit;
    const Outcome fits = Run(launch);
    EXPECT_EQ(fits.status, 0) << fits.report;
    EXPECT_TRUE(testlib::ReadFile(Path("out.txt")) == testlib::ReadFile(Path("expected.txt")));

    // Through a pipe, a Data stream before Version is the one record kept
    // in memory until the layout is known: 256 MiB of it do not fit.
    const std::string data_first = std::string("\0\0\1\2\3\4\5\6\7\x08", 10) +
                                   testlib::Bytes().I32(2).Short("Data").I32(kBlob).str();
    ASSERT_TRUE(testlib::WriteFile(Path("data-first.col"), data_first));
    fs::resize_file(Path("data-first.col"), data_first.size() + std::uintmax_t{kBlob});
    {
        std::ofstream tail(Path("data-first.col"), std::ios::binary | std::ios::app);
        tail << testlib::DirectoryRecord("Version", testlib::VersionStream(122));
    }
    // A Data that only claims 2 GiB costs memory only for the bytes that
    // arrive: the pipe ends, and the record is reported as running past it.
    const std::string claims = std::string("\0\0\1\2\3\4\5\6\7\x08", 10) +
                               testlib::Bytes().I32(2).Short("Data").I32(0x7FFFFF00).str() + "tail";
    ASSERT_TRUE(testlib::WriteFile(Path("claims.col"), claims));
    fs::remove(Path("out.txt"));
    const Outcome claimed = Bash(R"(ulimit -v 131072; cat "$1" | "$0" /dev/stdin "$2")",
                                 {Path("claims.col"), Path("out.txt")});
    EXPECT_EQ(claimed.report, "EReadError: Stream read error\r\n");
    EXPECT_FALSE(fs::exists(Path("out.txt")));

    const Outcome run = Bash(R"(ulimit -v 131072; cat "$1" | "$0" /dev/stdin "$2")",
                             {Path("data-first.col"), Path("out.txt")});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.report, "EOutOfMemory: Out of memory\r\n");
    EXPECT_EQ(run.errors, "");
    EXPECT_FALSE(fs::exists(Path("out.txt")));
    ExpectNoTemporaryFiles("out of memory");
}

// Decoding costs no memory in line with what is decoded: a compressed
// collection coding 1 GiB in a few hundred bytes (an empty record, then
// bytes after it up to the declared size) converts in a 128 MiB address
// space, to an empty export.
TEST_F(CommandLine, DecodingAGibibyteFitsASmallAddressSpace) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "AddressSanitizer and ThreadSanitizer reserve terabytes of address space at "
                    "start, which an "
                    "address-space limit forbids before the program runs";
#endif
    constexpr std::array<std::uint8_t, 12> kStart = {1, 2, 3, 4, 5, 6, 7, 8, 1, 0, 0, 0};
    const std::vector<std::uint8_t> payload =
        testlib::LongRunPayload(kStart, std::int32_t{1} << 30);
    ASSERT_TRUE(testlib::WriteFile(
        Path("packed.col"), testlib::Collection(std::string(payload.begin(), payload.end()), 38)));
    Launch launch{{Program(), Path("packed.col"), Path("out.txt")}};
    launch.memory_limit = rlim_t{128} << 20;
    const Outcome run = Run(launch);
    EXPECT_EQ(run.status, 0) << run.report;
    EXPECT_EQ(run.report, "");
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(testlib::ReadFile(Path("out.txt")), "");
}

// /dev/zero has no marks and no signature: refused after its first ten
// bytes, not read until memory runs out.
TEST_F(CommandLine, DevZeroIsRefusedAtOnce) {
    const Outcome run = Run({Program(), "/dev/zero", Path("out.txt")});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.report, "ECorruptFile: File is corrupt.\r\n");
    EXPECT_FALSE(fs::exists(Path("out.txt")));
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

// A small stack limit (`ulimit -s`, which is also each thread's stack
// size) is no reason to fail: the program keeps its large buffers off the
// stack, so every run converts, stored or layered (whose decoding runs on
// a thread of its own past the first MiB, and the writing past the first
// 256 KiB).  Below the least of them a run may still die of a stack
// overflow (16 KiB, where the C library itself needs most of it), but then
// on the handler's own stack, which removes the temporary file first.
TEST_F(CommandLine, ASmallStackLimitConvertsOrLeavesNothingBehind) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "AddressSanitizer and ThreadSanitizer make every frame several times larger "
                    "and take a stack overflow over with a handler of their own, which reports "
                    "it and ends the run before the program's can remove its temporary file";
#endif
    const std::string stored = LargeCollection();
    const std::string payload = stored.substr(2);
    const struct {
        const char* what;
        std::string file;
    } inputs[] = {
        {"stored", stored},
        {"compressed", testlib::Collection(testlib::Compressed(payload), 38)},
        {"both layers", testlib::Collection(testlib::Encrypted(testlib::Compressed(payload),
                                                               LINKDB2TXT_DEFAULT_KEY_FOR_TESTS),
                                            38, 42)},
    };
    ASSERT_TRUE(testlib::WriteFile(Path("in.col"), stored));
    ASSERT_EQ(Run({Program(), Path("in.col"), Path("expected.txt")}).status, 0);
    const std::string expected = testlib::ReadFile(Path("expected.txt"));
    for (const auto& input : inputs) {
        ASSERT_TRUE(testlib::WriteFile(Path("in.col"), input.file));
        for (const int kib : {16, 24, 32, 48, 64}) {
            const std::string context =
                std::string(input.what) + ", " + std::to_string(kib) + " KiB";
            WriteOldExport(Path("out.txt"));
            const std::string limit = std::to_string(kib);
            const Outcome run = Bash(R"(ulimit -s "$1" && exec "$0" "$2" "$3")",
                                     {limit, Path("in.col"), Path("out.txt")});
            ExpectNoTemporaryFiles(context);
            if (kib == 16 && run.signal == SIGSEGV) {
                ExpectOldExport(Path("out.txt"), context);
                continue;
            }
            EXPECT_EQ(run.status, 0) << context << ", signal " << run.signal;
            EXPECT_EQ(run.report, "") << context;
            EXPECT_TRUE(testlib::ReadFile(Path("out.txt")) == expected) << context;
        }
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
// modification time set back, as `touch -d` does; the bytes stay the
// same): the second pass reads it as ended, the run fails as for a cut
// file, and the FIFO gets no line.  The run opens the FIFO only after its
// first pass, so a change made once the run holds the input open and
// before the FIFO has a reader falls between the passes, or within the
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

// Memory so short that even the exception for it does not fit: at every
// address-space limit from the least the system's loader can start the
// program in up to where the conversion fits, the run ends in the export
// or in the out-of-memory line, never by a signal, with OUTPUT kept and no
// temporary file left.  (Below that least limit the loader fails before
// the program runs: exit 127 and its own message.)  Some limits in the
// range run out after the temporary file was created.
TEST_F(CommandLine, EveryAddressSpaceLimitEndsInTheExportOrTheOutOfMemoryLine) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "AddressSanitizer and ThreadSanitizer reserve terabytes of address space at "
                    "start, which an "
                    "address-space limit forbids before the program runs";
#endif
    // Far below any loader's needs; steps of 64 KiB until the program
    // runs, then 16 KiB; done after a few exports in a row.
    constexpr rlim_t kFirst = rlim_t{1} << 20;
    constexpr rlim_t kLast = rlim_t{256} << 20;
    constexpr rlim_t kCoarseStep = 64 << 10;
    constexpr rlim_t kFineStep = 16 << 10;
    constexpr int kExportsInARow = 4;
    ASSERT_TRUE(testlib::WriteFile(Path("large.col"), LargeCollection()));
    const std::string inputs[] = {std::string(LINKDB2TXT_EXAMPLE_DIR) + "/links.col",
                                  Path("large.col")};
    for (const std::string& input : inputs) {
        // The export and the warnings of a run with all the memory it wants
        // (the example has a date that does not read).
        const Outcome whole = Run({Program(), input, Path("expected.txt")});
        ASSERT_EQ(whole.status, 0);
        const std::string expected = testlib::ReadFile(Path("expected.txt"));
        bool started = false;
        int out_of_memory = 0;
        int exports_in_a_row = 0;
        rlim_t limit = kFirst;
        for (; limit <= kLast && exports_in_a_row < kExportsInARow;
             limit += started ? kFineStep : kCoarseStep) {
            const std::string context = input + " in " + std::to_string(limit >> 10) + " KiB";
            WriteOldExport(Path("out.txt"));
            Launch launch{{Program(), input, Path("out.txt")}};
            launch.memory_limit = limit;
            const Outcome run = Run(launch);
            ASSERT_EQ(run.signal, 0) << context;
            if (!started && run.status == 127 && run.report.empty()) {
                ExpectOldExport(Path("out.txt"), context);
                continue;  // the loader could not map the program
            }
            started = true;
            if (run.status == 0) {
                EXPECT_EQ(run.report, "") << context;
                EXPECT_TRUE(testlib::ReadFile(Path("out.txt")) == expected) << context;
                ++exports_in_a_row;
            } else {
                EXPECT_EQ(run.status, 1) << context;
                EXPECT_EQ(run.report, "EOutOfMemory: Out of memory\r\n") << context;
                ExpectOldExport(Path("out.txt"), context);
                ++out_of_memory;
                exports_in_a_row = 0;
            }
            EXPECT_EQ(run.errors, run.status == 0 ? whole.errors : "") << context;
            ExpectNoTemporaryFiles(context);
        }
        EXPECT_EQ(exports_in_a_row, kExportsInARow) << input << ": no export up to the last limit";
        EXPECT_GT(out_of_memory, 0) << input << ": the program never ran short";
    }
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
