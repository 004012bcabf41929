// DecryptPayload: every whole block deciphered in place, then the pad rule
// of codecs/blowfish.h (UnpaddedSize) applied to the last byte.
#include "codecs/decrypt_payload.h"

namespace linkdb2txt {

void DecryptPayload(ByteStream& payload, std::string_view key) {
    if (payload.Size() == 0) return;
    DecryptPayload(payload, BlowfishCipher(key));
}

void DecryptPayload(ByteStream& payload, const BlowfishCipher& cipher) {
    if (payload.Size() == 0) return;
    // A weak key decrypts nothing: the payload stays encrypted and the
    // collection's checks reject it further on.
    if (cipher.HasWeakKey()) return;

    // Trailing bytes short of a block (size not a multiple of 8) stay as stored.
    cipher.DecryptBlocks(payload.MutableBytes());

    // The last byte, decrypted or still as stored, counts the pad.
    const std::size_t size = payload.Size();
    payload.SetSize(static_cast<std::size_t>(UnpaddedSize(size, payload.Data()[size - 1])));
}

}  // namespace linkdb2txt
