// The streaming decryption stage against DecryptPayload, which it must match
// byte for byte and refusal for refusal, and PlaintextSize against both.
#include "codecs/decrypting_source.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "codecs/blowfish.h"
#include "codecs/blowfish_test_payloads.h"
#include "codecs/codec_error.h"
#include "codecs/decrypt_payload.h"
#include "support/byte_source.h"
#include "support/byte_stream.h"
#include "testlib/test_helpers.h"

namespace linkdb2txt {
namespace {

using testlib::Bytes;
using testlib::Pattern;

constexpr std::string_view kKey = "quail";
// Makes S2[29] and S2[114] equal (see blowfish_test.cpp).
constexpr std::string_view kWeakKey = "weak50582";

// The payload as it decrypts: Pattern's bytes with pad_count as the last.
Bytes Decrypted(std::size_t size, std::uint8_t pad_count) {
    Bytes bytes = Pattern(size, 21);
    if (size != 0) bytes.back() = pad_count;
    return bytes;
}

// That payload as stored: whole blocks encrypted, a tail short of a block
// as it is, so a count in the tail is stored raw.
Bytes Stored(std::size_t size, std::uint8_t pad_count) {
    Bytes bytes = Decrypted(size, pad_count);
    const BlowfishCipher cipher(kKey);
    EXPECT_FALSE(cipher.HasWeakKey());
    testlib::EncryptBlocks(cipher, bytes);
    return bytes;
}

// The stage below, over bytes, noting whether it is read again after it
// reported its end: the stage never needs to.
class WatchedSource final : public ByteSource {
public:
    explicit WatchedSource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::size_t Read(std::uint8_t* destination, std::size_t n) override {
        if (ended_) read_after_end_ = true;
        const std::size_t got = bytes_.Read(destination, n);
        ended_ = got < n;
        return got;
    }

    bool ReadAfterEnd() const { return read_after_end_; }
    std::size_t Remaining() const { return bytes_.Remaining(); }

private:
    MemorySource bytes_;           // what the source delivers
    bool ended_ = false;           // a read came back short
    bool read_after_end_ = false;  // and another read followed
};

// What a decryption gave: the bytes delivered, and whether it was refused.
struct Outcome {
    Bytes bytes;
    bool refused = false;
};

Outcome InPlace(const Bytes& stored, std::string_view key) {
    ByteStream payload = testlib::StreamOf(stored);
    Outcome out;
    try {
        DecryptPayload(payload, key);
    } catch (const ECodecError&) {
        out.refused = true;
        return out;
    }
    out.bytes = testlib::Contents<Bytes>(payload);
    return out;
}

// Reads the stage in pieces of chunk bytes until a short one.  Checks that
// the stage read the whole payload (unless it refused it) and no further.
Outcome Streamed(const Bytes& stored, std::string_view key, std::size_t chunk,
                 std::size_t buffer_size) {
    WatchedSource source(stored);
    DecryptingSource stage(source, key, buffer_size);
    Outcome out;
    Bytes piece(chunk);
    try {
        for (;;) {
            const std::size_t got = stage.Read(piece.data(), chunk);
            out.bytes.insert(out.bytes.end(), piece.begin(),
                             piece.begin() + static_cast<std::ptrdiff_t>(got));
            if (got < chunk) break;
        }
        EXPECT_EQ(stage.Read(piece.data(), chunk), 0u) << "a read after the end";
    } catch (const ECodecError&) {
        out.refused = true;
        // A failure stays: the next call raises it again.
        EXPECT_THROW(stage.Read(piece.data(), chunk), ECodecError);
        EXPECT_THROW(stage.ReadToEnd(), ECodecError);
    }
    if (!out.refused) {
        EXPECT_EQ(source.Remaining(), 0u);
    }
    EXPECT_FALSE(source.ReadAfterEnd());
    return out;
}

// PlaintextSize from the stored payload's last bytes, as a reader of a
// regular file calls it; nothing when it refuses the payload.
std::optional<std::uint64_t> Sized(const Bytes& stored, std::string_view key) {
    const std::span<const std::uint8_t> last =
        std::span(stored).last(std::min(stored.size(), kPadCountBytes));
    try {
        return PlaintextSize(stored.size(), last, key);
    } catch (const ECodecError&) {
        return std::nullopt;
    }
}

// The size PlaintextSize must find for a decryption's outcome.
std::optional<std::uint64_t> SizeOf(const Outcome& outcome) {
    if (outcome.refused) return std::nullopt;
    return outcome.bytes.size();
}

void ExpectSameOutcome(const Outcome& actual, const Outcome& expected) {
    EXPECT_EQ(actual.refused, expected.refused);
    EXPECT_EQ(actual.bytes, expected.bytes);  // a refusal delivers nothing
}

// Pieces to read in: single bytes, around a block, around the held-back
// 256 bytes, a page.
constexpr std::size_t kChunks[] = {1, 7, 8, 9, 255, 256, 4096};
// The smallest buffer, one that splits blocks across refills (269 is not a
// multiple of 8), a middling one, the default.
constexpr std::size_t kBufferSizes[] = {DecryptingSource::kMinBufferSize,
                                        DecryptingSource::kMinBufferSize + 12, 4099,
                                        DecryptingSource::kDefaultBufferSize};
// Payload sizes at the edges of a block and of the held-back bytes, every
// raw tail of 1 to 7 bytes after two blocks, and payloads spanning several
// default buffers.
constexpr std::size_t kBig = 3 * DecryptingSource::kDefaultBufferSize + 8;
constexpr std::size_t kSizes[] = {1,   7,   8,   9,   15,   16,       17,        18,  19,
                                  20,  21,  22,  23,  255,  256,      257,       263, 264,
                                  265, 511, 512, 513, kBig, kBig + 5, kBig + 256};

// Pad counts for a payload of size bytes: none, within a block, a whole
// block, the largest, the largest that fits, and the smallest that does not.
std::vector<std::uint8_t> PadCountsFor(std::size_t size) {
    std::vector<std::size_t> counts = {0, 7, 8, 255, size - 1, size};
    std::vector<std::uint8_t> out;
    for (const std::size_t count : counts) {
        if (count <= 255 && std::find(out.begin(), out.end(), count) == out.end()) {
            out.push_back(static_cast<std::uint8_t>(count));
        }
    }
    return out;
}

TEST(DecryptingSource, AgreesWithDecryptPayloadForEverySizePadPieceAndBuffer) {
    for (const std::size_t size : kSizes) {
        for (const std::uint8_t pad : PadCountsFor(size)) {
            SCOPED_TRACE(testing::Message() << size << " bytes, pad " << int{pad});
            const Bytes stored = Stored(size, pad);
            const Outcome expected = InPlace(stored, kKey);
            // The reference itself: the first size - pad - 1 bytes, or a refusal.
            ASSERT_EQ(expected.refused, pad >= size);
            if (!expected.refused) {
                const Bytes decrypted = Decrypted(size, pad);
                ASSERT_EQ(expected.bytes, Bytes(decrypted.begin(), decrypted.end() - pad - 1));
            }

            EXPECT_EQ(Sized(stored, kKey), SizeOf(expected)) << "PlaintextSize";

            for (const std::size_t buffer_size : kBufferSizes) {
                for (const std::size_t chunk : kChunks) {
                    SCOPED_TRACE(testing::Message()
                                 << "buffer " << buffer_size << ", pieces of " << chunk);
                    ExpectSameOutcome(Streamed(stored, kKey, chunk, buffer_size), expected);
                }
                SCOPED_TRACE(testing::Message() << "buffer " << buffer_size << ", one read");
                ExpectSameOutcome(Streamed(stored, kKey, size + 1, buffer_size), expected);
            }
        }
    }
}

// ReadToEnd reaches the same verdict from wherever reading stopped, reads
// the whole payload, and leaves nothing more to read.
TEST(DecryptingSource, ReadToEndGivesTheVerdict) {
    const struct {
        std::size_t size;
        std::uint8_t pad;
        std::size_t read_first;
    } cases[] = {
        {16, 15, 0},    {16, 16, 0},  {9, 9, 0},           {300, 255, 0},
        {300, 255, 44}, {kBig, 3, 0}, {kBig + 5, 0, 1000}, {kBig + 5, 255, kBig - 251},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << " bytes, pad " << int{c.pad} << ", "
                                        << c.read_first << " read first");
        const Bytes stored = Stored(c.size, c.pad);
        WatchedSource source(stored);
        DecryptingSource stage(source, kKey, DecryptingSource::kMinBufferSize);
        Bytes first(c.read_first);
        ASSERT_EQ(stage.Read(first.data(), first.size()), first.size());
        if (InPlace(stored, kKey).refused) {
            EXPECT_THROW(stage.ReadToEnd(), ECodecError);
        } else {
            stage.ReadToEnd();
            std::uint8_t byte = 0;
            EXPECT_EQ(stage.Read(&byte, 1), 0u);
        }
        EXPECT_EQ(source.Remaining(), 0u);
        EXPECT_FALSE(source.ReadAfterEnd());
    }
}

TEST(DecryptingSource, WeakKeyPassesThePayloadAsStored) {
    for (const std::size_t size : std::vector<std::size_t>{0, 1, 8, 17, 300, 70000}) {
        SCOPED_TRACE(size);
        const Bytes stored = Pattern(size, 7);
        const Outcome as_stored{stored, false};
        ExpectSameOutcome(InPlace(stored, kWeakKey), as_stored);
        EXPECT_EQ(Sized(stored, kWeakKey), size);
        for (const std::size_t chunk : {std::size_t{1}, std::size_t{9}, size + 1}) {
            ExpectSameOutcome(Streamed(stored, kWeakKey, chunk, DecryptingSource::kMinBufferSize),
                              as_stored);
        }

        WatchedSource source(stored);
        DecryptingSource stage(source, kWeakKey);
        stage.ReadToEnd();
        EXPECT_EQ(source.Remaining(), 0u);
    }
}

// A key of effective length 0 keys no cipher, but an empty payload is left
// alone whatever the key: the stage raises the failure only once the
// payload shows a byte.
TEST(DecryptingSource, KeyOfEffectiveLengthZeroFailsOnlyForAPayload) {
    for (const std::string& key : {std::string(), std::string(256, 'k')}) {
        SCOPED_TRACE(key.size());
        const Bytes empty;
        ExpectSameOutcome(InPlace(empty, key), {});
        EXPECT_EQ(Sized(empty, key), 0u);
        ExpectSameOutcome(Streamed(empty, key, 8, DecryptingSource::kMinBufferSize), {});
        {
            WatchedSource source(empty);
            DecryptingSource stage(source, key);
            EXPECT_NO_THROW(stage.ReadToEnd());
        }

        for (const std::size_t size : std::vector<std::size_t>{1, 8, 300}) {
            SCOPED_TRACE(size);
            const Bytes stored = Stored(size, 0);
            const Outcome refused{{}, true};
            ExpectSameOutcome(InPlace(stored, key), refused);
            EXPECT_EQ(Sized(stored, key), std::nullopt);
            ExpectSameOutcome(Streamed(stored, key, 1, DecryptingSource::kMinBufferSize), refused);
            WatchedSource source(stored);
            DecryptingSource stage(source, key);
            EXPECT_THROW(stage.ReadToEnd(), ECodecError);
        }
    }
}

TEST(DecryptingSource, PlaintextSizeTakesExactlyTheLastBlockOrAllOfAShorterPayload) {
    const Bytes stored = Stored(20, 2);
    const std::span<const std::uint8_t> bytes(stored);
    EXPECT_EQ(PlaintextSize(20, bytes.last(8), kKey), 17u);
    EXPECT_THROW(PlaintextSize(20, bytes.last(7), kKey), std::invalid_argument);
    EXPECT_THROW(PlaintextSize(20, bytes.last(9), kKey), std::invalid_argument);
    EXPECT_THROW(PlaintextSize(5, bytes.last(4), kKey), std::invalid_argument);
    EXPECT_THROW(PlaintextSize(0, bytes.last(1), kKey), std::invalid_argument);
}

// Payloads encrypted by pycryptodome: the stage and PlaintextSize find the
// plaintext DecryptPayload finds.
TEST(DecryptingSource, FixturesDecryptToTheirPlaintext) {
    using testlib::ReadBlowfishFixture;
    for (const char* name : testlib::kBlowfishFixtures) {
        SCOPED_TRACE(name);
        const std::string base = name;
        const Bytes stored = ReadBlowfishFixture(base + ".enc");
        const std::string key = testlib::AsKey(ReadBlowfishFixture(base + ".key"));
        const Outcome plain{ReadBlowfishFixture(base + ".plain"), false};
        EXPECT_EQ(Sized(stored, key), SizeOf(plain));
        for (const std::size_t chunk : {std::size_t{1}, std::size_t{7}, std::size_t{4096}}) {
            ExpectSameOutcome(Streamed(stored, key, chunk, DecryptingSource::kMinBufferSize),
                              plain);
            ExpectSameOutcome(Streamed(stored, key, chunk, DecryptingSource::kDefaultBufferSize),
                              plain);
        }
    }
}

}  // namespace
}  // namespace linkdb2txt
