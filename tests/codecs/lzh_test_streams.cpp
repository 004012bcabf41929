/*
 * Runs the LZH decoder over a payload under many buffer and read sizes and checks that each run
 * gives the same bytes or the same fault. ExpectDecodesEveryWay and ExpectRefusedEveryWay send the
 * payload through Decode once per LzhWay, then through DecompressPayload and through direct calls
 * on a DecompressingSource. The remaining helpers build payloads: a header goes to a block writer
 * first, the symbols follow, and Payload puts the declared size in front. Expand works out the
 * expected bytes from the same Op list, independently of the decoder under test.
 */
#include "codecs/lzh_test_streams.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>

#include "codecs/codec_error.h"
#include "codecs/decompressing_source.h"
#include "decompress_payload.h"
#include "support/byte_stream.h"
#include "support/little_endian.h"
#include "testlib/test_helpers.h"

namespace linkdb2txt::testlib {

LzhBytes ReadLzhFixture(const std::string& name) {
    std::ifstream in(std::string(LINKDB2TXT_FIXTURE_DIR) + "/lzh/" + name, std::ios::binary);
    if (!in) throw std::runtime_error("missing fixture " + name);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A short count marks the end of the input, and a further read after it is recorded as a test
// failure. A read that takes exactly the remaining bytes is not short, so one more call, returning
// 0, is still allowed.
std::size_t TrackedSource::Read(std::uint8_t* destination, std::size_t n) {
    if (ended_) ADD_FAILURE() << "read again after a short count";
    const std::size_t count = std::min(n, bytes_.size() - offset_);
    // An empty span may hold a null pointer, which memcpy must not be given even for zero bytes.
    if (count != 0) std::memcpy(destination, bytes_.data() + offset_, count);
    offset_ += count;
    ended_ = count < n;
    return count;
}

// The sizes sit on, just under and just over 8192, while one-byte buffers make the decoder stop
// and resume as often as possible. The list of read sizes in a way must not be empty, because
// Decode takes its maximum and indexes it modulo its size.
const std::vector<LzhWay>& LzhWays() {
    constexpr std::size_t kIn = DecompressingSource::kDefaultInputBuffer;
    constexpr std::size_t kOut = DecompressingSource::kDefaultOutputBuffer;
    static const std::vector<LzhWay> ways = {
        {"Default", kIn, kOut, {std::size_t{64} << 10}},
        {"Input1Reads1", 1, kOut, {1}},
        {"Input7Output8191", 7, 8191, {8193}},
        {"Input8Output8192", 8, 8192, {8191}},
        {"Input9Output8193", 9, 8193, {8192}},
        {"Input4096Output1", 4096, 1, {4096}},
        {"Input1Output7MixedReads", 1, 7, {1, 8191, 8192, 8193, 3}},
        {"Input9Output300LargeReads", 9, 300, {16384, 20000, 16383, 1, 70000}},
    };
    return ways;
}

LzhBytes Decode(std::span<const std::uint8_t> payload, const LzhWay& way) {
    TrackedSource compressed(payload);
    DecompressingSource stage(compressed, way.input_buffer, way.output_buffer);
    LzhBytes out;
    LzhBytes buffer(*std::max_element(way.reads.begin(), way.reads.end()));
    try {
        // Read sizes are used in rotation: {1, 8191, 8192, 8193, 3} asks for 1 byte again on the
        // sixth call.
        for (std::size_t i = 0;; ++i) {
            const std::size_t want = way.reads[i % way.reads.size()];
            const std::size_t got = stage.Read(buffer.data(), want);
            out.insert(out.end(), buffer.begin(),
                       buffer.begin() + static_cast<std::ptrdiff_t>(got));
            // Only a short count ends the loop, so output that exactly fills the last read costs
            // one more call that returns 0.
            if (got < want) break;
        }
    } catch (const ECodecError&) {
        // A stage that refused stays refused: no later call may look like
        // the end of a good stream.
        EXPECT_THROW(stage.Read(buffer.data(), 1), ECodecError) << way.name;
        EXPECT_THROW(stage.DecodeToEnd(), ECodecError) << way.name;
        // Passes the original exception on, so that ExpectRefusedEveryWay can inspect its fault.
        throw;
    }
    EXPECT_EQ(out.size(), stage.DeclaredSize()) << way.name;
    EXPECT_EQ(stage.Read(buffer.data(), 1), 0u) << way.name;
    return out;
}

::testing::AssertionResult SameBytes(const LzhBytes& got, const LzhBytes& want) {
    if (got == want) return ::testing::AssertionSuccess();
    // The four-iterator form stops at the shorter range. If one side is a prefix of the other, the
    // reported position is the shorter length: 3 for "abc" against "abcd".
    const auto diff = std::mismatch(got.begin(), got.end(), want.begin(), want.end());
    return ::testing::AssertionFailure() << got.size() << " bytes instead of " << want.size()
                                         << ", first difference at " << (diff.first - got.begin());
}

void ExpectDecodesEveryWay(std::span<const std::uint8_t> payload, const LzhBytes& expected) {
    for (const LzhWay& way : LzhWays()) {
        EXPECT_TRUE(SameBytes(Decode(payload, way), expected)) << way.name;
    }
    ByteStream source = StreamOf(payload);
    ByteStream dest;
    DecompressPayload(source, dest);
    EXPECT_TRUE(SameBytes(Contents<LzhBytes>(dest), expected)) << "DecompressPayload";

    std::uint8_t byte = 0;
    TrackedSource skipped(payload);
    DecompressingSource skipping(skipped);
    // Asking for one byte more than exists makes Skip meet the end itself: with 5 expected bytes,
    // Skip(6) must return 5.
    EXPECT_EQ(skipping.Skip(expected.size() + 1), expected.size());
    EXPECT_EQ(skipping.Read(&byte, 1), 0u);
    TrackedSource judged(payload);
    DecompressingSource judging(judged);
    judging.DecodeToEnd();
    EXPECT_EQ(judging.Read(&byte, 1), 0u);
}

const char* FaultName(LzhFault fault) {
    switch (fault) {
        case LzhFault::kSizeFieldCut:
            return "size field cut";
        case LzhFault::kCountPastAlphabet:
            return "count past the alphabet";
        case LzhFault::kZeroRunPastAlphabet:
            return "zero run past the alphabet";
        case LzhFault::kNoPrefixCode:
            return "no prefix code";
        case LzhFault::kNoSymbolReached:
            return "no symbol reached";
        case LzhFault::kStreamCut:
            return "stream cut";
    }
    return "?";
}

void ExpectRefusedEveryWay(std::span<const std::uint8_t> payload, LzhFault fault) {
    // Failures here are non-fatal, so the remaining ways still run. An exception of another type
    // is not caught and leaves the helper.
    const auto expect_fault = [fault](const std::function<void()>& decode, const std::string& way) {
        try {
            decode();
            ADD_FAILURE() << way << ": decoded without complaint";
        } catch (const ECompressedStreamCorrupt& e) {
            EXPECT_EQ(e.Message(), kCompressedFileCorrupt) << way;
            // Comparing names instead of enumerators makes a mismatch readable in the test log.
            EXPECT_STREQ(FaultName(e.Fault()), FaultName(fault)) << way;
        }
    };
    for (const LzhWay& way : LzhWays()) {
        expect_fault([&] { Decode(payload, way); }, way.name);
    }
    expect_fault(
        [&] {
            ByteStream source = StreamOf(payload);
            ByteStream dest;
            DecompressPayload(source, dest);
        },
        "DecompressPayload");
    expect_fault(
        [&] {
            TrackedSource compressed(payload);
            DecompressingSource stage(compressed);
            stage.DecodeToEnd();
        },
        "DecodeToEnd");
}

LzhBytes Text(const std::string& text) { return {text.begin(), text.end()}; }

void Emit(const LzhBlockWriter& block, const std::vector<Op>& ops) {
    for (const Op& op : ops) {
        if (op.literal) {
            block.Literal(static_cast<std::uint8_t>(op.value));
        } else {
            block.Match(op.value, op.distance);
        }
    }
}

// A distance of 0 means the previous byte, and reaching back before the start yields zero. Copying
// byte by byte lets a match read its own output: 'a' then length 3 at distance 0 gives "aaaa",
// while 'a' then length 2 at distance 1 gives 'a', 0, 'a'.
LzhBytes Expand(const std::vector<Op>& ops) {
    LzhBytes out;
    for (const Op& op : ops) {
        if (op.literal) {
            out.push_back(static_cast<std::uint8_t>(op.value));
            continue;
        }
        for (unsigned i = 0; i < op.value; ++i) {
            const std::size_t back = op.distance + 1;
            out.push_back(out.size() >= back ? out[out.size() - back] : 0);
        }
    }
    return out;
}

// The values repeat only after 251 literals, since 7 and 251 share no factor; literal 36 is 252 %
// 251 = 1.
std::vector<Op> LiteralRun(std::size_t count) {
    std::vector<Op> ops;
    for (std::size_t i = 0; i < count; ++i)
        ops.push_back(Lit(static_cast<std::uint8_t>(i * 7 % 251)));
    return ops;
}

// The header counts ops, not bytes, so a match is one symbol whatever its length, and there may be
// at most 65535 of them. The declared size is passed separately and need not agree with what the
// ops expand to.
LzhBytes FullBlockPayload(const std::vector<Op>& ops, std::int32_t declared) {
    LzhBitWriter bits;
    LzhBlockWriter block(bits);
    block.Header(
        static_cast<std::uint16_t>(ops.size()), LzhHeaderCode::Lengths(FullLengthCodeLengths()),
        LzhHeaderCode::Lengths(FullMainLengths()), LzhHeaderCode::Lengths(FullDistanceLengths()));
    Emit(block, ops);
    return bits.Payload(declared);
}

// Writes the header alone; the caller adds whatever bits are to follow.
void SingleSymbolBlock(LzhBlockWriter& block, std::uint16_t symbols, unsigned main_symbol,
                       unsigned distance_class) {
    block.Header(symbols, LzhHeaderCode::Single(0), LzhHeaderCode::Single(main_symbol),
                 LzhHeaderCode::Single(distance_class));
}

void BadHeader(LzhBlockWriter& block) {
    // Twenty codes of length 5 fill only 20 of the 32 five-bit patterns, so the lengths form no
    // complete prefix code.
    block.Header(1, LzhHeaderCode::Lengths(LzhBytes(20, 5)), LzhHeaderCode::Single(0),
                 LzhHeaderCode::Single(0));
}

// The count must include the 'h' and 'i' written here, so it is at least 2.
void StartZhiBlock(LzhBlockWriter& block, std::uint16_t symbols) {
    const std::vector<unsigned> main = {'Z', 'h', 'i'};
    block.Header(symbols, LzhHeaderCode::Lengths(FullLengthCodeLengths()),
                 LzhHeaderCode::Lengths(SkewedLengths(510, main)), LzhHeaderCode::Single(0));
    block.Literal('h');
    block.Literal('i');
}

LzhBytes EndingOnAByteBoundary(unsigned beyond) {
    LzhBitWriter probe;
    LzhBlockWriter probe_block(probe);
    StartZhiBlock(probe_block, 2);
    // The probe measures the bits used up to 'i', and one-bit 'Z' codes then fill the byte, plus
    // one whole byte more. If the probe used 45 bits, zs is 3 + 8 = 11 and the stream ends at bit
    // 56; if it was already aligned, zs is 8.
    const auto zs = static_cast<unsigned>((8 - probe.BitCount() % 8) % 8 + 8);
    // Symbols in beyond are promised by the header but never written, so the decoder runs out of
    // input exactly at a byte boundary. With zs = 11 and beyond = 1, 14 are promised and 13
    // written.
    const unsigned symbols = 2 + zs + beyond;

    LzhBitWriter bits;
    LzhBlockWriter block(bits);
    StartZhiBlock(block, static_cast<std::uint16_t>(symbols));
    for (unsigned i = 0; i < zs; ++i) block.Literal('Z');
    // Guards the assumptions that 'Z' takes one bit and that the header's length does not depend
    // on the symbol count.
    if (bits.BitCount() % 8 != 0) throw std::logic_error("stream not byte-aligned");
    return bits.Payload(static_cast<std::int32_t>(symbols));
}
LzhBytes EndingOnAByteBoundaryDecoded() {
    const LzhBytes payload = EndingOnAByteBoundary(0);
    LzhBytes out = Text("hi");
    // The number of 'Z's depends on the probe, so the total is read back from the declared size in
    // the payload's first four bytes: 13 gives "hi" and eleven 'Z's.
    out.resize(ReadLE32(payload.data()), 'Z');
    return out;
}

}  // namespace linkdb2txt::testlib
