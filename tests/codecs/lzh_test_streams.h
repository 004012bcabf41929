// Helpers shared by the -lh5- decoder tests: the committed fixtures, the
// two ways of decoding, and hand-made streams described as lists of
// literals and matches.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "codecs/lzh_bit_writer.h"

namespace linkdb2txt::testlib {

using LzhBytes = std::vector<std::uint8_t>;

// A file of tests/fixtures/lzh.
LzhBytes ReadLzhFixture(const std::string& name);
// Payloads from an independent encoder (tools/make-lzh-fixtures.py), each
// NAME.lh5 beside the NAME.bin it decodes to.
inline const char* const kJlhaFixtures[] = {"short", "text", "binary", "repeats", "multiblock"};

// The payload decoded by DecompressPayload into a fresh stream.
LzhBytes Decode(std::span<const std::uint8_t> payload);
// The same by DecompressPayloadTo, its pieces joined.
LzhBytes DecodeStreaming(std::span<const std::uint8_t> payload);
// A text's bytes.
LzhBytes Text(const std::string& text);

// One literal or match of a hand-made stream.  A list of them gives both
// the stream (Emit) and, by a plain byte-by-byte copy with zeros before the
// start, the bytes it stands for (Expand): each case lists them once.
struct Op {
    bool literal;       // true: a literal byte; false: a match
    unsigned value;     // the byte, or the match length
    unsigned distance;  // coded distance (bytes back - 1)
};
inline Op Lit(std::uint8_t byte) { return {true, byte, 0}; }
inline Op Copy(unsigned length, unsigned distance) { return {false, length, distance}; }

void Emit(const LzhBlockWriter& block, const std::vector<Op>& ops);
LzhBytes Expand(const std::vector<Op>& ops);
// count literals of a fixed pattern.
std::vector<Op> LiteralRun(std::size_t count);

// One block with complete codes over every symbol, carrying ops.
LzhBytes FullBlockPayload(const std::vector<Op>& ops, std::int32_t declared);

// A block whose one main symbol and one distance cost no bits at all.
void SingleSymbolBlock(LzhBlockWriter& block, std::uint16_t symbols, unsigned main_symbol,
                       unsigned distance_class = 0);

// Starts a block of `symbols` symbols whose main code gives 'Z' the 1-bit
// code 0 (and 'h', 'i' the next ones), with 'h' and 'i' as its first two.
void StartZhiBlock(LzhBlockWriter& block, std::uint16_t symbols);

// One block of 'h', 'i' and as many 1-bit 'Z' (code 0) as make the bits end
// on a byte boundary, declaring those symbols plus `beyond` more: each one
// more is a 'Z' that only the zero bits past the input could give.
LzhBytes EndingOnAByteBoundary(unsigned beyond);
// What EndingOnAByteBoundary(0) decodes to.
LzhBytes EndingOnAByteBoundaryDecoded();

// Test names from a case's name field, for INSTANTIATE_TEST_SUITE_P.
template <typename Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& param_info) {
    return param_info.param.name;
}

}  // namespace linkdb2txt::testlib
