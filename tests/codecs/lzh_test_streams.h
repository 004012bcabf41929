// Helpers shared by the -lh5- decoder tests: the committed fixtures, the
// ways of reading a payload through the decompression stage, and hand-made
// streams described as lists of literals and matches.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "codecs/codec_error.h"
#include "codecs/lzh_bit_writer.h"
#include "support/byte_source.h"

namespace linkdb2txt::testlib {

using LzhBytes = std::vector<std::uint8_t>;

// A file of tests/fixtures/lzh.
LzhBytes ReadLzhFixture(const std::string& name);
// Payloads from an independent encoder (tests/fixtures/make_lzh_fixtures.py), each
// NAME.lh5 beside the NAME.bin it decodes to.
inline const char* const kJlhaFixtures[] = {"short", "text", "binary", "repeats", "multiblock"};

// The compressed bytes below the stage under test: a span that counts what
// it delivers and fails the test when it is read again after a short count
// (the stage must take that as the end).
class TrackedSource final : public ByteSource {
public:
    explicit TrackedSource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::size_t Read(std::uint8_t* destination, std::size_t n) override;
    // Bytes delivered so far.
    std::size_t Delivered() const { return offset_; }

private:
    std::span<const std::uint8_t> bytes_;  // everything the source holds
    std::size_t offset_ = 0;               // next byte to deliver
    bool ended_ = false;                   // a read came back short
};

// One way of reading a payload through DecompressingSource: its two buffer
// sizes, and the sizes of the reads, taken in turn.
struct LzhWay {
    const char* name;                // shown when a way fails
    std::size_t input_buffer;        // the stage's input buffer
    std::size_t output_buffer;       // its output room after the window
    std::vector<std::size_t> reads;  // sizes of successive reads, repeated
};
// The default buffers in large reads, then buffers and reads whose edges
// fall everywhere: the bit reader's 8-byte word loads against input buffers
// of 1, 7, 8, 9 bytes, the 8 KiB window against 8191..8193 bytes of output,
// single bytes on both sides, and reads on both sides of the size that is
// decoded straight into the destination.
const std::vector<LzhWay>& LzhWays();

// The payload read through the stage in one way, to its end; the total is
// the declared size, and a read after the end delivers nothing.
LzhBytes Decode(std::span<const std::uint8_t> payload, const LzhWay& way = LzhWays().front());
// Equal bytes; else the sizes and the first offset that differs (instead
// of both dumps).
::testing::AssertionResult SameBytes(const LzhBytes& got, const LzhBytes& want);
// Expects the payload to decode to expected in every way, by
// DecompressPayload, and by Skip and DecodeToEnd.
void ExpectDecodesEveryWay(std::span<const std::uint8_t> payload, const LzhBytes& expected);
// Expects every way (and DecompressPayload, and DecodeToEnd) to refuse the
// payload as corrupt for breaking the rule fault, and a stage that refused
// it to refuse again after.
void ExpectRefusedEveryWay(std::span<const std::uint8_t> payload, LzhFault fault);
// The rule's name, as tests print it.
const char* FaultName(LzhFault fault);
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

// A block header no encoder writes: a code-length code of 20 symbols, one
// more than its alphabet holds (kCountPastAlphabet).
void BadHeader(LzhBlockWriter& block);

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
