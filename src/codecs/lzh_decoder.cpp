#include "codecs/lzh_decoder.h"

#include "codecs/codec_error.h"

namespace linkdb2txt {

// Placeholder until the decoder lands: every compressed payload is refused.
void DecompressPayload(ByteStream&, ByteStream&) { throw ECodecError(kCompressedFileCorrupt); }

}  // namespace linkdb2txt
