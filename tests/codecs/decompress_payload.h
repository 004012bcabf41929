// A whole compressed payload decoded into a ByteStream, through the
// streaming stage (codecs/decompressing_source.h), for the tests that want
// the decoded bytes in one piece.  The program reads through the stage
// itself.
#pragma once

#include "support/byte_stream.h"

namespace linkdb2txt {

// Decodes the payload from source's position to its end and appends the S
// decoded bytes to dest at its position; source's position ends at its end.
// Raises ECodecError "Compressed file is corrupt" on a stream that no
// encoder makes, including one that ends before S bytes are decoded, and
// then leaves dest as it was.  The output grows as it is decoded, so a huge
// S in a short payload costs nothing before the bytes really arrive.
void DecompressPayload(ByteStream& source, ByteStream& dest);

}  // namespace linkdb2txt
