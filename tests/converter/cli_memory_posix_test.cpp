// The real program under memory limits, run as a shell would run it: an
// address space too small for the file, for what a pipe keeps, or for the
// program itself, decoding in a small address space, and a small stack.
// Each run ends in the export or in one report line, never by a signal,
// and leaves no temporary file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "codecs/lzh_bit_writer.h"
#include "collection/layered_payloads.h"
#include "converter/cli_posix_helpers.h"
#include "testlib/test_helpers.h"
#include "writer/collection_writer.h"

namespace linkdb2txt {
namespace {

namespace fs = std::filesystem;
using testlib::CommandLine;
using testlib::LargeCollection;
using testlib::Launch;
using testlib::Outcome;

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

}  // namespace
}  // namespace linkdb2txt
