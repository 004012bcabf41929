// Decoder for compressed collection payloads: a 4-byte little-endian decoded
// size S, then an -lh5- bit stream (LZ77 over an 8 KiB window with static
// Huffman codes sent anew in every block).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "support/byte_stream.h"

namespace linkdb2txt {

// Decodes the payload from source's position to its end and appends the S
// decoded bytes to dest at its position; source's position ends at its end.
// Raises ECodecError "Compressed file is corrupt" on a stream that no
// encoder makes, including one that ends before S bytes are decoded, and
// then leaves dest as it was.  The output grows as it is decoded, so a huge
// S in a short payload costs nothing before the bytes really arrive.
//
// A caller that knows how the decoded bytes must begin passes them as
// expected_prefix: when S is shorter, or the first bytes decoded differ,
// decoding stops there with ECodecError kUnexpectedStart (dest again as it
// was), instead of producing all S bytes first.
void DecompressPayload(ByteStream& source, ByteStream& dest,
                       std::span<const std::uint8_t> expected_prefix = {});

// S as the payload declares it, 0 for a negative one.  Raises the
// corrupt-stream error for a payload shorter than its size field.
std::size_t DeclaredPayloadSize(std::span<const std::uint8_t> payload);

}  // namespace linkdb2txt
