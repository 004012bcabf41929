// A whole compressed payload decoded into a ByteStream, through the
// streaming stage (decompressing_source.h).  The conversion reads through
// the stage itself; this serves the tests, the fuzz targets and the
// benchmarks that want the decoded bytes in one piece, and the collection
// until it reads through the stage.
#pragma once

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
void DecompressPayload(ByteStream& source, ByteStream& dest);

// The same for a caller that knows how the decoded bytes must begin: when S
// is shorter than expected_start, or the first bytes decoded differ,
// decoding stops there with ECodecError kUnexpectedStart (dest again as it
// was).  Only the collection's load calls it, until it reads the payload
// through the stage and checks the start where it reads the directory.
void DecompressPayload(ByteStream& source, ByteStream& dest,
                       std::span<const std::uint8_t> expected_start);

}  // namespace linkdb2txt
