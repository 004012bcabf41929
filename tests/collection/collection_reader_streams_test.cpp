#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "layered_payloads.h"
#include "testlib/collection_helpers.h"
#include "testlib/stream_collection.h"
#include "testlib/test_helpers.h"
#include "writer/collection_writer.h"

namespace linkdb2txt {
namespace {

using testlib::Bytes;
using testlib::Collection;
using testlib::Compressed;
using testlib::Directory;

using testlib::Contents;
using testlib::FetchStream;
using testlib::LoadBytes;
using testlib::StreamOf;

// Loads and expects the report the user would see.
template <typename E>
void ExpectLoadFails(StreamCollection& streams, std::string_view file, const std::string& message) {
    try {
        LoadBytes(streams, file);
        FAIL() << "load succeeded";
    } catch (const E& e) {
        EXPECT_EQ(e.Message(), message);
    }
}

TEST(CollectionReaderStreams, LoadsTheSmallestRealFile) {
    // Marks, signature, count 1, name length 4, "Data", data length 2, data.
    const std::string file(
        "\x00\x00\x01\x02\x03\x04\x05\x06\x07\x08\x01\x00\x00\x00\x04\x00"
        "Data\x02\x00\x00\x00\x41\x42",
        26);
    StreamCollection streams;
    LoadBytes(streams, file);
    EXPECT_EQ(streams.StreamNames(), std::vector<std::string_view>{"Data"});
    EXPECT_EQ(FetchStream(streams, "Data"), "AB");
    EXPECT_FALSE(streams.Compressed());
    EXPECT_FALSE(streams.Encrypted());
}

TEST(CollectionReaderStreams, FlagsBeforeAnyLoad) {
    StreamCollection streams;
    EXPECT_TRUE(streams.Compressed());
    EXPECT_FALSE(streams.Encrypted());
    EXPECT_EQ(streams.Key(), "");
}

TEST(CollectionReaderStreams, OnlyTheExactMarksSelectALayer) {
    const std::string payload = Directory({{"Data", "xyz"}});
    const std::pair<int, int> plain_marks[] = {{0, 0}, {37, 43}, {42, 38}, {39, 41}, {255, 255}};
    for (const auto& [m0, m1] : plain_marks) {
        StreamCollection streams;
        LoadBytes(streams, Collection(payload, static_cast<std::uint8_t>(m0),
                                      static_cast<std::uint8_t>(m1)));
        EXPECT_EQ(FetchStream(streams, "Data"), "xyz") << m0 << "," << m1;
        EXPECT_FALSE(streams.Compressed());
        EXPECT_FALSE(streams.Encrypted());
    }
    // A plain directory behind a compression or encryption mark is not
    // what those layers hold, so the file is damaged.
    const std::pair<int, int> layered_marks[] = {{38, 0}, {0, 42}, {38, 42}};
    for (const auto& [m0, m1] : layered_marks) {
        StreamCollection streams;
        streams.SetKey("quail");
        ExpectLoadFails<ECorruptFile>(
            streams,
            Collection(payload, static_cast<std::uint8_t>(m0), static_cast<std::uint8_t>(m1)),
            "File is corrupt.");
    }
}

TEST(CollectionReaderStreams, NamesCompareWithoutCaseAndTheFirstOfAKindStays) {
    StreamCollection streams;
    LoadBytes(streams, Collection(Directory({{"Data", "first"},
                                             {"Version", "v"},
                                             {"data", "second"},
                                             {"DATA", "third"},
                                             {"\xC9t\xE9", "latin"},
                                             {"\xE9T\xC9", "latin again"}})));
    EXPECT_EQ(FetchStream(streams, "DATA"), "first");
    EXPECT_EQ(FetchStream(streams, "dAtA"), "first");
    EXPECT_EQ(FetchStream(streams, "\xE9t\xE9"), "latin");
    EXPECT_EQ(streams.StreamNames(),
              (std::vector<std::string_view>{"Data", "Version", "\xC9t\xE9"}));
}

// Where the two spellings of one name stand among 40 other names: the
// first in the directory wins wherever they are, however far apart.
struct EqualNamesCase {
    const char* name;    // the test's name
    std::size_t first;   // position of "Data" in the directory
    std::size_t second;  // position of "DATA", after it
};

// Shown as its name: the default prints the bytes, pointers included.
void PrintTo(const EqualNamesCase& c, std::ostream* os) { *os << c.name; }

class FirstOfEqualNames : public ::testing::TestWithParam<EqualNamesCase> {};

TEST_P(FirstOfEqualNames, Wins) {
    constexpr std::size_t kOthers = 40;
    std::vector<testlib::NamedStream> others;
    // Names that sort on both sides of "Data", in no sorted order.
    const std::string_view leads = "zAyBxCwDvE";
    for (std::size_t i = 0; i < kOthers; ++i) {
        others.push_back({leads[i % leads.size()] + std::to_string(kOthers - i), "other"});
    }
    std::vector<testlib::NamedStream> entries = others;
    entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(GetParam().first),
                   {"Data", "first"});
    entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(GetParam().second),
                   {"DATA", "second"});
    StreamCollection streams;
    LoadBytes(streams, Collection(Directory(entries)));
    EXPECT_EQ(FetchStream(streams, "data"), "first");
    EXPECT_EQ(FetchStream(streams, "DATA"), "first");
    const auto names = streams.StreamNames();
    EXPECT_EQ(names.size(), kOthers + 1);
    EXPECT_NE(std::find(names.begin(), names.end(), "Data"), names.end());
    EXPECT_EQ(std::find(names.begin(), names.end(), "DATA"), names.end());
}

INSTANTIATE_TEST_SUITE_P(CollectionReaderStreams, FirstOfEqualNames,
                         ::testing::Values(EqualNamesCase{"FirstAndLast", 0, 41},
                                           EqualNamesCase{"Adjacent", 20, 21},
                                           EqualNamesCase{"ThirtyApart", 5, 36},
                                           EqualNamesCase{"BothAtTheEnd", 40, 41}),
                         [](const ::testing::TestParamInfo<EqualNamesCase>& row) {
                             return std::string(row.param.name);
                         });

TEST(CollectionReaderStreams, AnEmptyNameIsStoredButNoLookupReachesIt) {
    StreamCollection streams;
    LoadBytes(streams, Collection(Directory({{"", "hidden"}, {"Data", "d"}})));
    EXPECT_EQ(streams.StreamNames(), (std::vector<std::string_view>{"", "Data"}));
    ByteStream dest = StreamOf("keep");
    dest.SetPosition(2);
    streams.GetStream("", dest);
    EXPECT_EQ(Contents(dest), "keep");
    EXPECT_EQ(dest.Position(), 2u);
}

TEST(CollectionReaderStreams, GetStreamCopiesAtTheDestinationPositionAndRewinds) {
    StreamCollection streams;
    LoadBytes(streams, Collection(Directory({{"Data", "abc"}, {"Empty", ""}})));

    ByteStream dest = StreamOf("0123456");
    dest.SetPosition(2);
    streams.GetStream("data", dest);
    EXPECT_EQ(Contents(dest), "01abc56");
    EXPECT_EQ(dest.Position(), 0u);

    // A name that is not there leaves the contents and rewinds.
    dest.SetPosition(4);
    streams.GetStream("Missing", dest);
    EXPECT_EQ(Contents(dest), "01abc56");
    EXPECT_EQ(dest.Position(), 0u);

    // An empty name does nothing at all, not even the rewind.
    dest.SetPosition(4);
    streams.GetStream("", dest);
    EXPECT_EQ(dest.Position(), 4u);

    // A stream of data length 0 exists and is empty.
    ASSERT_TRUE(streams.FindStream("empty").has_value());
    EXPECT_TRUE(streams.FindStream("empty")->empty());
    EXPECT_FALSE(streams.FindStream("Missing").has_value());
}

TEST(CollectionReaderStreams, DamagedFilesReportCorruptWithOrWithoutAHandler) {
    const std::string good = Directory({{"Data", "x"}});
    std::string bad_signature = good;
    bad_signature[7] = '\x09';
    const std::string cases[] = {
        std::string(),                  // empty file
        std::string("\x00", 1),         // shorter than the marks
        std::string("\x00\x00", 2),     // marks only: empty payload
        std::string("\x26\x00", 2),     // compressed mark, nothing behind it
        std::string("\x00\x2A", 2),     // encrypted mark, nothing behind it
        Collection(good.substr(0, 7)),  // payload shorter than the signature
        Collection(bad_signature),
        // Compressed: the decoder compares the first 8 bytes it decodes with
        // the signature and stops there.
        Collection(Compressed(bad_signature), 38),
        Collection(Compressed(good.substr(0, 7)), 38),  // decodes to fewer bytes
        Collection(std::string("\0\0\0\0", 4), 38),     // declares 0 bytes
        // A size of 2 GiB - 1 and no stream behind it, or one byte: the
        // first block header already runs past the end.
        std::string("\x26\x00\xFF\xFF\xFF\x7F", 6),
        std::string("\x26\x00\xFF\xFF\xFF\x7F\x00", 7),
        std::string("\x26\x00\xFF\xFF\xFF\x7F\xFF", 7),
    };
    for (const std::string& file : cases) {
        int notices = 0;
        StreamCollection with_handler;
        with_handler.SetOnCorrupt([&notices](StreamCollection&) { ++notices; });
        ExpectLoadFails<ECorruptFile>(with_handler, file, "File is corrupt.");
        EXPECT_EQ(notices, 1) << "file of " << file.size() << " bytes";

        StreamCollection without_handler;
        ExpectLoadFails<ECorruptFile>(without_handler, file, "File is corrupt.");
    }
}

TEST(CollectionReaderStreams, ACompressedPayloadIsDecodedBeforeItsDirectoryIsRead) {
    StreamCollection streams;
    LoadBytes(streams, Collection(Compressed(Directory({{"Data", "packed"}})), 38));
    EXPECT_EQ(FetchStream(streams, "Data"), "packed");
    EXPECT_TRUE(streams.Compressed());
    EXPECT_FALSE(streams.Encrypted());
}

TEST(CollectionReaderStreams, DirectoriesThatRunOutFailWithStreamReadError) {
    const std::string signature("\x01\x02\x03\x04\x05\x06\x07\x08", 8);
    const std::string cases[] = {
        signature + std::string("\x01\x00", 2),                              // inside the count
        Bytes().Raw(signature).I32(1).U8(4).str(),                           // inside a name length
        Bytes().Raw(signature).I32(1).U16(4).Raw("Da").str(),                // inside a name
        Bytes().Raw(signature).I32(1).Short("Data").U8(2).str(),             // inside a data length
        Bytes().Raw(signature).I32(1).Short("Data").I32(3).Raw("ab").str(),  // data runs past the
                                                                             // end
        Bytes().Raw(signature).I32(1).Short("Data").I32(-1).Raw("ab").str(),  // negative data
                                                                              // length
        Bytes().Raw(signature).I32(0x7FFFFFFF).Short("A").I32(0).str(),  // count far beyond the
                                                                         // bytes
    };
    for (const std::string& payload : cases) {
        // A directory that runs out is a failed read, not a damaged file:
        // the damage notice stays silent.
        int notices = 0;
        StreamCollection streams;
        streams.SetOnCorrupt([&notices](StreamCollection&) { ++notices; });
        ExpectLoadFails<EReadError>(streams, Collection(payload), "Stream read error");
        EXPECT_EQ(notices, 0) << "payload of " << payload.size() << " bytes";
    }
}

TEST(CollectionReaderStreams, AFailedDirectoryKeepsTheStreamsReadBeforeIt) {
    const std::string payload = Bytes()
                                    .Raw(std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8))
                                    .I32(2)
                                    .Short("Zeta")
                                    .I32(1)
                                    .Raw("z")
                                    .Short("Alpha")
                                    .I32(2)
                                    .Raw("a")  // runs past the end
                                    .str();
    StreamCollection streams;
    ExpectLoadFails<EReadError>(streams, Collection(payload), "Stream read error");
    EXPECT_EQ(FetchStream(streams, "zeta"), "z");
    EXPECT_FALSE(streams.FindStream("Alpha").has_value());
}

TEST(CollectionReaderStreams, CountsOfZeroOrBelowGiveAnEmptyList) {
    for (const std::int32_t count : {0, -1, std::int32_t{-2147483647} - 1}) {
        StreamCollection streams;
        LoadBytes(streams,
                  Collection(Bytes().Raw(Directory({}).substr(0, 8)).I32(count).Raw("junk").str()));
        EXPECT_TRUE(streams.StreamNames().empty()) << count;
    }
}

TEST(CollectionReaderStreams, ALoadReplacesTheStreamsAndAFailureKeepsTheFlags) {
    StreamCollection streams;
    streams.SetKey("first");
    LoadBytes(streams, Collection(Directory({{"Data", "one"}})));
    EXPECT_FALSE(streams.Compressed());
    LoadBytes(streams, Collection(Directory({{"Version", "two"}})));
    EXPECT_FALSE(streams.FindStream("Data").has_value());
    EXPECT_EQ(FetchStream(streams, "Version"), "two");

    // A damaged file changes neither the flags nor the key nor the list,
    // when it fails before the directory is read.
    ExpectLoadFails<ECorruptFile>(streams, std::string("\x26\x2A", 2), "File is corrupt.");
    EXPECT_FALSE(streams.Compressed());
    EXPECT_FALSE(streams.Encrypted());
    EXPECT_EQ(streams.Key(), "first");
    EXPECT_EQ(FetchStream(streams, "Version"), "two");
}

}  // namespace
}  // namespace linkdb2txt
