// Blowfish decryption of encrypted collection payloads.
#pragma once

#include <string_view>

#include "support/byte_stream.h"

namespace linkdb2txt {

// Decrypts the payload in place and shortens it to the plaintext (the last
// decrypted byte counts the pad bytes before it).  Raises ECodecError for a
// key of effective length 0 or a pad count larger than the payload.
void DecryptPayload(ByteStream& payload, std::string_view key);

}  // namespace linkdb2txt
