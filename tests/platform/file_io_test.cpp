#include "platform/file_io.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/byte_stream.h"
#include "support/exceptions.h"
#include "testlib/temporary_folder.h"
#include "testlib/test_helpers.h"
#include "writer/collection_writer.h"

namespace linkdb2txt {
namespace {

namespace fs = std::filesystem;
using testlib::PathFromUtf8;
using testlib::Utf8FromPath;

using FileIo = testlib::TempDirTest;

TEST_F(FileIo, ReadsDeliverTheWholeFileAfterTheOffset) {
    std::string bytes;
    for (int i = 0; i < 3000000; ++i) bytes += static_cast<char>(i * 7);
    std::ofstream(Path("in"), std::ios::binary) << bytes;
    InputFile file(Path("in"));
    const ByteStream rest = testlib::ReadTwoBytesThenTheRest(file);
    EXPECT_EQ(testlib::Contents(rest), bytes.substr(2));
}

// Reads file to its end in reads of chunk bytes, each of which must
// deliver all it asks for until the one that finds the end.
std::string ReadInChunks(InputFile& file, std::size_t chunk) {
    std::string got;
    std::vector<std::uint8_t> buffer(chunk);
    for (;;) {
        const std::size_t n = file.Read(buffer.data(), chunk);
        got.append(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n));
        if (n < chunk) break;
    }
    std::uint8_t more = 0;
    EXPECT_EQ(file.Read(&more, 1), 0u) << "a short read is the end";
    return got;
}

// Up to n bytes read from file, as a string.
std::string ReadText(InputFile& file, std::size_t n) {
    std::string got(n, '\0');
    got.resize(file.Read(reinterpret_cast<std::uint8_t*>(got.data()), n));
    return got;
}

// Up to n bytes of file read at offset, as a string.
std::string ReadTextAt(InputFile& file, std::uint64_t offset, std::size_t n) {
    std::string got(n, '\0');
    got.resize(file.ReadAt(offset, reinterpret_cast<std::uint8_t*>(got.data()), n));
    return got;
}

// Appends text to the file called name.
void Append(const std::string& name, std::string_view text) {
    std::ofstream(PathFromUtf8(name), std::ios::binary | std::ios::app) << text;
}

// Every read delivers all it asks for until the end, whatever the size of
// the reads against the size of the file, and the position counts them.
TEST_F(FileIo, ReadsDeliverAllTheyAskForUntilTheEnd) {
    const std::string bytes = testlib::Pattern(300007);
    ASSERT_TRUE(testlib::WriteFile(Path("in"), bytes));
    for (const std::size_t chunk :
         {std::size_t{1000}, std::size_t{65536}, bytes.size(), bytes.size() + 1}) {
        InputFile file(Path("in"));
        EXPECT_EQ(file.Size(), std::optional<std::uint64_t>(bytes.size()));
        EXPECT_EQ(ReadInChunks(file, chunk), bytes) << chunk;
        EXPECT_EQ(file.Position(), bytes.size()) << chunk;
    }
}

// A regular file's Skip moves the position: over a 1 GiB hole to the
// bytes after it (the file is sparse: no disk space is used), and never
// past the end of file, after which every read gives nothing.
TEST_F(FileIo, SkipOnARegularFileSeeksAndStopsAtTheEnd) {
    constexpr std::uint64_t kHole = std::uint64_t{1} << 30;
    const std::string name = Path("sparse");
    ASSERT_TRUE(testlib::WriteFile(name, "ab"));
    fs::resize_file(PathFromUtf8(name), 2 + kHole);
    Append(name, "xyz");
    {
        InputFile file(name);
        EXPECT_EQ(ReadText(file, 2), "ab");
        EXPECT_EQ(file.Skip(kHole), kHole);
        EXPECT_EQ(file.Position(), 2 + kHole);
        EXPECT_EQ(ReadText(file, 3), "xyz");
        EXPECT_EQ(file.Skip(1), 0u);
        EXPECT_EQ(ReadText(file, 1), "");
    }
    {
        InputFile file(name);
        EXPECT_EQ(file.Skip(kHole + 100), kHole + 5);
        EXPECT_EQ(file.Position(), kHole + 5);
        EXPECT_EQ(ReadText(file, 1), "");
    }
}

// The size is pinned at open.  A file that grows meanwhile is read to the
// size it had; one that shrinks reaches end of file where it now ends,
// and stays at end of file when it grows again.
TEST_F(FileIo, ReadsStopAtTheSizeTheFileHadWhenOpened) {
    const std::string name = Path("in");
    ASSERT_TRUE(testlib::WriteFile(name, "0123456789"));
    {
        InputFile file(name);
        Append(name, "abc");
        EXPECT_EQ(file.Size(), std::optional<std::uint64_t>(10));
        EXPECT_EQ(ReadText(file, 100), "0123456789");
        EXPECT_EQ(file.Skip(1), 0u);
    }
    {
        InputFile file(name);  // 13 bytes now
        EXPECT_EQ(ReadText(file, 2), "01");
        fs::resize_file(PathFromUtf8(name), 5);
        EXPECT_EQ(ReadText(file, 8), "234");
        EXPECT_EQ(file.Position(), 5u);
        Append(name, "56789abc");
        EXPECT_EQ(ReadText(file, 8), "") << "a short read was the end";
        EXPECT_EQ(file.Size(), std::optional<std::uint64_t>(13));
    }
}

// ReadAt reads within the pinned size and leaves the position and the end
// alone: the sequential reads go on where they were.
TEST_F(FileIo, ReadAtLeavesThePositionAlone) {
    const std::string name = Path("in");
    ASSERT_TRUE(testlib::WriteFile(name, "0123456789"));
    InputFile file(name);
    Append(name, "abc");
    EXPECT_EQ(ReadText(file, 3), "012");
    EXPECT_EQ(ReadTextAt(file, 7, 5), "789");
    EXPECT_EQ(ReadTextAt(file, 0, 2), "01");
    EXPECT_EQ(ReadTextAt(file, 10, 1), "");
    EXPECT_EQ(ReadTextAt(file, ~std::uint64_t{0}, 1), "");
    EXPECT_EQ(file.Position(), 3u);
    EXPECT_EQ(ReadText(file, 2), "34");
    EXPECT_EQ(ReadText(file, 10), "56789");
    EXPECT_EQ(ReadTextAt(file, 8, 2), "89") << "the end of the pass is not ReadAt's";
}

// A second pass with SeekTo reads the file again while it is the one
// opened; once it has changed it reads as at end of file, as a truncated
// file does.
TEST_F(FileIo, SeekToReadsAgainOnlyWhileTheFileIsUnchanged) {
    struct Case {
        const char* what;
        void (*change)(const std::string& name, const std::string& other);
        bool unchanged;
    };
    const Case cases[] = {
        {"untouched", [](const std::string&, const std::string&) {}, true},
        {"grown", [](const std::string& name, const std::string&) { Append(name, "!"); }, false},
        {"shrunk",
         [](const std::string& name, const std::string&) {
             fs::resize_file(PathFromUtf8(name), 9);
         },
         false},
        // Same size, same bytes even: only the modification time says so.
        {"touched",
         [](const std::string& name, const std::string&) {
             const fs::path path = PathFromUtf8(name);
             fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(5));
         },
         false},
        // The name given to another file by a rename (the open file moved
        // aside first: Windows renames nothing over an open file).  The
        // open file is still the one opened, whole, but the rename moved
        // its change time, as a change of mode or a new link would: it
        // counts as changed, which may cost a run but never mixes two
        // files' bytes.
        {"name replaced",
         [](const std::string& name, const std::string& other) {
             // In a later tick of the file system's coarse clock than the
             // file's making, or the change time could not move.
             std::this_thread::sleep_for(std::chrono::milliseconds(30));
             ASSERT_TRUE(testlib::WriteFile(other, "another file"));
             fs::rename(PathFromUtf8(name), PathFromUtf8(name + ".old"));
             fs::rename(PathFromUtf8(other), PathFromUtf8(name));
         },
         false},
    };
    for (const Case& c : cases) {
        const std::string name = Path("in");
        ASSERT_TRUE(testlib::WriteFile(name, "0123456789"));
        {
            InputFile file(name);
            EXPECT_TRUE(file.Unchanged()) << c.what;
            EXPECT_EQ(ReadText(file, 20), "0123456789") << c.what;  // to the end
            c.change(name, Path("other"));
            EXPECT_EQ(file.Unchanged(), c.unchanged) << c.what;
            file.SeekTo(2);
            EXPECT_EQ(file.Position(), 2u) << c.what;
            EXPECT_EQ(ReadText(file, 20), c.unchanged ? "23456789" : "") << c.what;
        }
        fs::remove(PathFromUtf8(name));
    }
}

TEST_F(FileIo, OutputFileWritesEverythingIncludingLargePieces) {
    const std::string big(3 * TextWriter::kBufferSize + 11, 'x');
    {
        OutputFile out(Path("out"));
        out.Write("head\r\n");
        out.Write(big);
        char* room = out.Reserve(4);
        room[0] = 't', room[1] = 'a', room[2] = 'i', room[3] = 'l';
        out.Commit(4);
        out.Finish();
    }
    std::ifstream in(Path("out"), std::ios::binary);
    const std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(got, "head\r\n" + big + "tail");
}

// Until Finish, OUTPUT is as it was and the lines sit in one temporary
// file beside it; Finish puts them in its place and leaves nothing else.
TEST_F(FileIo, OutputIsReplacedWholeByFinish) {
    for (const bool existed : {true, false}) {
        const std::string name = Path("out.txt");
        if (existed) {
            ASSERT_TRUE(testlib::WriteFile(name, "the old export"));
        }
        OutputFile out(name);
        out.Write(std::string(2 * TextWriter::kBufferSize, 'x'));  // partly drained already
        if (existed) {
            EXPECT_EQ(testlib::ReadFile(name), "the old export");
        } else {
            EXPECT_FALSE(fs::exists(PathFromUtf8(name)));
        }
        EXPECT_EQ(testlib::TemporaryFilesIn(dir_).size(), 1u);
        out.Finish();
        EXPECT_EQ(testlib::ReadFile(name), std::string(2 * TextWriter::kBufferSize, 'x'));
        EXPECT_EQ(testlib::TemporaryFilesIn(dir_), std::vector<std::string>{});
        fs::remove(PathFromUtf8(name));
    }
}

// A failure on the way (here any exception) leaves OUTPUT absent or as it
// was, and no temporary file.
TEST_F(FileIo, AnOutputNotFinishedLeavesTheOldFileAndNoTemporary) {
    ASSERT_TRUE(testlib::WriteFile(Path("old.txt"), "the old export"));
    for (const std::string& name : {Path("old.txt"), Path("new.txt")}) {
        EXPECT_THROW(
            {
                OutputFile out(name);
                out.Write(std::string(TextWriter::kBufferSize + 1, 'x'));
                throw std::bad_alloc();
            },
            std::bad_alloc);
    }
    EXPECT_EQ(testlib::ReadFile(Path("old.txt")), "the old export");
    EXPECT_FALSE(fs::exists(Path("new.txt")));
    EXPECT_EQ(testlib::TemporaryFilesIn(dir_), std::vector<std::string>{});
}

using InPlaceOutput = testlib::InPlaceOutputTest;

// A file with two hard links is written in place, so that both names see
// the lines; but only Finish opens it.  Until then, and without Finish,
// both keep the old export.
TEST_F(InPlaceOutput, AHardLinkedOutputKeepsItsContentsUntilFinish) {
    for (const bool finish : {false, true}) {
        const std::string first = Path("first.txt");
        const std::string second = Path("second.txt");
        ASSERT_TRUE(testlib::WriteFile(first, "the old export"));
        fs::create_hard_link(PathFromUtf8(first), PathFromUtf8(second));
        {
            OutputFile out(second);
            out.Write(lines_);
            EXPECT_EQ(testlib::ReadFile(first), "the old export") << finish;
            if (finish) out.Finish();
        }
        EXPECT_TRUE(testlib::ReadFile(first) == (finish ? lines_ : "the old export")) << finish;
        EXPECT_TRUE(SameFile(first, second)) << finish;
        EXPECT_EQ(testlib::TemporaryFilesIn(dir_), std::vector<std::string>{}) << finish;
        EXPECT_EQ(SpoolFolderFiles(), std::vector<std::string>{}) << finish;
        fs::remove(PathFromUtf8(first));
        fs::remove(PathFromUtf8(second));
    }
}

// A second OutputFile at once has no temporary file (the handlers keep one
// name), so it is written in place: its OUTPUT does not exist before
// Finish, and not at all without it.
TEST_F(InPlaceOutput, ASecondOutputAtOnceIsCreatedOnlyByFinish) {
    for (const bool finish : {false, true}) {
        const std::string second = Path("second.txt");
        {
            OutputFile first(Path("first.txt"));
            ASSERT_EQ(testlib::TemporaryFilesIn(dir_).size(), 1u);
            OutputFile out(second);
            out.Write(lines_);
            EXPECT_FALSE(fs::exists(PathFromUtf8(second))) << finish;
            if (finish) out.Finish();
            first.Write("first");
            first.Finish();
        }
        EXPECT_EQ(testlib::ReadFile(Path("first.txt")), "first");
        if (finish) {
            EXPECT_TRUE(testlib::ReadFile(second) == lines_);
        } else {
            EXPECT_FALSE(fs::exists(PathFromUtf8(second)));
        }
        EXPECT_EQ(testlib::TemporaryFilesIn(dir_), std::vector<std::string>{}) << finish;
        EXPECT_EQ(SpoolFolderFiles(), std::vector<std::string>{}) << finish;
        fs::remove(PathFromUtf8(second));
    }
}

// Where no spool can be made (the temporary folder is missing here),
// OUTPUT is opened at once, as before there were spools: it is truncated
// before Finish and gets the lines as they leave the buffer.
TEST_F(InPlaceOutput, WithoutASpoolTheOutputIsOpenedAtOnce) {
    const testlib::TemporaryFolderOverride missing(Path("no such folder"));
    const std::string first = Path("first.txt");
    ASSERT_TRUE(testlib::WriteFile(first, "the old export"));
    fs::create_hard_link(PathFromUtf8(first), PathFromUtf8(Path("second.txt")));
    OutputFile out(Path("second.txt"));
    EXPECT_EQ(testlib::ReadFile(first), "");
    out.Write(lines_);
    EXPECT_NE(testlib::ReadFile(first), "") << "written while the lines come";
    out.Finish();
    EXPECT_TRUE(testlib::ReadFile(first) == lines_);
}

// Temporary names: in OUTPUT's folder, hidden, recognisable, never longer
// than a file name may be, and cut only between characters.
TEST(TemporaryNameBeside, SitsInTheFolderAndFitsAFileName) {
    const std::string long_leaf(300, 'n');
    std::string accented_leaf;  // "é" is two bytes: a cut at an odd length splits one
    for (int i = 0; i < 150; ++i) accented_leaf += "\xC3\xA9";
    struct Case {
        std::string output;
        std::size_t leaf_start;
        std::string prefix;  // everything before the random letters
    };
    const Case cases[] = {
        {"out.txt", 0, ".out.txt.linkdb2txt-"},
        {"dir/sub/out.txt", 8, "dir/sub/.out.txt.linkdb2txt-"},
        {"C:out.txt", 2, "C:.out.txt.linkdb2txt-"},
        {"d/" + long_leaf, 2, "d/." + long_leaf.substr(0, 236) + ".linkdb2txt-"},
        {accented_leaf, 0, "." + accented_leaf.substr(0, 236) + ".linkdb2txt-"},
    };
    for (const Case& c : cases) {
        const std::string name = TemporaryNameBeside(c.output, c.leaf_start, 12345);
        ASSERT_EQ(name.size(), c.prefix.size() + 6) << c.output;
        EXPECT_EQ(name.substr(0, c.prefix.size()), c.prefix) << c.output;
        for (const char letter : name.substr(c.prefix.size())) {
            EXPECT_TRUE((letter >= 'a' && letter <= 'z') || (letter >= '0' && letter <= '9'))
                << name;
        }
        EXPECT_LE(name.size() - c.leaf_start, 255u) << c.output;
    }
    EXPECT_NE(TemporaryNameBeside("out.txt", 0, 1), TemporaryNameBeside("out.txt", 0, 2));
    EXPECT_EQ(TemporaryNameBeside("out.txt", 0, 7), TemporaryNameBeside("out.txt", 0, 7));
}

// A name in a report is one line: a line break or an escape in it shows as
// '?'.  (On Windows such a name is invalid, and refused with its own text.)
TEST_F(FileIo, AnOpenFailureShowsControlBytesInTheNameAsQuestionMarks) {
    const std::string message = testlib::MessageOf<EFOpenError>(
        [&] { InputFile file(Path("bad\nEFake: line\x1B[2J.col")); });
    EXPECT_NE(message.find("bad?EFake: line?[2J.col\". "), std::string::npos) << message;
    for (const char c : message) {
        EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 || c == '\x7F') << message;
    }
}

// A missing folder fails at once, where the temporary file cannot be
// made.  A folder as OUTPUT goes to the in-place open, which comes at
// Finish and fails there.
TEST_F(FileIo, OutputFailuresRaiseTheMappedError) {
    EXPECT_EQ(
        testlib::MessageOf<EInOutError>([&] { OutputFile out(Path("no/such/folder/out.txt")); }),
        "Invalid filename");
    OutputFile out(dir_.string());
    out.Write("new");
    EXPECT_EQ(testlib::MessageOf<EInOutError>([&] { out.Finish(); }), "File access denied");
}

// A hard link and a "." step lead to the same file; so does the same name.
// (Symbolic links, which not every system lets a test make, are in the
// POSIX tests.)
TEST_F(FileIo, SameFileSeesThroughHardLinksAndDotPaths) {
    std::ofstream(Path("db")) << "x";
    fs::create_hard_link(Path("db"), Path("hard"));
    std::ofstream(Path("other")) << "x";
    EXPECT_TRUE(SameFile(Path("db"), Path("db")));
    EXPECT_TRUE(SameFile(Path("db"), Path("hard")));
    EXPECT_TRUE(SameFile(Path("db"), (dir_ / "." / "db").string()));
    EXPECT_FALSE(SameFile(Path("db"), Path("other")));
    EXPECT_FALSE(SameFile(Path("db"), Path("absent")));
}

// The plain cases of the existence test; the ones that need permissions
// are in the platform's own tests.
TEST_F(FileIo, FileExistsIsFalseForMissingNamesAndFolders) {
    std::ofstream(Path("file")) << "x";
    fs::create_directories(Path("folder"));
    EXPECT_TRUE(FileExists(Path("file")));
    EXPECT_FALSE(FileExists(Path("folder")));
    EXPECT_FALSE(FileExists(dir_.string()));
    EXPECT_FALSE(FileExists(Path("absent")));
    EXPECT_FALSE(FileExists((dir_ / "no" / "such" / "file").string()));
}

}  // namespace
}  // namespace linkdb2txt
