#include "codecs/blowfish.h"

#include "codecs/codec_error.h"

namespace linkdb2txt {

// Placeholder until the cipher lands: every encrypted payload is refused.
void DecryptPayload(ByteStream&, std::string_view) { throw ECodecError("Cipher not available"); }

}  // namespace linkdb2txt
