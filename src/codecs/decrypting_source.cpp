#include "codecs/decrypting_source.h"

#include "codecs/blowfish.h"

namespace linkdb2txt {

DecryptingSource::DecryptingSource(ByteSource& encrypted, std::string_view key) {
    std::uint8_t buffer[65536];
    for (;;) {
        const std::size_t got = encrypted.Read(buffer, sizeof buffer);
        plain_.Write(buffer, got);
        if (got < sizeof buffer) break;
    }
    DecryptPayload(plain_, key);
    plain_.SetPosition(0);
}

std::size_t DecryptingSource::Read(std::uint8_t* destination, std::size_t n) {
    return plain_.Read(destination, n);
}

}  // namespace linkdb2txt
