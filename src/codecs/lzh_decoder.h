// Decoder for compressed collection payloads: a 4-byte little-endian decoded
// size S, then an -lh5- bit stream (LZ77 over an 8 KiB window with static
// Huffman codes sent anew in every block).
#pragma once

#include "support/byte_stream.h"

namespace linkdb2txt {

// Decodes the payload from source's position to its end and appends the S
// decoded bytes to dest at its position.  Raises ECodecError
// "Compressed file is corrupt" on a stream that no encoder makes.
void DecompressPayload(ByteStream& source, ByteStream& dest);

}  // namespace linkdb2txt
