#include "codecs/lzh_decoder.h"
#include "codecs/lzh_sink_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "codecs/codec_error.h"
#include "codecs/lzh_bit_writer.h"
#include "support/byte_stream.h"
#include "support/little_endian.h"

namespace linkdb2txt {
namespace {

using test::FullDistanceLengths;
using test::FullLengthCodeLengths;
using test::FullMainLengths;
using test::LzhBitWriter;
using test::LzhBlockWriter;
using test::LzhCode;
using test::LzhHeaderCode;
using test::SkewedLengths;
using Bytes = std::vector<std::uint8_t>;

Bytes ReadFixture(const std::string& name) {
    std::ifstream in(std::string(LINKDB2TXT_FIXTURE_DIR) + "/lzh/" + name, std::ios::binary);
    if (!in) throw std::runtime_error("missing fixture " + name);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

ByteStream StreamOf(const Bytes& bytes) {
    ByteStream s;
    s.Write(bytes.data(), bytes.size());
    s.SetPosition(0);
    return s;
}

Bytes Contents(const ByteStream& s) { return {s.Data(), s.Data() + s.Size()}; }

Bytes Decode(const Bytes& payload) {
    ByteStream source = StreamOf(payload);
    ByteStream dest;
    DecompressPayload(source, dest);
    return Contents(dest);
}

Bytes DecodeStreaming(const Bytes& payload) {
    Bytes out;
    DecompressPayloadTo(payload, [&](std::span<const std::uint8_t> piece) {
        out.insert(out.end(), piece.begin(), piece.end());
    });
    return out;
}

Bytes Text(const std::string& text) { return {text.begin(), text.end()}; }

// Literals and matches of a hand-made stream and the bytes they stand for:
// the expected output is spelt out by the same list the writer codes, with
// a plain byte-by-byte copy and zeros before the start.
struct Op {
    bool literal;
    unsigned value;     // the byte, or the match length
    unsigned distance;  // coded distance (bytes back - 1)
};
Op Lit(std::uint8_t byte) { return {true, byte, 0}; }
Op Copy(unsigned length, unsigned distance) { return {false, length, distance}; }

void Emit(const LzhBlockWriter& block, const std::vector<Op>& ops) {
    for (const Op& op : ops) {
        if (op.literal) {
            block.Literal(static_cast<std::uint8_t>(op.value));
        } else {
            block.Match(op.value, op.distance);
        }
    }
}

Bytes Expand(const std::vector<Op>& ops) {
    Bytes out;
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

std::vector<Op> LiteralRun(std::size_t count) {
    std::vector<Op> ops;
    for (std::size_t i = 0; i < count; ++i) ops.push_back(Lit(static_cast<std::uint8_t>(i * 7 % 251)));
    return ops;
}

template <typename Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& param_info) {
    return param_info.param.name;
}

// One block with complete codes over every symbol, carrying ops.
Bytes FullBlockPayload(const std::vector<Op>& ops, std::int32_t declared) {
    LzhBitWriter bits;
    LzhBlockWriter block(bits);
    block.Header(static_cast<std::uint16_t>(ops.size()), LzhHeaderCode::Lengths(FullLengthCodeLengths()),
                 LzhHeaderCode::Lengths(FullMainLengths()),
                 LzhHeaderCode::Lengths(FullDistanceLengths()));
    Emit(block, ops);
    return bits.Payload(declared);
}

// A block whose one main symbol and one distance cost no bits at all.
void SingleSymbolBlock(LzhBlockWriter& block, std::uint16_t symbols, unsigned main_symbol,
                       unsigned distance_class = 0) {
    block.Header(symbols, LzhHeaderCode::Single(0), LzhHeaderCode::Single(main_symbol),
                 LzhHeaderCode::Single(distance_class));
}

// Starts a block of `symbols` symbols whose main code gives 'Z' the 1-bit
// code 0 (and 'h', 'i' the next ones), with 'h' and 'i' as its first two.
void StartZhiBlock(LzhBlockWriter& block, std::uint16_t symbols) {
    const std::vector<unsigned> main = {'Z', 'h', 'i'};
    block.Header(symbols, LzhHeaderCode::Lengths(FullLengthCodeLengths()),
                 LzhHeaderCode::Lengths(SkewedLengths(510, main)), LzhHeaderCode::Single(0));
    block.Literal('h');
    block.Literal('i');
}

// One block of 'h', 'i' and as many 1-bit 'Z' (code 0) as make the bits end
// on a byte boundary, declaring those symbols plus `beyond` more: each one
// more is a 'Z' that only the zero bits past the input could give.
Bytes EndingOnAByteBoundary(unsigned beyond) {
    LzhBitWriter probe;
    LzhBlockWriter probe_block(probe);
    StartZhiBlock(probe_block, 2);
    const auto zs = static_cast<unsigned>((8 - probe.BitCount() % 8) % 8 + 8);
    const unsigned symbols = 2 + zs + beyond;

    LzhBitWriter bits;
    LzhBlockWriter block(bits);
    StartZhiBlock(block, static_cast<std::uint16_t>(symbols));
    for (unsigned i = 0; i < zs; ++i) block.Literal('Z');
    if (bits.BitCount() % 8 != 0) throw std::logic_error("stream not byte-aligned");
    return bits.Payload(static_cast<std::int32_t>(symbols));
}
Bytes EndingOnAByteBoundaryDecoded() {
    const Bytes payload = EndingOnAByteBoundary(0);
    Bytes out = Text("hi");
    out.resize(ReadLE32(payload.data()), 'Z');
    return out;
}

// ---------------------------------------------------------------------------
// Streams from an independent encoder (tools/make-lzh-fixtures.py).

const char* const kJlhaFixtures[] = {"short", "text", "binary", "repeats", "multiblock"};

class JlhaStreams : public ::testing::TestWithParam<const char*> {};

TEST_P(JlhaStreams, DecodeToTheOriginal) {
    const Bytes payload = ReadFixture(std::string(GetParam()) + ".lh5");
    const Bytes original = ReadFixture(std::string(GetParam()) + ".bin");
    ASSERT_EQ(ReadLE32(payload.data()), original.size());
    EXPECT_EQ(Decode(payload), original);
    EXPECT_EQ(DecodeStreaming(payload), original);
}

std::string FixtureName(const ::testing::TestParamInfo<const char*>& param_info) {
    return param_info.param;
}

INSTANTIATE_TEST_SUITE_P(Lzh, JlhaStreams, ::testing::ValuesIn(kJlhaFixtures), FixtureName);

// ---------------------------------------------------------------------------
// Hand-made streams for what the format allows but encoders rarely emit.

struct MadeCase {
    const char* name;
    std::function<Bytes()> payload;
    std::function<Bytes()> expected;
};

class MadeStreams : public ::testing::TestWithParam<MadeCase> {};

TEST_P(MadeStreams, Decode) {
    const Bytes payload = GetParam().payload();
    const Bytes expected = GetParam().expected();
    EXPECT_EQ(Decode(payload), expected);
    EXPECT_EQ(DecodeStreaming(payload), expected);
}

const MadeCase kMadeCases[] = {
    {"SingleSymbolBlocksReadNoBitsPerSymbol",
     [] {
         LzhBitWriter bits;
         LzhBlockWriter block(bits);
         SingleSymbolBlock(block, 5, 'a');
         SingleSymbolBlock(block, 3, 'b');
         return bits.Payload(8);
     },
     [] { return Text("aaaaabbb"); }},
    {"BlockSizeZeroMeans65536Symbols",
     [] {
         LzhBitWriter bits;
         LzhBlockWriter block(bits);
         SingleSymbolBlock(block, 0, 'a');
         SingleSymbolBlock(block, 2, 'b');
         return bits.Payload(65536 + 2);
     },
     [] {
         Bytes out(65536, 'a');
         out.push_back('b');
         out.push_back('b');
         return out;
     }},
    // 10 bytes before the end of the first 8 KiB chunk, a longest match
    // runs on into the next chunk.
    {"LongestMatchRunsAcrossTheChunkBoundary",
     [] {
         auto ops = LiteralRun(8182);
         ops.push_back(Copy(256, 99));
         return FullBlockPayload(ops, 8182 + 256);
     },
     [] {
         auto ops = LiteralRun(8182);
         ops.push_back(Copy(256, 99));
         return Expand(ops);
     }},
    {"MatchIsCutAtTheDeclaredSize",
     [] {
         auto ops = LiteralRun(8182);
         ops.push_back(Copy(256, 99));
         return FullBlockPayload(ops, 8182 + 100);
     },
     [] {
         auto ops = LiteralRun(8182);
         ops.push_back(Copy(100, 99));
         return Expand(ops);
     }},
    {"DistanceZeroRepeatsThePreviousByte",
     [] { return FullBlockPayload({Lit('a'), Lit('b'), Copy(5, 0)}, 7); },
     [] { return Text("abbbbbb"); }},
    // Before the first byte the window holds zeros; the copy then reads
    // on into what it has just written.
    {"MatchFromBeforeTheStartReadsZeros",
     [] { return FullBlockPayload({Lit('a'), Copy(4, 2)}, 5); },
     [] { return Bytes{'a', 0, 0, 'a', 0}; }},
    {"FarthestDistanceReachesAWholeWindowBack",
     [] {
         auto ops = LiteralRun(9000);
         ops.push_back(Copy(3, 8191));
         return FullBlockPayload(ops, 9003);
     },
     [] {
         auto ops = LiteralRun(9000);
         ops.push_back(Copy(3, 8191));
         return Expand(ops);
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
         const std::vector<Op> ops1 = {Lit('q'), Lit('x'), Lit('u'), Lit('e'), Copy(3, 1),
                                       Copy(256, 3), Copy(47, 8191), Lit('l'), Copy(256, 4097)};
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
         return bits.Payload(static_cast<std::int32_t>(Expand(all).size()));
     },
     [] {
         std::vector<Op> all = {Lit('q'), Lit('x'), Lit('u'), Lit('e'), Copy(3, 1),
                                Copy(256, 3), Copy(47, 8191), Lit('l'), Copy(256, 4097),
                                Lit('e'), Lit('q'), Copy(256, 5000), Lit('t'), Copy(47, 0)};
         return Expand(all);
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
         return bits.Payload(3);
     },
     [] { return Text("Hi!"); }},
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
         return bits.Payload(2);
     },
     [] { return Text("ok"); }},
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
         return bits.Payload(5);
     },
     [] { return Bytes{0, 0, 0, 'x', 'x'}; }},
    {"CodeLengthCodeOfThreeSymbolsWithZeroRunPastItsCount",
     [] {
         LzhBitWriter bits;
         LzhBlockWriter block(bits);
         // Lengths 1, 2, 2 for the run symbols only; the main lengths are
         // all zero runs (a 0, a 1 with 4 bits, a 2 with 9 bits).
         block.Header(1, LzhHeaderCode::Lengths({1, 2, 2}), LzhHeaderCode::Lengths(Bytes(40, 0)),
                      LzhHeaderCode::Single(0));
         SingleSymbolBlock(block, 1, 'y');
         return bits.Payload(2);
     },
     [] { return Bytes{0, 'y'}; }},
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
         return bits.Payload(5);
     },
     [] { return Text("hiZZZ"); }},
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
         return bits.Payload(7);
     },
     [] { return Text("abbbbbb"); }},
    // The last code ends on the last bit of the input: the whole input is
    // used, and nothing past it.
    {"LastCodeEndsOnTheLastBitOfTheInput",
     [] { return EndingOnAByteBoundary(0); },
     [] { return EndingOnAByteBoundaryDecoded(); }},
};

INSTANTIATE_TEST_SUITE_P(Lzh, MadeStreams, ::testing::ValuesIn(kMadeCases),
                         CaseName<MadeCase>);

// ---------------------------------------------------------------------------
// Streams no encoder makes: each is refused as corrupt.

struct BadCase {
    std::string name;
    std::function<Bytes()> payload;
};

class CorruptStreams : public ::testing::TestWithParam<BadCase> {};

TEST_P(CorruptStreams, AreRefused) {
    const Bytes payload = GetParam().payload();
    try {
        Decode(payload);
        FAIL() << "decoded without complaint";
    } catch (const ECodecError& e) {
        EXPECT_EQ(e.Message(), kCompressedFileCorrupt);
    }
    EXPECT_THROW(DecodeStreaming(payload), ECodecError);
}

// A header with the given codes and one literal after it.
Bytes HeaderPayload(const LzhHeaderCode& length_code, const LzhHeaderCode& main,
                    const LzhHeaderCode& distance) {
    LzhBitWriter bits;
    LzhBlockWriter block(bits);
    block.Header(1, length_code, main, distance);
    return bits.Payload(1);
}

Bytes WithMainLengths(Bytes lengths) {
    return HeaderPayload(LzhHeaderCode::Lengths(FullLengthCodeLengths()),
                         LzhHeaderCode::Lengths(std::move(lengths)), LzhHeaderCode::Single(0));
}
Bytes WithDistanceLengths(Bytes lengths) {
    return HeaderPayload(LzhHeaderCode::Lengths(FullLengthCodeLengths()),
                         LzhHeaderCode::Lengths(FullMainLengths()),
                         LzhHeaderCode::Lengths(std::move(lengths)));
}
Bytes WithLengthCodeLengths(Bytes lengths) {
    return HeaderPayload(LzhHeaderCode::Lengths(std::move(lengths)), LzhHeaderCode::Single(0),
                         LzhHeaderCode::Single(0));
}

// A main code of count 510 whose lengths are 8 bits for `lengths` literals,
// then a zero run coded with run symbol `run_symbol` and its count field.
Bytes MainZeroRun(unsigned lengths, unsigned run_symbol, unsigned run_field) {
    LzhBitWriter bits;
    LzhBlockWriter block(bits);
    bits.Put(16, 1);
    block.SmallLengths(LzhHeaderCode::Lengths(FullLengthCodeLengths()), 5, true);
    const LzhCode length_code(FullLengthCodeLengths());
    bits.Put(9, 510);
    for (unsigned i = 0; i < lengths; ++i) length_code.Put(bits, 8 + 2);
    length_code.Put(bits, run_symbol);
    bits.Put(run_symbol == 1 ? 4 : 9, run_field);
    return bits.Payload(1);
}

const BadCase kBadCases[] = {
    {"PayloadOfNoBytes", [] { return Bytes{}; }},
    {"PayloadShorterThanTheSizeField", [] { return Bytes{5, 0, 0}; }},
    {"LengthCodeCountOver19", [] { return WithLengthCodeLengths(Bytes(20, 5)); }},
    {"DistanceCodeCountOver14", [] { return WithDistanceLengths(Bytes(15, 4)); }},
    {"MainCodeCountOver510", [] { return WithMainLengths(Bytes(511, 9)); }},
    // 7 and up: a 3-bit 7 and one more per following 1 bit.
    {"LengthCodeLengthOf17", [] { return WithLengthCodeLengths({17, 1, 2, 3, 4, 5, 6}); }},
    {"LengthCodeLengthOf20", [] { return WithLengthCodeLengths({20, 1, 2, 3}); }},
    {"DistanceLengthOf17", [] { return WithDistanceLengths({1, 2, 3, 17}); }},
    {"MainZeroRunOf531AtTheStart", [] { return MainZeroRun(0, 2, 511); }},
    {"MainZeroRunOf18PastTheEnd", [] { return MainZeroRun(500, 1, 15); }},
    {"MainZeroRunOf20PastTheEnd", [] { return MainZeroRun(491, 2, 0); }},
    // Four 1-bit codes fill the code space exactly twice: the 16-bit sum
    // of old wraps to a pass, and the table writes run past its end.
    {"LengthCodeFillingTheSpaceTwice", [] { return WithLengthCodeLengths({1, 1, 1, 1}); }},
    {"MainCodeFillingTheSpaceTwice", [] { return WithMainLengths({1, 1, 1, 1}); }},
    {"DistanceCodeFillingTheSpaceTwice", [] { return WithDistanceLengths({1, 1, 1, 1}); }},
    {"LengthCodeOversubscribed", [] { return WithLengthCodeLengths({1, 1, 2}); }},
    {"MainCodeOversubscribed", [] { return WithMainLengths({1, 2, 2, 2}); }},
    {"DistanceCodeOversubscribed", [] { return WithDistanceLengths({2, 2, 2, 2, 3}); }},
    // One 16-bit code too many: the smallest overfill there is.
    {"LengthCodeOverfilledByOne16BitCode", [] { return WithLengthCodeLengths({1, 1, 16}); }},
    {"MainCodeOverfilledByOne16BitCode", [] { return WithMainLengths({1, 1, 16}); }},
    {"DistanceCodeOverfilledByOne16BitCode", [] { return WithDistanceLengths({1, 1, 16}); }},
    {"LengthCodeIncomplete", [] { return WithLengthCodeLengths({2, 2, 2}); }},
    {"MainCodeIncomplete", [] { return WithMainLengths({1}); }},
    {"DistanceCodeIncomplete", [] { return WithDistanceLengths({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 16}); }},
    // Streams that end before the declared size is decoded.  The zero bits
    // a reader sees past the end would decode to something (code 0, or
    // blocks of 65536 zero bytes at no bits each), so a stream that needs
    // even one of them is cut, and decoding stops there.
    {"LastCodeNeedsOneBitPastTheInput", [] { return EndingOnAByteBoundary(1); }},
    {"StreamEndsBeforeItsBlockDoes",
     [] {
         LzhBitWriter bits;
         LzhBlockWriter block(bits);
         StartZhiBlock(block, 10);
         return bits.Payload(10);
     }},
    {"DeclaredSizeBeyondTheLastBlock",
     [] {
         LzhBitWriter bits;
         LzhBlockWriter block(bits);
         SingleSymbolBlock(block, 5, 'a');
         return bits.Payload(6);
     }},
    {"StreamCutInsideTheHeader",
     [] {
         Bytes payload = FullBlockPayload({Lit('a'), Lit('b')}, 2);
         payload.resize(4 + 10);
         return payload;
     }},
    // A size of 2 GiB - 1 and no stream, or one byte of it: refused at the
    // first header instead of decoding 2 GiB of zeros.
    {"NoStreamAfterASizeOf2GiB", [] { return Bytes{0xFF, 0xFF, 0xFF, 0x7F}; }},
    {"OneZeroByteAfterASizeOf2GiB", [] { return Bytes{0xFF, 0xFF, 0xFF, 0x7F, 0x00}; }},
    {"OneByteOfOnesAfterASizeOf2GiB", [] { return Bytes{0xFF, 0xFF, 0xFF, 0x7F, 0xFF}; }},
    // Fine blocks first, then a bad header: earlier output does not help.
    {"BadHeaderAfterGoodBlocks",
     [] {
         LzhBitWriter bits;
         LzhBlockWriter block(bits);
         SingleSymbolBlock(block, 100, 'a');
         block.Header(1, LzhHeaderCode::Lengths(Bytes(20, 5)), LzhHeaderCode::Single(0),
                      LzhHeaderCode::Single(0));
         return bits.Payload(200);
     }},
};

INSTANTIATE_TEST_SUITE_P(Lzh, CorruptStreams, ::testing::ValuesIn(kBadCases),
                         CaseName<BadCase>);

// Every stream of the independent encoder with its last 1, 2, 3 or 8 bytes
// cut off, or only its first half left, or declaring more bytes than it
// holds.  The encoder flushes its last partial byte, so each cut removes
// bits the decoder needs; and after the last block a further block header
// would have to come from beyond the end.
std::vector<BadCase> CutJlhaCases() {
    std::vector<BadCase> cases;
    for (const char* fixture : kJlhaFixtures) {
        const std::string file = std::string(fixture) + ".lh5";
        for (const std::size_t cut : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{8}}) {
            cases.push_back({std::string(fixture) + "Cut" + std::to_string(cut), [file, cut] {
                                 Bytes payload = ReadFixture(file);
                                 payload.resize(payload.size() - cut);
                                 return payload;
                             }});
        }
        cases.push_back({std::string(fixture) + "Halved", [file] {
                             Bytes payload = ReadFixture(file);
                             payload.resize(4 + (payload.size() - 4) / 2);
                             return payload;
                         }});
        for (const std::uint32_t more : {1u, 100000u}) {
            cases.push_back({std::string(fixture) + "Declaring" + std::to_string(more) + "More",
                             [file, more] {
                                 Bytes payload = ReadFixture(file);
                                 WriteLE32(payload.data(), ReadLE32(payload.data()) + more);
                                 return payload;
                             }});
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Jlha, CorruptStreams, ::testing::ValuesIn(CutJlhaCases()),
                         CaseName<BadCase>);

// ---------------------------------------------------------------------------
// The payload around the bit stream, and the streams it goes between.

TEST(LzhPayload, SizeOfZeroOrLessWritesNothing) {
    for (const std::int32_t declared : {0, -1, INT32_MIN}) {
        LzhBitWriter bits;
        LzhBlockWriter block(bits);
        SingleSymbolBlock(block, 10, 'a');
        ByteStream source = StreamOf(bits.Payload(declared));
        ByteStream dest;
        DecompressPayload(source, dest);
        EXPECT_EQ(dest.Size(), 0u) << declared;
        EXPECT_EQ(source.Position(), source.Size()) << declared;
        EXPECT_TRUE(DecodeStreaming(bits.Payload(declared)).empty()) << declared;
    }
}

TEST(LzhPayload, ReadsFromTheSourcePosition) {
    const Bytes payload = ReadFixture("text.lh5");
    Bytes framed = Text("junk");
    framed.insert(framed.end(), payload.begin(), payload.end());
    ByteStream source = StreamOf(framed);
    source.SetPosition(4);
    ByteStream dest;
    DecompressPayload(source, dest);
    EXPECT_EQ(Contents(dest), ReadFixture("text.bin"));
    EXPECT_EQ(source.Position(), source.Size());
}

// Output goes after what dest holds, and those bytes are not the window: a
// match from before the start still reads zeros.
TEST(LzhPayload, AppendsWithoutTakingEarlierBytesAsTheWindow) {
    ByteStream source = StreamOf(FullBlockPayload({Lit('a'), Copy(4, 2)}, 5));
    ByteStream dest = StreamOf(Text("PREFIX"));
    dest.SetPosition(dest.Size());
    DecompressPayload(source, dest);
    Bytes expected = Text("PREFIX");
    expected.insert(expected.end(), {'a', 0, 0, 'a', 0});
    EXPECT_EQ(Contents(dest), expected);
    EXPECT_EQ(dest.Position(), dest.Size());
}

TEST(LzhPayload, WritesAtAPositionInsideDest) {
    ByteStream source = StreamOf(FullBlockPayload({Lit('a'), Lit('b'), Copy(3, 1)}, 5));
    ByteStream dest = StreamOf(Text("0123456789"));
    dest.SetPosition(2);
    DecompressPayload(source, dest);
    EXPECT_EQ(Contents(dest), Text("01ababa789"));
    EXPECT_EQ(dest.Position(), 7u);
}

// The declared size is not allocated up front: a 2 GiB claim in a short
// stream that turns out corrupt after 100 bytes fails without having
// taken more than a small reserve.
TEST(LzhPayload, HugeDeclaredSizeIsNotAllocatedUpFront) {
    LzhBitWriter bits;
    LzhBlockWriter block(bits);
    SingleSymbolBlock(block, 100, 'a');
    block.Header(1, LzhHeaderCode::Lengths(Bytes(20, 5)), LzhHeaderCode::Single(0),
                 LzhHeaderCode::Single(0));
    ByteStream source = StreamOf(bits.Payload(INT32_MAX));
    ByteStream dest;
    EXPECT_THROW(DecompressPayload(source, dest), ECodecError);
    EXPECT_LT(dest.Capacity(), std::size_t{4} << 20);
}

// A fault found after megabytes of output leaves dest as it was.
TEST(LzhPayload, CorruptStreamLeavesDestAsItWas) {
    LzhBitWriter bits;
    LzhBlockWriter block(bits);
    SingleSymbolBlock(block, 1, 'q');
    SingleSymbolBlock(block, 0, 256 + 253);  // 65536 matches of 256 bytes at distance 0
    block.Header(1, LzhHeaderCode::Lengths(Bytes(20, 5)), LzhHeaderCode::Single(0),
                 LzhHeaderCode::Single(0));
    ByteStream source = StreamOf(bits.Payload(INT32_MAX));
    ByteStream dest = StreamOf(Text("PREFIX"));
    dest.SetPosition(dest.Size());
    EXPECT_THROW(DecompressPayload(source, dest), ECodecError);
    EXPECT_EQ(Contents(dest), Text("PREFIX"));
    EXPECT_EQ(dest.Position(), dest.Size());
}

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
TEST(LzhPayload, TinyStreamExpandsToItsDeclaredSize) {
    const Bytes payload = TinyQStream();
    ASSERT_LT(payload.size(), 32u);
    const Bytes decoded = Decode(payload);
    ASSERT_EQ(decoded.size(), static_cast<std::size_t>(kTinyQSize));
    EXPECT_EQ(std::count(decoded.begin(), decoded.end(), 'q'), kTinyQSize);
}

// ---------------------------------------------------------------------------
// A start the caller expects: the first decoded bytes are compared as soon
// as they exist, before the rest of the declared size is decoded.

Bytes FirstBytes(const Bytes& bytes, std::size_t n) {
    return {bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n)};
}

// Decodes after "PREFIX" in dest, positioned at dest's end or (inside) at
// its start, which goes by a copy.
Bytes DecodeExpecting(const Bytes& payload, const Bytes& start, bool inside = false) {
    ByteStream source = StreamOf(payload);
    ByteStream dest = StreamOf(Text("PREFIX"));
    dest.SetPosition(inside ? 0 : dest.Size());
    DecompressPayload(source, dest, start);
    EXPECT_EQ(source.Position(), source.Size());
    return Contents(dest);
}

Bytes Prefixed(const Bytes& decoded) {
    Bytes out = Text("PREFIX");
    out.insert(out.end(), decoded.begin(), decoded.end());
    return out;
}

TEST(LzhExpectedStart, AMatchingStartDecodesEverything) {
    for (const char* fixture : kJlhaFixtures) {
        SCOPED_TRACE(fixture);
        const Bytes payload = ReadFixture(std::string(fixture) + ".lh5");
        const Bytes original = ReadFixture(std::string(fixture) + ".bin");
        EXPECT_EQ(DecodeExpecting(payload, FirstBytes(original, 8)), Prefixed(original));
        const Bytes whole = DecodeExpecting(payload, FirstBytes(original, 8), true);
        EXPECT_EQ(Bytes(whole.begin(), whole.end()), original);
    }
    // The first step ends inside a match that runs well past the start
    // compared; decoding goes on from where that match ended.
    const std::vector<Op> ops = {Lit('a'), Copy(256, 0), Lit('b'), Copy(9, 1)};
    const Bytes payload = FullBlockPayload(ops, static_cast<std::int32_t>(Expand(ops).size()));
    EXPECT_EQ(DecodeExpecting(payload, Bytes(8, 'a')), Prefixed(Expand(ops)));
    // A start as long as the whole output.
    EXPECT_EQ(DecodeExpecting(payload, Expand(ops)), Prefixed(Expand(ops)));
}

TEST(LzhExpectedStart, AnyOtherStartIsRefusedAndDestKept) {
    const Bytes text = ReadFixture("text.lh5");
    Bytes wrong_last = FirstBytes(ReadFixture("text.bin"), 8);
    wrong_last.back() ^= 1;
    LzhBitWriter five;
    LzhBlockWriter block(five);
    SingleSymbolBlock(block, 5, 'a');
    struct Case {
        const char* what;
        Bytes payload;
        Bytes start;
    };
    const Case cases[] = {
        {"last byte of the start differs", text, wrong_last},
        {"output shorter than the start", five.Payload(5), Bytes(8, 'a')},
        {"declared size 0", five.Payload(0), Bytes(8, 'a')},
        {"declared size negative", five.Payload(-5), Bytes(8, 'a')},
    };
    for (const Case& c : cases) {
        for (const bool inside : {false, true}) {
            ByteStream source = StreamOf(c.payload);
            ByteStream dest = StreamOf(Text("PREFIX"));
            dest.SetPosition(inside ? 0 : dest.Size());
            try {
                DecompressPayload(source, dest, c.start);
                ADD_FAILURE() << c.what << ": decoded without complaint";
            } catch (const ECodecError& e) {
                EXPECT_EQ(e.Message(), kUnexpectedStart) << c.what;
            }
            EXPECT_EQ(Contents(dest), Text("PREFIX")) << c.what;
            EXPECT_EQ(dest.Position(), inside ? 0u : dest.Size()) << c.what;
        }
    }
}

// With a start that does not match, decoding stops after the first bytes,
// before the output is given room to grow: neither the declared size nor
// the usual reserve for the compressed size is allocated.  One stream is a
// few bytes that really decode to 16 MiB; the other the largest fixture.
TEST(LzhExpectedStart, AWrongStartStopsBeforeTheOutputGrows) {
    const Bytes payload = TinyQStream();

    const Bytes signature = {1, 2, 3, 4, 5, 6, 7, 8};
    for (const Bytes& stream : {payload, ReadFixture("multiblock.lh5")}) {
        ByteStream source = StreamOf(stream);
        ByteStream dest;
        try {
            DecompressPayload(source, dest, signature);
            ADD_FAILURE() << "decoded without complaint";
        } catch (const ECodecError& e) {
            EXPECT_EQ(e.Message(), kUnexpectedStart);
        }
        EXPECT_EQ(dest.Size(), 0u);
        EXPECT_LT(dest.Capacity(), std::size_t{4} << 10);
    }

    // The same stream with its own start decodes whole.
    ByteStream again = StreamOf(payload);
    ByteStream whole;
    DecompressPayload(again, whole, Bytes(8, 'q'));
    EXPECT_EQ(whole.Size(), static_cast<std::size_t>(kTinyQSize));
}

}  // namespace
}  // namespace linkdb2txt
