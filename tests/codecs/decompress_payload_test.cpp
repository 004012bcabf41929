// DecompressPayload, the tests' whole-payload decoder around the stage:
// sizes, positions, the streams it goes between.
#include "decompress_payload.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "codecs/codec_error.h"
#include "codecs/lzh_bit_writer.h"
#include "codecs/lzh_test_streams.h"
#include "support/byte_stream.h"
#include "support/little_endian.h"
#include "testlib/test_helpers.h"

namespace linkdb2txt {
namespace {

using namespace testlib;  // the -lh5- writer and the stream helpers
using Bytes = LzhBytes;

TEST(DecompressPayload, SizeOfZeroOrLessWritesNothing) {
    for (const std::int32_t declared : {0, -1, INT32_MIN}) {
        LzhBitWriter bits;
        LzhBlockWriter block(bits);
        SingleSymbolBlock(block, 10, 'a');
        ByteStream source = StreamOf(bits.Payload(declared));
        ByteStream dest;
        DecompressPayload(source, dest);
        EXPECT_EQ(dest.Size(), 0u) << declared;
        EXPECT_EQ(source.Position(), source.Size()) << declared;
    }
}

TEST(DecompressPayload, ReadsFromTheSourcePosition) {
    const Bytes payload = ReadLzhFixture("text.lh5");
    Bytes framed = Text("junk");
    framed.insert(framed.end(), payload.begin(), payload.end());
    ByteStream source = StreamOf(framed);
    source.SetPosition(4);
    ByteStream dest;
    DecompressPayload(source, dest);
    EXPECT_EQ(Contents<Bytes>(dest), ReadLzhFixture("text.bin"));
    EXPECT_EQ(source.Position(), source.Size());
}

// Output goes after what dest holds, and those bytes are not the window: a
// match from before the start still reads zeros.
TEST(DecompressPayload, AppendsWithoutTakingEarlierBytesAsTheWindow) {
    ByteStream source = StreamOf(FullBlockPayload({Lit('a'), Copy(4, 2)}, 5));
    ByteStream dest = StreamOf(Text("PREFIX"));
    dest.SetPosition(dest.Size());
    DecompressPayload(source, dest);
    Bytes expected = Text("PREFIX");
    expected.insert(expected.end(), {'a', 0, 0, 'a', 0});
    EXPECT_EQ(Contents<Bytes>(dest), expected);
    EXPECT_EQ(dest.Position(), dest.Size());
}

TEST(DecompressPayload, WritesAtAPositionInsideDest) {
    ByteStream source = StreamOf(FullBlockPayload({Lit('a'), Lit('b'), Copy(3, 1)}, 5));
    ByteStream dest = StreamOf(Text("0123456789"));
    dest.SetPosition(2);
    DecompressPayload(source, dest);
    EXPECT_EQ(Contents<Bytes>(dest), Text("01ababa789"));
    EXPECT_EQ(dest.Position(), 7u);
}

// The declared size is not allocated up front: a 2 GiB claim in a short
// stream that turns out corrupt after 100 bytes fails without having
// taken more than a small reserve.
TEST(DecompressPayload, HugeDeclaredSizeIsNotAllocatedUpFront) {
    LzhBitWriter bits;
    LzhBlockWriter block(bits);
    SingleSymbolBlock(block, 100, 'a');
    BadHeader(block);
    ByteStream source = StreamOf(bits.Payload(INT32_MAX));
    ByteStream dest;
    EXPECT_THROW(DecompressPayload(source, dest), ECodecError);
    EXPECT_LT(dest.Capacity(), std::size_t{4} << 20);
}

// A fault found after megabytes of output leaves dest as it was.
TEST(DecompressPayload, CorruptStreamLeavesDestAsItWas) {
    LzhBitWriter bits;
    LzhBlockWriter block(bits);
    SingleSymbolBlock(block, 1, 'q');
    SingleSymbolBlock(block, 0, 256 + 253);  // 65536 matches of 256 bytes at distance 0
    BadHeader(block);
    ByteStream source = StreamOf(bits.Payload(INT32_MAX));
    ByteStream dest = StreamOf(Text("PREFIX"));
    dest.SetPosition(dest.Size());
    EXPECT_THROW(DecompressPayload(source, dest), ECodecError);
    EXPECT_EQ(Contents<Bytes>(dest), Text("PREFIX"));
    EXPECT_EQ(dest.Position(), dest.Size());
}

}  // namespace
}  // namespace linkdb2txt
