// Loading a collection from a file.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>

#include "collection/collection_reader.h"
#include "layered_payloads.h"
#include "platform/file_io.h"
#include "testlib/collection_helpers.h"
#include "testlib/stream_collection.h"
#include "testlib/test_helpers.h"
#include "writer/collection_writer.h"

namespace linkdb2txt {
namespace {

namespace fs = std::filesystem;

using CollectionReaderFile = testlib::TempDirTest;

TEST_F(CollectionReaderFile, ReadsTheFileAndReportsOpenFailures) {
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
TEST_F(CollectionReaderFile, TheLoadedBytesAreACopyOfTheFile) {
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

// The collection file itself, read through InputFile, rewritten in place
// by another writer at a chosen moment of the read: at the same size, with
// other bytes, and with its modification time set back (as `cp -p`,
// `rsync -t` or `tar` leave it), so that only its change time tells.
class RewrittenDuringTheRead final : public InputSource {
public:
    RewrittenDuringTheRead(const std::string& name, std::string replacement, int at_read,
                           bool at_second_pass)
        : name_(name),
          replacement_(std::move(replacement)),
          file_(name),
          at_read_(at_read),
          at_second_pass_(at_second_pass) {}

    std::size_t Read(std::uint8_t* destination, std::size_t n) override {
        if (!at_second_pass_ && ++reads_ == at_read_) Rewrite();
        return file_.Read(destination, n);
    }
    std::uint64_t Skip(std::uint64_t n) override { return file_.Skip(n); }
    std::optional<std::uint64_t> Size() const override { return file_.Size(); }
    std::uint64_t Position() const override { return file_.Position(); }
    std::size_t ReadAt(std::uint64_t offset, std::uint8_t* destination, std::size_t n) override {
        return file_.ReadAt(offset, destination, n);
    }
    void SeekTo(std::uint64_t offset) override {
        if (at_second_pass_) Rewrite();
        file_.SeekTo(offset);
    }
    bool Unchanged() const override { return file_.Unchanged(); }

private:
    void Rewrite() {
        const fs::path path = testlib::PathFromUtf8(name_);
        const auto modified = fs::last_write_time(path);
        // The file system's clock is coarse (a few milliseconds): the
        // change must come in a later tick than the file's making for its
        // change time to move at all.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        ASSERT_TRUE(testlib::WriteFile(name_, replacement_));
        fs::last_write_time(path, modified);
    }

    std::string name_;         // the file
    std::string replacement_;  // its new contents, of its size
    InputFile file_;           // the file, opened before any change
    int at_read_;              // the Read call before which it changes, counted from 1
    bool at_second_pass_;      // changes when the second pass starts instead
    int reads_ = 0;            // Read calls so far
};

// Reads Version at once and Data either at once or after the last record,
// as the converter does.
void ReadTwoRecords(CollectionReader& reader, bool data_later) {
    while (const auto record = reader.NextRecord()) {
        if (record->name == "Data" && data_later) {
            reader.ComeBackToCurrent();
        } else if (record->name == "Data" || record->name == "Version") {
            reader.RecordBytes().Skip(record->place.length);
        }
    }
    if (data_later) reader.GoBack().Skip(~std::uint64_t{0});
    reader.Finish();
}

// Whichever pass the change falls in, stored or layered, the run ends as
// for a file cut short: never an export made of two versions of the file.
TEST_F(CollectionReaderFile, AFileRewrittenDuringAnyPassEndsAsACutFile) {
    struct Case {
        const char* what;
        bool compressed;     // the compression mark
        bool encrypted;      // the encryption mark
        bool data_first;     // Data before Version: a second pass
        int at_read;         // the read before which the file changes (first pass)
        const char* report;  // what the run ends in
    };
    const Case cases[] = {
        // After the marks and the signature: the directory comes from the
        // new file, and one pass would otherwise end without a fault.
        {"stored, one pass", false, false, false, 3, "EReadError: Stream read error"},
        // After the marks and the last block (read first).
        {"encrypted, one pass", false, true, false, 2, "ECorruptFile: File is corrupt."},
        {"compressed, one pass", true, false, false, 2, "ECorruptFile: File is corrupt."},
        {"stored, second pass", false, false, true, 0, "EReadError: Stream read error"},
        {"both layers, second pass", true, true, true, 0, "ECorruptFile: File is corrupt."},
    };
    for (const Case& c : cases) {
        const auto file = [&](std::string_view data) {
            const std::string version = "1234";
            const std::string records =
                c.data_first
                    ? testlib::Directory({{"Data", std::string(data)}, {"Version", version}})
                    : testlib::Directory({{"Version", version}, {"Data", std::string(data)}});
            std::string payload = records;
            if (c.compressed) payload = testlib::Compressed(payload);
            if (c.encrypted) payload = testlib::Encrypted(payload, "quail");
            return testlib::Collection(payload, c.compressed ? 38 : 0, c.encrypted ? 42 : 0);
        };
        const std::string old_file = file("old lines");
        const std::string new_file = file("new lines");
        ASSERT_EQ(old_file.size(), new_file.size()) << c.what;
        const std::string name = Path("in.col");
        ASSERT_TRUE(testlib::WriteFile(name, old_file)) << c.what;
        RewrittenDuringTheRead input(name, new_file, c.at_read, c.data_first);
        CollectionOptions options;
        options.key = "quail";
        std::string report = "read without a fault";
        try {
            CollectionReader reader(input, options);
            ReadTwoRecords(reader, c.data_first);
        } catch (const Exception& e) {
            report = std::string(e.ClassName()) + ": " + e.Message();
        }
        EXPECT_EQ(report, c.report) << c.what;
    }
}

}  // namespace
}  // namespace linkdb2txt
