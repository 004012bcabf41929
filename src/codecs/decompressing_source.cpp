#include "codecs/decompressing_source.h"

#include "codecs/lzh_decoder.h"

namespace linkdb2txt {

DecompressingSource::DecompressingSource(ByteSource& compressed) {
    ByteStream all;
    std::uint8_t buffer[65536];
    for (;;) {
        const std::size_t got = compressed.Read(buffer, sizeof buffer);
        all.Write(buffer, got);
        if (got < sizeof buffer) break;
    }
    all.SetPosition(0);
    declared_ = DeclaredPayloadSize(all.Bytes());
    DecompressPayload(all, decoded_);
    decoded_.SetPosition(0);
}

std::size_t DecompressingSource::Read(std::uint8_t* destination, std::size_t n) {
    return decoded_.Read(destination, n);
}

}  // namespace linkdb2txt
