#include "codecs/lzh_test_streams.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "codecs/lzh_decoder.h"
#include "codecs/lzh_sink_decoder.h"
#include "support/byte_stream.h"
#include "support/little_endian.h"
#include "testlib/test_helpers.h"

namespace linkdb2txt::testlib {

LzhBytes ReadLzhFixture(const std::string& name) {
    std::ifstream in(std::string(LINKDB2TXT_FIXTURE_DIR) + "/lzh/" + name, std::ios::binary);
    if (!in) throw std::runtime_error("missing fixture " + name);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

LzhBytes Decode(std::span<const std::uint8_t> payload) {
    ByteStream source = StreamOf(payload);
    ByteStream dest;
    DecompressPayload(source, dest);
    return Contents<LzhBytes>(dest);
}

LzhBytes DecodeStreaming(std::span<const std::uint8_t> payload) {
    LzhBytes out;
    DecompressPayloadTo(payload, [&](std::span<const std::uint8_t> piece) {
        out.insert(out.end(), piece.begin(), piece.end());
    });
    return out;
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

std::vector<Op> LiteralRun(std::size_t count) {
    std::vector<Op> ops;
    for (std::size_t i = 0; i < count; ++i) ops.push_back(Lit(static_cast<std::uint8_t>(i * 7 % 251)));
    return ops;
}

LzhBytes FullBlockPayload(const std::vector<Op>& ops, std::int32_t declared) {
    LzhBitWriter bits;
    LzhBlockWriter block(bits);
    block.Header(static_cast<std::uint16_t>(ops.size()), LzhHeaderCode::Lengths(FullLengthCodeLengths()),
                 LzhHeaderCode::Lengths(FullMainLengths()),
                 LzhHeaderCode::Lengths(FullDistanceLengths()));
    Emit(block, ops);
    return bits.Payload(declared);
}

void SingleSymbolBlock(LzhBlockWriter& block, std::uint16_t symbols, unsigned main_symbol,
                       unsigned distance_class) {
    block.Header(symbols, LzhHeaderCode::Single(0), LzhHeaderCode::Single(main_symbol),
                 LzhHeaderCode::Single(distance_class));
}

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
    const auto zs = static_cast<unsigned>((8 - probe.BitCount() % 8) % 8 + 8);
    const unsigned symbols = 2 + zs + beyond;

    LzhBitWriter bits;
    LzhBlockWriter block(bits);
    StartZhiBlock(block, static_cast<std::uint16_t>(symbols));
    for (unsigned i = 0; i < zs; ++i) block.Literal('Z');
    if (bits.BitCount() % 8 != 0) throw std::logic_error("stream not byte-aligned");
    return bits.Payload(static_cast<std::int32_t>(symbols));
}
LzhBytes EndingOnAByteBoundaryDecoded() {
    const LzhBytes payload = EndingOnAByteBoundary(0);
    LzhBytes out = Text("hi");
    out.resize(ReadLE32(payload.data()), 'Z');
    return out;
}

}  // namespace linkdb2txt::testlib
