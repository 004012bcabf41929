/*
 * Checks path expansion, error texts and file reading and writing against the real file system, so
 * the expected results are those of a POSIX system. Error codes are first mapped to texts
 * directly; later tests provoke some of the same errors through real opens and writes and expect
 * the same texts. The fixture tests build their files below a temporary folder and compare content
 * byte for byte.
 */
#include "support/file_io.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/byte_stream.h"
#include "support/exceptions.h"
#include "testlib/test_helpers.h"

namespace linkdb2txt {
namespace {

namespace fs = std::filesystem;

using FileIo = testlib::TempDirTest;

// Several codes share one text; EIO stands for the codes without a text of their own, where the
// number itself is shown (5 on Linux).
TEST(InOutError, MapsSystemErrorsToTheShortTexts) {
    const std::pair<int, const char*> cases[] = {
        {ENOENT, "Invalid filename"},  {ENOTDIR, "Invalid filename"},
        {EACCES, "File access denied"}, {EPERM, "File access denied"},
        {EROFS, "File access denied"},  {EISDIR, "File access denied"},
        {EMFILE, "Too many open files"}, {ENFILE, "Too many open files"},
        {ENOSPC, "Disk full"},          {EDQUOT, "Disk full"},
        {EIO, "I/O error 5"},
    };
    for (const auto& [error, text] : cases) {
        const EInOutError e = InOutErrorFromErrno(error);
        EXPECT_EQ(e.Message(), text) << error;
        EXPECT_STREQ(e.ClassName(), "EInOutError");
    }
}

TEST(ExpandFileName, MakesAbsoluteAndResolvesDotSteps) {
    EXPECT_EQ(ExpandFileName("/a/./b/../c"), "/a/c");
    // The root has no parent, so a leading ".." is dropped: "/../x" gives "/x".
    EXPECT_EQ(ExpandFileName("/../x"), "/x");
    EXPECT_EQ(ExpandFileName("/"), "/");
    const std::string cwd = fs::current_path().string();
    EXPECT_EQ(ExpandFileName("some/./file"), cwd + "/some/file");
    EXPECT_EQ(ExpandFileName("./f"), cwd + "/f");
}

TEST_F(FileIo, OpenFailureNamesTheFullPathAndTheSystemText) {
    const std::string name = Path("missing.col");
    try {
        InputFile file(name);
        FAIL() << "opened a missing file";
    } catch (const EFOpenError& e) {
        EXPECT_EQ(e.Message(), "Cannot open file \"" + name + "\". No such file or directory");
    }
}

TEST_F(FileIo, ReadRestDeliversTheWholeFileAfterTheOffset) {
    std::string bytes;
    // 7 is odd, so the low byte runs through all 256 values before repeating, zero and line-end
    // bytes included.
    for (int i = 0; i < 300000; ++i) bytes += static_cast<char>(i * 7);
    // The temporary stream closes at the end of this statement, so the bytes are on file before
    // InputFile opens it.
    std::ofstream(Path("in"), std::ios::binary) << bytes;
    InputFile file(Path("in"));
    char head[2];
    ASSERT_EQ(file.Read(head, 2), 2u);
    ByteStream rest;
    file.ReadRest(rest);
    ASSERT_EQ(rest.Size(), bytes.size() - 2);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(rest.Data()), rest.Size()), bytes.substr(2));
    // 299998 bytes remain and the bound is 300000; a buffer grown by doubling from a power of two
    // would end at 524288.
    EXPECT_LE(rest.Capacity(), bytes.size());  // read in place, no doubling
}

TEST_F(FileIo, OutputFileWritesEverythingIncludingLargePieces) {
    // Three buffers and 11 bytes, so the text cannot end on a buffer boundary.
    const std::string big(3 * TextWriter::kBufferSize + 11, 'x');
    {
        OutputFile out(Path("out"));
        out.Write("head\r\n");
        out.Write(big);
        char* room = out.Reserve(4);
        room[0] = 't', room[1] = 'a', room[2] = 'i', room[3] = 'l';
        out.Commit(4);
        out.Close();
    }
    std::ifstream in(Path("out"), std::ios::binary);
    const std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(got, "head\r\n" + big + "tail");
}

TEST_F(FileIo, OutputFailuresRaiseTheMappedError) {
    try {
        OutputFile out(Path("no/such/folder/out.txt"));
        FAIL() << "created a file in a missing folder";
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.Message(), "Invalid filename");
    }
    try {
        // Opening a directory for writing fails with EISDIR, which shares its text with EACCES.
        OutputFile out(dir_.string());
        FAIL() << "opened a directory for writing";
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.Message(), "File access denied");
    }
    try {
        // This device opens normally but fails writes with ENOSPC; a buffered byte may meet that
        // only in Close, so both calls stand inside the try.
        OutputFile out("/dev/full");
        out.Write("x");
        out.Close();
        FAIL() << "a write to /dev/full succeeded";
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.Message(), "Disk full");
    }
}

TEST_F(FileIo, SameFileSeesThroughLinksAndDotPaths) {
    std::ofstream(Path("db")) << "x";
    fs::create_symlink(Path("db"), Path("link"));
    fs::create_hard_link(Path("db"), Path("hard"));
    // Same content as "db", so equal bytes alone must not count as the same file.
    std::ofstream(Path("other")) << "x";
    EXPECT_TRUE(SameFile(Path("db"), Path("link")));
    EXPECT_TRUE(SameFile(Path("db"), Path("hard")));
    EXPECT_TRUE(SameFile(Path("db"), dir_.string() + "/./db"));
    EXPECT_FALSE(SameFile(Path("db"), Path("other")));
    EXPECT_FALSE(SameFile(Path("db"), Path("absent")));
    EXPECT_TRUE(FileExists(Path("db")));
    EXPECT_FALSE(FileExists(dir_.string()));
    EXPECT_FALSE(FileExists(Path("absent")));
}

}  // namespace
}  // namespace linkdb2txt
