// A whole encrypted payload decrypted in place in a ByteStream, for the
// tests and fuzz targets that compare the streaming decryption stage
// (codecs/decrypting_source.h) with the payload decrypted in one piece.  The
// program decrypts through the stage itself.
#pragma once

#include <string_view>

#include "codecs/blowfish.h"
#include "support/byte_stream.h"

namespace linkdb2txt {

// Decrypts the payload in place and shortens it to the plaintext (the last
// decrypted byte counts the pad bytes before it).  Raises ECodecError for a
// key of effective length 0 or a pad count larger than the payload.  A weak
// key leaves the payload as it is: the collection's own checks then reject
// the still-encrypted bytes.
void DecryptPayload(ByteStream& payload, std::string_view key);
// The same with a cipher keyed already, for a caller that decrypts the same
// bytes several ways and keys once (the key schedule costs as much as
// decrypting 4 KiB).
void DecryptPayload(ByteStream& payload, const BlowfishCipher& cipher);

}  // namespace linkdb2txt
