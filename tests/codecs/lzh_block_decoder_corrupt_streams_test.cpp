// -lh5- streams no encoder makes, hand-made or cut from real encoder
// output: each is refused as corrupt.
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
// Streams no encoder makes: each is refused as corrupt.

struct BadCase {
    std::string name;
    std::function<Bytes()> payload;
    LzhFault fault = LzhFault::kStreamCut;  // the rule it breaks
};

// Shown as its name, so that the test names ctest lists stay the same from
// run to run (the default prints the object's bytes, pointers included).
void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }

class LzhBlockDecoderCorruptStreams : public ::testing::TestWithParam<BadCase> {};

TEST_P(LzhBlockDecoderCorruptStreams, AreRefused) {
    ExpectRefusedEveryWay(GetParam().payload(), GetParam().fault);
}

// A header with the given codes and one literal after it (byte 0, which
// every main code here has), so that only the header can be at fault.
Bytes HeaderPayload(const LzhHeaderCode& length_code, const LzhHeaderCode& main,
                    const LzhHeaderCode& distance) {
    LzhBitWriter bits;
    LzhBlockWriter block(bits);
    block.Header(1, length_code, main, distance);
    block.Literal(0);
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
    {"PayloadOfNoBytes", [] { return Bytes{}; }, LzhFault::kSizeFieldCut},
    {"PayloadShorterThanTheSizeField",
     [] {
         return Bytes{5, 0, 0};
     },
     LzhFault::kSizeFieldCut},
    {"LengthCodeCountOver19", [] { return WithLengthCodeLengths(Bytes(20, 5)); },
     LzhFault::kCountPastAlphabet},
    // A distance count of 15 sends a fifteenth length, which takes no part
    // in the code: the first 14 here leave it incomplete, all 15 would not.
    {"FifteenthDistanceLengthDoesNotCompleteTheCode",
     [] {
         return WithDistanceLengths({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 14});
     },
     LzhFault::kNoPrefixCode},
    {"MainCodeCountOver510", [] { return WithMainLengths(Bytes(511, 9)); },
     LzhFault::kCountPastAlphabet},
    // 7 and up: a 3-bit 7 and one more per following 1 bit.
    {"LengthCodeLengthOf17",
     [] {
         return WithLengthCodeLengths({17, 1, 2, 3, 4, 5, 6});
     },
     LzhFault::kNoPrefixCode},
    {"LengthCodeLengthOf20",
     [] {
         return WithLengthCodeLengths({20, 1, 2, 3});
     },
     LzhFault::kNoPrefixCode},
    {"DistanceLengthOf17",
     [] {
         return WithDistanceLengths({1, 2, 3, 17});
     },
     LzhFault::kNoPrefixCode},
    {"MainZeroRunOf531AtTheStart", [] { return MainZeroRun(0, 2, 511); },
     LzhFault::kZeroRunPastAlphabet},
    {"MainZeroRunOf18PastTheEnd", [] { return MainZeroRun(500, 1, 15); },
     LzhFault::kZeroRunPastAlphabet},
    {"MainZeroRunOf20PastTheEnd", [] { return MainZeroRun(491, 2, 0); },
     LzhFault::kZeroRunPastAlphabet},
    // Four 1-bit codes fill the code space exactly twice: the 16-bit sum
    // of old wraps to a pass, and the table writes run past its end.
    {"LengthCodeFillingTheSpaceTwice",
     [] {
         return WithLengthCodeLengths({1, 1, 1, 1});
     },
     LzhFault::kNoPrefixCode},
    {"MainCodeFillingTheSpaceTwice",
     [] {
         return WithMainLengths({1, 1, 1, 1});
     },
     LzhFault::kNoPrefixCode},
    {"DistanceCodeFillingTheSpaceTwice",
     [] {
         return WithDistanceLengths({1, 1, 1, 1});
     },
     LzhFault::kNoPrefixCode},
    {"LengthCodeOversubscribed",
     [] {
         return WithLengthCodeLengths({1, 1, 2});
     },
     LzhFault::kNoPrefixCode},
    {"MainCodeOversubscribed",
     [] {
         return WithMainLengths({1, 2, 2, 2});
     },
     LzhFault::kNoPrefixCode},
    {"DistanceCodeOversubscribed",
     [] {
         return WithDistanceLengths({2, 2, 2, 2, 3});
     },
     LzhFault::kNoPrefixCode},
    // One 16-bit code too many: the smallest overfill there is.
    {"LengthCodeOverfilledByOne16BitCode",
     [] {
         return WithLengthCodeLengths({1, 1, 16});
     },
     LzhFault::kNoPrefixCode},
    {"MainCodeOverfilledByOne16BitCode",
     [] {
         return WithMainLengths({1, 1, 16});
     },
     LzhFault::kNoPrefixCode},
    {"DistanceCodeOverfilledByOne16BitCode",
     [] {
         return WithDistanceLengths({1, 1, 16});
     },
     LzhFault::kNoPrefixCode},
    {"LengthCodeIncomplete",
     [] {
         return WithLengthCodeLengths({2, 2, 2});
     },
     LzhFault::kNoPrefixCode},
    {"MainCodeIncomplete", [] { return WithMainLengths({1}); }, LzhFault::kNoPrefixCode},
    {"DistanceCodeIncomplete",
     [] {
         return WithDistanceLengths({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 16});
     },
     LzhFault::kNoPrefixCode},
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
    {"NoStreamAfterASizeOf2GiB",
     [] {
         return Bytes{0xFF, 0xFF, 0xFF, 0x7F};
     }},
    {"OneZeroByteAfterASizeOf2GiB",
     [] {
         return Bytes{0xFF, 0xFF, 0xFF, 0x7F, 0x00};
     }},
    {"OneByteOfOnesAfterASizeOf2GiB",
     [] {
         return Bytes{0xFF, 0xFF, 0xFF, 0x7F, 0xFF};
     }},
    // Fine blocks first, then a bad header: earlier output does not help.
    {"BadHeaderAfterGoodBlocks",
     [] {
         LzhBitWriter bits;
         LzhBlockWriter block(bits);
         SingleSymbolBlock(block, 100, 'a');
         BadHeader(block);
         return bits.Payload(200);
     },
     LzhFault::kCountPastAlphabet},
};

INSTANTIATE_TEST_SUITE_P(Lzh, LzhBlockDecoderCorruptStreams, ::testing::ValuesIn(kBadCases),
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
        for (const std::size_t cut :
             {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{8}}) {
            cases.push_back({std::string(fixture) + "Cut" + std::to_string(cut), [file, cut] {
                                 Bytes payload = ReadLzhFixture(file);
                                 payload.resize(payload.size() - cut);
                                 return payload;
                             }});
        }
        cases.push_back({std::string(fixture) + "Halved", [file] {
                             Bytes payload = ReadLzhFixture(file);
                             payload.resize(4 + (payload.size() - 4) / 2);
                             return payload;
                         }});
        for (const std::uint32_t more : {1u, 100000u}) {
            cases.push_back(
                {std::string(fixture) + "Declaring" + std::to_string(more) + "More", [file, more] {
                     Bytes payload = ReadLzhFixture(file);
                     WriteLE32(payload.data(), ReadLE32(payload.data()) + more);
                     return payload;
                 }});
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Jlha, LzhBlockDecoderCorruptStreams, ::testing::ValuesIn(CutJlhaCases()),
                         CaseName<BadCase>);

}  // namespace
}  // namespace linkdb2txt
