// The decompression stage at its edges: where its buffers end, where the
// declared size falls, where the input ends, and how much of the source it
// reads.  (Every stream of the other decoder tests also goes through the
// stage in each of the ways of LzhWays().)
#include "codecs/decompressing_source.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "codecs/codec_error.h"
#include "codecs/lzh_bit_writer.h"
#include "codecs/lzh_test_streams.h"
#include "support/exceptions.h"
#include "support/little_endian.h"

namespace linkdb2txt {
namespace {

using namespace testlib;  // the -lh5- writer and the stream helpers
using Bytes = LzhBytes;

Bytes Slice(const Bytes& bytes, std::size_t from, std::size_t to) {
    return {bytes.begin() + static_cast<std::ptrdiff_t>(from),
            bytes.begin() + static_cast<std::ptrdiff_t>(to)};
}

// Reads up to n bytes from the stage.
Bytes ReadSome(DecompressingSource& stage, std::size_t n) {
    Bytes out(n);
    out.resize(stage.Read(out.data(), n));
    return out;
}

// ---------------------------------------------------------------------------
// The first bytes, which the directory walker checks against the signature.

// They arrive after one input buffer of the compressed bytes, long before
// the rest is decoded; reading goes on from there.
TEST(DecompressingSource, TheFirstBytesArriveBeforeTheRestIsRead) {
    const Bytes payload = ReadLzhFixture("multiblock.lh5");
    const Bytes original = ReadLzhFixture("multiblock.bin");
    TrackedSource compressed(payload);
    DecompressingSource stage(compressed, 4096, 8192);
    EXPECT_EQ(ReadSome(stage, 8), Slice(original, 0, 8));
    EXPECT_LE(compressed.Delivered(), 4u + 4096u);
    EXPECT_TRUE(SameBytes(ReadSome(stage, original.size()), Slice(original, 8, original.size())));
}

// A declared size shorter than the bytes asked for gives a short first
// read, which is the end.
TEST(DecompressingSource, ADeclaredSizeShorterThanTheReadGivesAShortCount) {
    LzhBitWriter bits;
    LzhBlockWriter block(bits);
    SingleSymbolBlock(block, 5, 'a');
    const struct {
        std::int32_t declared;  // the size field
        Bytes first;            // what a read of 8 delivers
    } cases[] = {{5, Bytes(5, 'a')}, {3, Bytes(3, 'a')}, {0, {}}, {-5, {}}};
    for (const auto& c : cases) {
        const Bytes payload = bits.Payload(c.declared);
        TrackedSource compressed(payload);
        DecompressingSource stage(compressed);
        EXPECT_EQ(ReadSome(stage, 8), c.first) << c.declared;
        EXPECT_TRUE(ReadSome(stage, 8).empty()) << c.declared;
    }
}

// ---------------------------------------------------------------------------
// Where the declared size falls.

// The stage reads the size field and nothing after it.
TEST(DecompressingSource, SizeOfZeroOrLessReadsOnlyTheSizeField) {
    for (const std::int32_t declared : {0, -1, INT32_MIN}) {
        LzhBitWriter bits;
        LzhBlockWriter block(bits);
        SingleSymbolBlock(block, 10, 'a');
        const Bytes payload = bits.Payload(declared);
        TrackedSource compressed(payload);
        DecompressingSource stage(compressed);
        std::uint8_t byte = 0;
        EXPECT_EQ(stage.DeclaredSize(), 0u) << declared;
        EXPECT_EQ(stage.Read(&byte, 1), 0u) << declared;
        stage.DecodeToEnd();
        EXPECT_EQ(compressed.Delivered(), 4u) << declared;
    }
}

// S is reached in the middle of a block: the stage ends there, takes the
// rest of the block (and what follows it) for trailing bytes, and reads no
// further than the bits it needed and the word after them.
TEST(DecompressingSource, ADeclaredSizeReachedMidBlockIsTheEnd) {
    auto ops = LiteralRun(3000);
    ops.push_back(Copy(256, 2999));
    constexpr std::size_t kDeclared = 1000;
    Bytes payload = FullBlockPayload(ops, kDeclared);
    payload.insert(payload.end(), 200, 0xFF);  // trailing bytes that are no block
    ExpectDecodesEveryWay(payload, Slice(Expand(ops), 0, kDeclared));

    // The bits of the header and of the first kDeclared literals.
    LzhBitWriter needed;
    LzhBlockWriter block(needed);
    block.Header(
        static_cast<std::uint16_t>(ops.size()), LzhHeaderCode::Lengths(FullLengthCodeLengths()),
        LzhHeaderCode::Lengths(FullMainLengths()), LzhHeaderCode::Lengths(FullDistanceLengths()));
    Emit(block, std::vector<Op>(ops.begin(), ops.begin() + kDeclared));
    TrackedSource compressed(payload);
    DecompressingSource stage(compressed, 1, 64);
    stage.DecodeToEnd();
    EXPECT_LE(compressed.Delivered(), 4 + (needed.BitCount() + 7) / 8 + 8);
}

// ---------------------------------------------------------------------------
// Matches where the output buffer ends and the window moves: every way of
// LzhWays() puts the edge elsewhere (after 1, 7, 8191, 8192, 8193 bytes and
// the default room), and the copies must not notice.

TEST(DecompressingSource, MatchesAcrossTheBufferEdgeAndTheWholeWindow) {
    // Every distance under a word (coded 0..6) and the first ones past it,
    // each with every length here (7 lengths against 12 distances).
    const unsigned distances[] = {8191, 0, 1, 2, 3, 4, 5, 6, 7, 8, 4095, 8190};
    const unsigned lengths[] = {256, 3, 255, 17, 100, 9, 30};
    auto ops = LiteralRun(8192 + 100);
    for (unsigned i = 0; i < 300; ++i) {
        ops.push_back(Copy(lengths[i % std::size(lengths)], distances[i % std::size(distances)]));
        if (i % 7 == 0) ops.push_back(Lit(static_cast<std::uint8_t>(i)));
    }
    const Bytes expected = Expand(ops);
    ExpectDecodesEveryWay(FullBlockPayload(ops, static_cast<std::int32_t>(expected.size())),
                          expected);
}

// Reads large enough to be decoded straight into their destination leave
// the whole window behind them, to its farthest byte: every byte after the
// first window is a copy from 8192 bytes back, and the literals between the
// matches move the read edges across them.
TEST(DecompressingSource, LargeReadsLeaveTheWholeWindowBehind) {
    auto ops = LiteralRun(8192);
    for (unsigned i = 0; i < 1200; ++i) {
        ops.push_back(Copy(256, 8191));
        if (i % 5 == 0) ops.push_back(Lit(static_cast<std::uint8_t>(i)));
    }
    const Bytes expected = Expand(ops);
    ExpectDecodesEveryWay(FullBlockPayload(ops, static_cast<std::int32_t>(expected.size())),
                          expected);
}

// Before the first byte the window holds zeros, also once the first bytes
// have been moved to the front of the buffer (a 1-byte room moves them
// after every piece).
TEST(DecompressingSource, MatchesFromBeforeTheStartReadZerosAfterTheWindowMoved) {
    const std::vector<Op> ops = {Lit('a'), Lit('b'),       Copy(256, 8191),
                                 Lit('c'), Copy(40, 8190), Copy(256, 300)};
    const Bytes expected = Expand(ops);
    ExpectDecodesEveryWay(FullBlockPayload(ops, static_cast<std::int32_t>(expected.size())),
                          expected);
}

// ---------------------------------------------------------------------------
// Where the input ends.

// Three blocks of different kinds, for the cuts below.
Bytes ThreeBlocks() {
    LzhBitWriter bits;
    LzhBlockWriter block(bits);
    auto ops = LiteralRun(200);
    ops.push_back(Copy(256, 150));
    block.Header(
        static_cast<std::uint16_t>(ops.size()), LzhHeaderCode::Lengths(FullLengthCodeLengths()),
        LzhHeaderCode::Lengths(FullMainLengths()), LzhHeaderCode::Lengths(FullDistanceLengths()));
    Emit(block, ops);
    SingleSymbolBlock(block, 100, 'x');
    StartZhiBlock(block, 40);
    for (int i = 0; i < 38; ++i) block.Literal('Z');
    return bits.Payload(200 + 256 + 100 + 40);
}

// A stream cut at any byte is refused, in every way: the end is the
// source's, never the edge of the input buffer, and an encoder's last byte
// always holds bits the decoder needs.
TEST(DecompressingSource, AStreamCutAtAnyByteIsRefused) {
    const std::pair<const char*, Bytes> streams[] = {
        {"short", ReadLzhFixture("short.lh5")},
        {"text", ReadLzhFixture("text.lh5")},
        {"three blocks", ThreeBlocks()},
    };
    for (const auto& [name, payload] : streams) {
        for (std::size_t cut = 0; cut < payload.size(); ++cut) {
            SCOPED_TRACE(std::string(name) + " cut to " + std::to_string(cut) + " bytes");
            ExpectRefusedEveryWay(Slice(payload, 0, cut),
                                  cut < 4 ? LzhFault::kSizeFieldCut : LzhFault::kStreamCut);
        }
    }
}

// A fault after the first bytes: they arrive, and the verdict on the rest
// is corrupt, then and at every later call.
TEST(DecompressingSource, DecodeToEndFindsADamagedTailAfterSomeReads) {
    LzhBitWriter bits;
    LzhBlockWriter block(bits);
    SingleSymbolBlock(block, 100, 'a');
    BadHeader(block);
    const Bytes original = ReadLzhFixture("multiblock.bin");
    Bytes cut = ReadLzhFixture("multiblock.lh5");
    cut.resize(cut.size() - 8);
    Bytes longer = ReadLzhFixture("multiblock.lh5");
    WriteLE32(longer.data(), static_cast<std::uint32_t>(original.size() + 1));
    const struct {
        const char* what;
        Bytes payload;
        Bytes start;     // the true first bytes
        LzhFault fault;  // the rule the rest breaks
    } cases[] = {
        {"bad header after a good block", bits.Payload(200), Bytes(50, 'a'),
         LzhFault::kCountPastAlphabet},
        {"last 8 bytes cut off", cut, Slice(original, 0, 50), LzhFault::kStreamCut},
        {"one byte more declared", longer, Slice(original, 0, 50), LzhFault::kStreamCut},
    };
    for (const auto& c : cases) {
        // A small room, so that the first reads end before the fault.
        TrackedSource compressed(c.payload);
        DecompressingSource stage(compressed, 64, 16);
        EXPECT_EQ(ReadSome(stage, 50), c.start) << c.what;
        // The first call that meets the fault and every later one name it.
        std::uint8_t byte = 0;
        const std::function<void()> calls[] = {
            [&] { stage.DecodeToEnd(); }, [&] { stage.Read(&byte, 1); }, [&] { stage.Skip(1); }};
        for (const auto& call : calls) {
            try {
                call();
                ADD_FAILURE() << c.what << ": decoded without complaint";
            } catch (const ECompressedStreamCorrupt& e) {
                EXPECT_EQ(e.Message(), kCompressedFileCorrupt) << c.what;
                EXPECT_STREQ(FaultName(e.Fault()), FaultName(c.fault)) << c.what;
            }
        }
    }
}

// A failure of the source below passes through as it is; the stage is
// spent after it.
TEST(DecompressingSource, AFailureOfTheSourcePassesThrough) {
    class FailingSource final : public ByteSource {
    public:
        explicit FailingSource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
        std::size_t Read(std::uint8_t* destination, std::size_t n) override {
            if (n > bytes_.size()) throw EReadError("disk gone");
            std::copy(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(n), destination);
            bytes_ = bytes_.subspan(n);
            return n;
        }

    private:
        std::span<const std::uint8_t> bytes_;  // what is left before the failure
    };
    const Bytes payload = Slice(ReadLzhFixture("text.lh5"), 0, 1000);
    FailingSource compressed(payload);
    DecompressingSource stage(compressed, 64, 16);
    EXPECT_EQ(ReadSome(stage, 10), Slice(ReadLzhFixture("text.bin"), 0, 10));
    EXPECT_THROW(stage.DecodeToEnd(), EReadError);
    EXPECT_THROW(stage.DecodeToEnd(), ECodecError);
}

// ---------------------------------------------------------------------------
// Skip.

// Skip decodes past exactly the bytes a read would deliver, whatever the
// buffers, and stops at the end.
TEST(DecompressingSource, SkipPassesOverTheBytesAReadWouldDeliver) {
    const Bytes payload = ReadLzhFixture("multiblock.lh5");
    const Bytes original = ReadLzhFixture("multiblock.bin");
    const std::size_t size = original.size();
    const std::size_t skips[] = {0, 1, 8191, 8192, 8193, size - 1, size};
    for (const std::size_t skip : skips) {
        for (const std::size_t room : {std::size_t{7}, DecompressingSource::kDefaultOutputBuffer}) {
            SCOPED_TRACE("skip " + std::to_string(skip) + ", room " + std::to_string(room));
            TrackedSource compressed(payload);
            DecompressingSource stage(compressed, 9, room);
            EXPECT_EQ(ReadSome(stage, 3), Slice(original, 0, 3));
            EXPECT_EQ(stage.Skip(skip), std::min(skip, size - 3));
            EXPECT_TRUE(
                SameBytes(ReadSome(stage, size), Slice(original, std::min(skip + 3, size), size)));
        }
    }
    TrackedSource compressed(payload);
    DecompressingSource stage(compressed);
    EXPECT_EQ(stage.Skip(size + 100), size);
    EXPECT_EQ(stage.Skip(1), 0u);
}

}  // namespace
}  // namespace linkdb2txt
