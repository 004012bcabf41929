// -lh5- decoding that hands the output on piece by piece instead of keeping
// it.  The converter does not use it: it serves the decode benchmark, which
// compares whole-process speed with other extractors writing to a pipe, and
// the tests and fuzz targets that hold it to DecompressPayload's output.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

namespace linkdb2txt {

// Receives each piece of decoded output (at most a few hundred KiB).
using PayloadSink = std::function<void(std::span<const std::uint8_t>)>;

// Decodes a payload held in memory (4-byte size, then the bit stream) into
// sink.  Raises ECodecError as DecompressPayload does, possibly after some
// pieces have gone out.
void DecompressPayloadTo(std::span<const std::uint8_t> payload, const PayloadSink& sink);

}  // namespace linkdb2txt
