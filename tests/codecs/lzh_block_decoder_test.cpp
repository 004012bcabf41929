// The -lh5- decoder on streams it must decode: real encoder output, and
// hand-made streams for what the format allows but encoders rarely emit,
// each with the bytes it must decode to.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "codecs/codec_error.h"
#include "codecs/lzh_bit_writer.h"
#include "codecs/lzh_test_streams.h"
#include "decompress_payload.h"
#include "support/byte_stream.h"
#include "support/little_endian.h"
#include "testlib/test_helpers.h"

namespace linkdb2txt {
namespace {

using namespace testlib;  // the -lh5- writer and the stream helpers
using Bytes = LzhBytes;

// ---------------------------------------------------------------------------
// Streams from an independent encoder (tests/fixtures/make_lzh_fixtures.py).

class LzhBlockDecoderJlhaStreams : public ::testing::TestWithParam<const char*> {};

TEST_P(LzhBlockDecoderJlhaStreams, DecodeToTheOriginal) {
    const Bytes payload = ReadLzhFixture(std::string(GetParam()) + ".lh5");
    const Bytes original = ReadLzhFixture(std::string(GetParam()) + ".bin");
    ASSERT_EQ(ReadLE32(payload.data()), original.size());
    ExpectDecodesEveryWay(payload, original);
}

std::string FixtureName(const ::testing::TestParamInfo<const char*>& param_info) {
    return param_info.param;
}

INSTANTIATE_TEST_SUITE_P(Lzh, LzhBlockDecoderJlhaStreams, ::testing::ValuesIn(kJlhaFixtures),
                         FixtureName);

// ---------------------------------------------------------------------------
// Hand-made streams for what the format allows but encoders rarely emit.

// A stream and the bytes it must decode to.
struct Made {
    Bytes payload;   // declared size and bit stream
    Bytes expected;  // the decoded bytes
};

struct MadeCase {
    const char* name;            // the test's name
    std::function<Made()> make;  // builds the stream and its expected bytes
};

// Shown as its name, so that the test names ctest lists stay the same from
// run to run (the default prints the object's bytes, pointers included).
void PrintTo(const MadeCase& c, std::ostream* os) { *os << c.name; }

class LzhBlockDecoderMadeStreams : public ::testing::TestWithParam<MadeCase> {};

TEST_P(LzhBlockDecoderMadeStreams, Decode) {
    const Made made = GetParam().make();
    ExpectDecodesEveryWay(made.payload, made.expected);
}

const MadeCase kMadeCases[] = {
    {"SingleSymbolBlocksReadNoBitsPerSymbol",
     [] {
         LzhBitWriter bits;
         LzhBlockWriter block(bits);
         SingleSymbolBlock(block, 5, 'a');
         SingleSymbolBlock(block, 3, 'b');
         return Made{bits.Payload(8), Text("aaaaabbb")};
     }},
    {"BlockSizeZeroMeans65536Symbols",
     [] {
         LzhBitWriter bits;
         LzhBlockWriter block(bits);
         SingleSymbolBlock(block, 0, 'a');
         SingleSymbolBlock(block, 2, 'b');
         Bytes expected(65536 + 2, 'a');
         expected[65536] = expected[65537] = 'b';
         return Made{bits.Payload(65536 + 2), expected};
     }},
    // 10 bytes before the end of the first 8 KiB chunk, a longest match
    // runs on into the next chunk.
    {"LongestMatchRunsAcrossTheChunkBoundary",
     [] {
         auto ops = LiteralRun(8182);
         ops.push_back(Copy(256, 99));
         return Made{FullBlockPayload(ops, 8182 + 256), Expand(ops)};
     }},
    {"MatchIsCutAtTheDeclaredSize",
     [] {
         auto ops = LiteralRun(8182);
         ops.push_back(Copy(256, 99));
         Bytes expected = Expand(ops);
         expected.resize(8182 + 100);
         return Made{FullBlockPayload(ops, 8182 + 100), expected};
     }},
    {"DistanceZeroRepeatsThePreviousByte",
     [] {
         return Made{FullBlockPayload({Lit('a'), Lit('b'), Copy(5, 0)}, 7), Text("abbbbbb")};
     }},
    // Before the first byte the window holds zeros; the copy then reads
    // on into what it has just written.
    {"MatchFromBeforeTheStartReadsZeros",
     [] {
         return Made{FullBlockPayload({Lit('a'), Copy(4, 2)}, 5), Bytes{'a', 0, 0, 'a', 0}};
     }},
    {"FarthestDistanceReachesAWholeWindowBack",
     [] {
         auto ops = LiteralRun(9000);
         ops.push_back(Copy(3, 8191));
         return Made{FullBlockPayload(ops, 9003), Expand(ops)};
     }},
    // Codes of up to 16 bits in the main and distance codes, so symbols
    // come through the trees below the lookup tables; the second block
    // changes the codes, so its trees must not keep the first block's.
    {"LongCodesAndCodesThatChangeBetweenBlocks",
     [] {
         const std::vector<unsigned> main1 = {'e', 't', 'a', 256, 'o', 'i', 'n', 's', 300,
                                              'h', 'r', 'd', 'l', 'u', 509, 'x', 'q'};
         const std::vector<unsigned> main2 = {'q', 509, 'x', 'u', 'l', 'd', 'r', 'h', 300,
                                              's', 'n', 'i', 'o', 256, 'a', 't', 'e'};
         const std::vector<unsigned> dist1 = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
         const std::vector<unsigned> dist2 = {13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0};
         LzhBitWriter bits;
         LzhBlockWriter block(bits);
         const std::vector<Op> ops1 = {Lit('q'),       Lit('x'),   Lit('u'),
                                       Lit('e'),       Copy(3, 1), Copy(256, 3),
                                       Copy(47, 8191), Lit('l'),   Copy(256, 4097)};
         block.Header(static_cast<std::uint16_t>(ops1.size()),
                      LzhHeaderCode::Lengths(FullLengthCodeLengths()),
                      LzhHeaderCode::Lengths(SkewedLengths(510, main1)),
                      LzhHeaderCode::Lengths(SkewedLengths(14, dist1)));
         Emit(block, ops1);
         const std::vector<Op> ops2 = {Lit('e'), Lit('q'), Copy(256, 5000), Lit('t'), Copy(47, 0)};
         block.Header(static_cast<std::uint16_t>(ops2.size()),
                      LzhHeaderCode::Lengths(FullLengthCodeLengths()),
                      LzhHeaderCode::Lengths(SkewedLengths(510, main2)),
                      LzhHeaderCode::Lengths(SkewedLengths(14, dist2)));
         Emit(block, ops2);
         auto all = ops1;
         all.insert(all.end(), ops2.begin(), ops2.end());
         const Bytes expected = Expand(all);
         return Made{bits.Payload(static_cast<std::int32_t>(expected.size())), expected};
     }},
    // The code-length code as the only code: a single code-length symbol
    // makes every main length 8, a complete code over 256 literals.
    {"SingleLengthCodeSymbolGivesEveryMainLength",
     [] {
         LzhBitWriter bits;
         LzhBlockWriter block(bits);
         block.Header(3, LzhHeaderCode::Single(10), LzhHeaderCode::Lengths(Bytes(256, 8)),
                      LzhHeaderCode::Single(0));
         for (const char c : std::string("Hi!")) block.Literal(static_cast<std::uint8_t>(c));
         return Made{bits.Payload(3), Text("Hi!")};
     }},
    // 256 literals of 8 bits, then one run of 254 zero lengths that ends
    // exactly at the end of the main table.
    {"ZeroRunMayEndExactlyAtTheTableEnd",
     [] {
         Bytes lengths(510, 0);
         std::fill_n(lengths.begin(), 256, std::uint8_t{8});
         LzhBitWriter bits;
         LzhBlockWriter block(bits);
         block.Header(2, LzhHeaderCode::Lengths(FullLengthCodeLengths()),
                      LzhHeaderCode::Lengths(lengths), LzhHeaderCode::Single(0));
         block.Literal('o');
         block.Literal('k');
         return Made{bits.Payload(2), Text("ok")};
     }},
    // Codes with only zero lengths keep the table as it was; in the first
    // block that is the zeroed table, symbol 0 at no bits.  The count 3 of
    // the code-length code is followed by a zero run of 3, past the count,
    // as encoders write it.  The next block starts right after the header.
    {"ZeroLengthCodesInTheFirstBlockGiveSymbolZero",
     [] {
         LzhBitWriter bits;
         LzhBlockWriter block(bits);
         // The kept (zeroed) code-length table reads each main length as
         // run symbol 0, one zero, at no bits.
         block.Header(3, LzhHeaderCode::Lengths({0, 0, 0}), LzhHeaderCode::Lengths(Bytes(2, 0)),
                      LzhHeaderCode::Lengths({0}));
         SingleSymbolBlock(block, 2, 'x');
         return Made{bits.Payload(5), Bytes{0, 0, 0, 'x', 'x'}};
     }},
    {"CodeLengthCodeOfThreeSymbolsWithZeroRunPastItsCount",
     [] {
         LzhBitWriter bits;
         LzhBlockWriter block(bits);
         // Lengths 1, 2, 2 for the run symbols only; the main lengths are
         // all zero runs (a 0, a 1 with 4 bits, a 2 with 9 bits).
         block.Header(1, LzhHeaderCode::Lengths({1, 2, 2}), LzhHeaderCode::Lengths(Bytes(40, 0)),
                      LzhHeaderCode::Single(0));
         SingleSymbolBlock(block, 1, 'y');
         return Made{bits.Payload(2), Bytes{0, 'y'}};
     }},
    // A main code of zero lengths (count not 0) keeps the first block's
    // table: three 0 bits are three times its 1-bit code 0, 'Z'.
    {"ZeroLengthMainCodeKeepsThePreviousTable",
     [] {
         LzhBitWriter bits;
         LzhBlockWriter block(bits);
         StartZhiBlock(block, 2);
         block.Header(3, LzhHeaderCode::Lengths(FullLengthCodeLengths()),
                      LzhHeaderCode::Lengths(Bytes(5, 0)), LzhHeaderCode::Single(0));
         bits.Put(3, 0);
         return Made{bits.Payload(5), Text("hiZZZ")};
     }},
    // The code-length and distance codes share one table.  A distance
    // code of zero lengths leaves the code-length code's table in place,
    // so distances are looked up there: code 0 is code-length symbol 16,
    // which for distances is a tree node never built (all zero): class 0.
    {"ZeroLengthDistanceCodeUsesTheCodeLengthTable",
     [] {
         LzhBitWriter bits;
         LzhBlockWriter block(bits);
         block.Header(2, LzhHeaderCode::Lengths(FullLengthCodeLengths()),
                      LzhHeaderCode::Lengths(FullMainLengths()),
                      LzhHeaderCode::Lengths(FullDistanceLengths()));
         block.Literal('a');
         block.Literal('b');
         const std::vector<unsigned> lengths = {16, 3, 4, 5};
         block.Header(1, LzhHeaderCode::Lengths(SkewedLengths(19, lengths)),
                      LzhHeaderCode::Single(258), LzhHeaderCode::Lengths({0, 0}));
         return Made{bits.Payload(7), Text("abbbbbb")};
     }},
    // A distance count of 15, the largest its 4 bits hold: the fifteenth
    // length is read and ignored, the code is built from the first 14.  Its
    // length 9 would overfill the code if it took part, and its escape bits
    // would be misread as the lengths of the block if it were not read.
    {"FifteenthDistanceLengthIsReadAndIgnored",
     [] {
         Bytes distance = FullDistanceLengths();
         distance.push_back(9);
         const std::vector<Op> ops = {Lit('a'),    Lit('b'), Lit('c'),  Copy(5, 2),
                                      Copy(20, 0), Lit('d'), Copy(9, 7)};
         LzhBitWriter bits;
         LzhBlockWriter block(bits);
         block.Header(static_cast<std::uint16_t>(ops.size()),
                      LzhHeaderCode::Lengths(FullLengthCodeLengths()),
                      LzhHeaderCode::Lengths(FullMainLengths()), LzhHeaderCode::Lengths(distance));
         Emit(block, ops);
         const Bytes expected = Expand(ops);
         return Made{bits.Payload(static_cast<std::int32_t>(expected.size())), expected};
     }},
    // The last code ends on the last bit of the input: the whole input is
    // used, and nothing past it.
    {"LastCodeEndsOnTheLastBitOfTheInput",
     [] {
         return Made{EndingOnAByteBoundary(0), EndingOnAByteBoundaryDecoded()};
     }},
};

INSTANTIATE_TEST_SUITE_P(Lzh, LzhBlockDecoderMadeStreams, ::testing::ValuesIn(kMadeCases),
                         CaseName<MadeCase>);

// Size of TinyQStream's output: one 'q' and 65536 matches of 256 bytes.
constexpr std::int32_t kTinyQSize = (16 << 20) + 1;

// A stream of a few bytes that decodes to kTinyQSize bytes of 'q'.
Bytes TinyQStream() {
    LzhBitWriter bits;
    LzhBlockWriter block(bits);
    SingleSymbolBlock(block, 1, 'q');
    SingleSymbolBlock(block, 0, 256 + 253);  // 65536 matches of 256 bytes at distance 0
    return bits.Payload(kTinyQSize);
}

// A tiny stream may still stand for a lot of output: 16 MiB from a few
// bytes, the whole of it decoded.
TEST(LzhBlockDecoder, TinyStreamExpandsToItsDeclaredSize) {
    const Bytes payload = TinyQStream();
    ASSERT_LT(payload.size(), 32u);
    const Bytes decoded = Decode(payload);
    ASSERT_EQ(decoded.size(), static_cast<std::size_t>(kTinyQSize));
    EXPECT_EQ(std::count(decoded.begin(), decoded.end(), 'q'), kTinyQSize);
}

}  // namespace
}  // namespace linkdb2txt
