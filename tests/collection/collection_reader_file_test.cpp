// Loading a collection from a file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "testlib/collection_helpers.h"
#include "testlib/stream_collection.h"
#include "testlib/test_helpers.h"
#include "writer/collection_writer.h"

namespace linkdb2txt {
namespace {

namespace fs = std::filesystem;

using LoadFromFile = testlib::TempDirTest;

TEST_F(LoadFromFile, ReadsTheFileAndReportsOpenFailures) {
    const std::string path = Path("in.col");
    ASSERT_TRUE(
        testlib::WriteFile(path, testlib::Collection(testlib::Directory({{"Data", "from file"}}))));
    StreamCollection streams;
    streams.LoadFromFile(path);
    EXPECT_EQ(testlib::FetchStream(streams, "Data"), "from file");
    fs::remove(testlib::PathFromUtf8(path));

    // A failed open keeps what was loaded.
    EXPECT_THROW(streams.LoadFromFile(path), EFOpenError);
    EXPECT_EQ(testlib::FetchStream(streams, "Data"), "from file");
}

// The loaded collection is a copy of the file: rewriting and then
// shortening the file afterwards changes none of it (and cannot fault, as
// a mapping of the file could).
TEST_F(LoadFromFile, TheLoadedBytesAreACopyOfTheFile) {
    const std::string data(1 << 20, 'd');
    const std::string file =
        testlib::Collection(testlib::Directory({{"Data", data}, {"Version", "1234"}}));
    ASSERT_TRUE(testlib::WriteFile(Path("in.col"), file));
    StreamCollection streams;
    streams.LoadFromFile(Path("in.col"));
    ASSERT_TRUE(testlib::WriteFile(Path("in.col"), std::string(file.size(), 'x')));
    fs::resize_file(Path("in.col"), 0);
    const auto loaded = streams.FindStream("Data");
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(std::string(loaded->begin(), loaded->end()), data);
}

}  // namespace
}  // namespace linkdb2txt
