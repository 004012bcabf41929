// Collections with their layers applied by independent tools: compressed by
// an LHA archiver, encrypted by a separate Blowfish implementation (see
// tests/fixtures/make-collection-fixtures.sh).

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "codecs/decrypt_payload.h"
#include "layered_payloads.h"
#include "support/little_endian.h"
#include "testlib/collection_helpers.h"
#include "testlib/stream_collection.h"
#include "testlib/test_helpers.h"
#include "writer/collection_writer.h"

namespace linkdb2txt {
namespace {

const std::string kFixtures = std::string(LINKDB2TXT_FIXTURE_DIR) + "/collections/";

using testlib::FetchStream;
using testlib::LoadBytes;

struct LayerCase {
    const char* name;  // the layers, as the case's name
    const char* file;  // fixture under collections/
    bool compressed;   // its compression mark is set
    bool encrypted;    // its encryption mark is set
};

// Shown beside the case's name in test listings: the fixture, not the bytes
// of the struct, whose pointers change from build to build.
void PrintTo(const LayerCase& c, std::ostream* os) { *os << c.file; }

class CollectionReaderLayerFixtures : public ::testing::TestWithParam<LayerCase> {};

TEST_P(CollectionReaderLayerFixtures, EveryLayerCombinationHoldsTheSameStreams) {
    StreamCollection plain;
    plain.LoadFromFile(kFixtures + "example-plain.col");

    StreamCollection streams;
    streams.SetKey("quail");
    streams.LoadFromFile(kFixtures + GetParam().file);
    EXPECT_EQ(streams.Compressed(), GetParam().compressed);
    EXPECT_EQ(streams.Encrypted(), GetParam().encrypted);
    EXPECT_EQ(streams.Key(), "quail");
    EXPECT_EQ(streams.StreamNames(), plain.StreamNames());
    EXPECT_EQ(FetchStream(streams, "Data"), FetchStream(plain, "Data"));
    EXPECT_EQ(FetchStream(streams, "Version"), FetchStream(plain, "Version"));
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, CollectionReaderLayerFixtures,
    ::testing::Values(LayerCase{"Plain", "example-plain.col", false, false},
                      LayerCase{"Compressed", "example-compressed.col", true, false},
                      LayerCase{"Encrypted", "example-encrypted.col", false, true},
                      LayerCase{"Both", "example-both.col", true, true}),
    [](const ::testing::TestParamInfo<LayerCase>& row) { return std::string(row.param.name); });

TEST(CollectionReaderLayers, AWrongKeyIsADamagedFileAndChangesNothing) {
    for (const char* file : {"example-both.col", "example-encrypted.col"}) {
        StreamCollection streams;
        streams.SetKey("quail");
        streams.LoadFromFile(kFixtures + "example-plain.col");
        streams.SetKey("not the key");
        int notices = 0;
        streams.SetOnCorrupt([&notices](StreamCollection&) { ++notices; });
        try {
            streams.LoadFromFile(kFixtures + file);
            FAIL() << file << " loaded with the wrong key";
        } catch (const ECorruptFile& e) {
            EXPECT_EQ(e.Message(), "File is corrupt.");
        }
        EXPECT_EQ(notices, 1);
        EXPECT_FALSE(streams.Compressed());
        EXPECT_FALSE(streams.Encrypted());
        EXPECT_EQ(streams.Key(), "not the key");
        EXPECT_FALSE(FetchStream(streams, "Data").empty()) << "the earlier streams stay";
    }
}

TEST(CollectionReaderLayers, TheKeyPromptAnswersAndTheAnswerBecomesTheKey) {
    StreamCollection streams;
    streams.SetKey("quail");
    std::string offered;
    streams.SetOnAskForKey([&offered](StreamCollection&, std::string& key) {
        offered = key;
        key = "Schl\xFCssel";
    });
    streams.LoadFromFile(kFixtures + "example-both-other-key.col");
    EXPECT_EQ(offered, "quail");
    EXPECT_EQ(streams.Key(), "Schl\xFCssel");
    EXPECT_TRUE(streams.Encrypted());

    // A prompt that hands the current key back keeps it.
    StreamCollection same;
    same.SetKey("quail");
    same.SetOnAskForKey([](StreamCollection&, std::string&) {});
    same.LoadFromFile(kFixtures + "example-both.col");
    EXPECT_EQ(same.Key(), "quail");

    // Without the prompt the configured key is used, and fails here.
    StreamCollection unprompted;
    unprompted.SetKey("quail");
    EXPECT_THROW(unprompted.LoadFromFile(kFixtures + "example-both-other-key.col"), ECorruptFile);
    // The prompt is asked only for encrypted files.
    StreamCollection plain;
    bool asked = false;
    plain.SetOnAskForKey([&asked](StreamCollection&, std::string&) { asked = true; });
    plain.LoadFromFile(kFixtures + "example-compressed.col");
    EXPECT_FALSE(asked);
}

TEST(CollectionReaderLayers, EmptyKeysAndBadPadCountsAreDamage) {
    const std::string encrypted = testlib::ReadFile(kFixtures + "example-encrypted.col");
    ASSERT_GT(encrypted.size(), 26u);
    struct Case {
        const char* what;
        std::string file;
        std::string key;
    };
    const Case cases[] = {
        {"empty key", encrypted, ""},
        {"256-byte key", encrypted, std::string(256, 'k')},
        // The first block decrypts to the signature, whose last byte (8)
        // counts more pad bytes than the block has before it.
        {"pad count past a one-block payload", encrypted.substr(0, 2 + 8), "quail"},
        // Not a whole number of blocks: the raw trailing byte is the pad count.
        {"raw pad count past the payload", encrypted.substr(0, 2 + 8) + "\xFF", "quail"},
    };
    for (const Case& c : cases) {
        StreamCollection streams;
        streams.SetKey(c.key);
        int notices = 0;
        streams.SetOnCorrupt([&notices](StreamCollection&) { ++notices; });
        EXPECT_THROW(LoadBytes(streams, c.file), ECorruptFile) << c.what;
        EXPECT_EQ(notices, 1) << c.what;
    }
}

// A compressed fixture with its stream (size field onwards) taken out from
// under the encryption, changed, and put back.
struct CompressedFixture {
    const char* file;
    const char* key;  // decryption key of an encrypted one
};

std::string WithChangedStream(const CompressedFixture& fixture,
                              const std::function<void(std::string&)>& change) {
    const std::string file = testlib::ReadFile(kFixtures + fixture.file);
    const bool encrypted = file[1] == '\x2A';
    std::string stream = file.substr(2);
    if (encrypted) {
        ByteStream payload = testlib::StreamOf(stream);
        DecryptPayload(payload, fixture.key);
        stream = testlib::Contents(payload);
    }
    change(stream);
    return file.substr(0, 2) + (encrypted ? testlib::Encrypted(stream, fixture.key) : stream);
}

// A stream that lost its last bytes, or declares more than it holds, is
// corrupt: the decoder would need bits past its end.  The encoder that
// made the fixtures flushes its last byte, so even one byte less is a cut.
TEST(CollectionReaderLayers, CutCompressedStreamsAreCorrupt) {
    const CompressedFixture fixtures[] = {{"example-compressed.col", ""},
                                          {"example-both.col", "quail"},
                                          {"example-both-other-key.col", "Schl\xFCssel"}};
    for (const CompressedFixture& fixture : fixtures) {
        SCOPED_TRACE(fixture.file);
        // Put back unchanged, the stream loads: the cuts are all that differs.
        StreamCollection whole;
        whole.SetKey(fixture.key);
        LoadBytes(whole, WithChangedStream(fixture, [](std::string&) {}));
        ASSERT_FALSE(FetchStream(whole, "Data").empty());

        std::vector<std::pair<std::string, std::string>> damaged;
        for (const std::size_t cut :
             {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{8}}) {
            damaged.emplace_back("cut by " + std::to_string(cut),
                                 WithChangedStream(fixture, [cut](std::string& stream) {
                                     stream.resize(stream.size() - cut);
                                 }));
        }
        damaged.emplace_back("declaring one byte more",
                             WithChangedStream(fixture, [](std::string& stream) {
                                 auto* size = reinterpret_cast<std::uint8_t*>(stream.data());
                                 WriteLE32(size, ReadLE32(size) + 1);
                             }));
        for (const auto& [what, file] : damaged) {
            StreamCollection streams;
            streams.SetKey(fixture.key);
            int notices = 0;
            streams.SetOnCorrupt([&notices](StreamCollection&) { ++notices; });
            try {
                LoadBytes(streams, file);
                ADD_FAILURE() << what << ": loaded";
            } catch (const ECorruptFile& e) {
                EXPECT_EQ(e.Message(), "File is corrupt.") << what;
            }
            EXPECT_EQ(notices, 1) << what;
        }
    }
}

}  // namespace
}  // namespace linkdb2txt
