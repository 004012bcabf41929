// The decryption layer of a collection payload as a streaming stage: it
// reads the encrypted payload from the stage below through one fixed buffer
// and delivers the plaintext: the payload's whole blocks decrypted, the pad
// and its count removed.
//
// Where the plaintext ends is only known at the payload's true end: the last
// byte counts up to 255 pad bytes in front of it.  The stage therefore holds
// back the last 256 bytes it has (and the raw bytes short of a block, which
// are the last few of those) until the stage below reports its end, and only
// then applies the pad rule.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "codecs/blowfish.h"
#include "support/byte_source.h"

namespace linkdb2txt {

class DecryptingSource final : public ByteSource {
public:
    // Bytes that may turn out to be pad: up to 255 pad bytes and their count.
    static constexpr std::size_t kHeldBack = 256;
    // The smallest buffer that works: the held-back bytes and room for one
    // more, so that every refill moves the payload on.
    static constexpr std::size_t kMinBufferSize = kHeldBack + 1;
    // Each refill moves the held-back bytes to the front (under 1% of this)
    // and feeds the interleaved block loop one long run.  Measured with
    // bench/blowfish_bench.cpp on x86-64: 32 KiB decrypts a 64 MiB payload
    // as fast as DecryptBlocks does in place, 4 KiB about 30% slower, and
    // 256 KiB gains nothing.
    static constexpr std::size_t kDefaultBufferSize = 32 * 1024;

    // Keys the cipher.  A key of effective length 0 cannot key one; that
    // failure (ECodecError) waits until the payload turns out to hold a byte,
    // because an empty payload is left alone whatever the key.  A
    // buffer_size below kMinBufferSize is raised to it.
    DecryptingSource(ByteSource& encrypted, std::string_view key,
                     std::size_t buffer_size = kDefaultBufferSize);
    // The same with a cipher keyed already, which must outlive the stage.
    DecryptingSource(ByteSource& encrypted, const BlowfishCipher& cipher,
                     std::size_t buffer_size = kDefaultBufferSize);

    // The plaintext: the payload decrypted with the pad removed; with a weak
    // key, the payload as stored.  The
    // Read that reaches the end raises ECodecError for a pad that does not
    // fit the payload, and so does every later call.  Such a payload is
    // shorter than kHeldBack, so the refusal comes before any byte.
    std::size_t Read(std::uint8_t* destination, std::size_t n) override;

    // Reads on to the true end of the encrypted bytes, throwing the
    // plaintext away, to reach the layer's verdict: ECodecError for a pad
    // that does not fit the payload or a key that keys no cipher.
    void ReadToEnd();

    // PlaintextSize with this stage's key, without keying a second cipher.
    std::uint64_t PlaintextSizeOf(std::uint64_t payload_size,
                                  std::span<const std::uint8_t> last_bytes) const;

private:
    // Moves the held bytes to the front of the buffer, fills the rest from
    // the stage below, decrypts the whole blocks that arrived and works out
    // how far delivery may go.
    void Refill();
    // Remembers failure for every later call and raises it.
    [[noreturn]] void Fail(std::exception_ptr failure);

    ByteSource& encrypted_;                     // the payload as stored
    std::optional<BlowfishCipher> own_cipher_;  // keyed from the key given, if it could be
    const BlowfishCipher* cipher_ =
        nullptr;  // own_cipher_ or the caller's; none when the key could not key one
    std::exception_ptr key_failure_;  // the keying failure, raised once a byte arrives
    std::exception_ptr failure_;      // set once a call failed; every later call raises it
    bool pass_through_ = false;       // a weak key: the payload passes as stored

    std::size_t buffer_size_;                 // fixed from construction on
    std::unique_ptr<std::uint8_t[]> buffer_;  // buffer_size_ bytes, written before they are read
    std::size_t begin_ = 0;                   // next byte to deliver
    std::size_t release_end_ = 0;             // end of the bytes known to be plaintext
    std::size_t decrypted_end_ = 0;           // end of the decrypted whole blocks
    std::size_t end_ = 0;  // end of the bytes read: the raw partial block follows decrypted_end_
    std::uint64_t payload_size_ = 0;  // bytes read from the stage below so far
    bool at_end_ = false;             // the stage below has ended (and the pad is removed)
};

// Bytes from the end of a payload that PlaintextSize needs: when the size is
// a multiple of the block size these are the last block, which holds the pad
// count; otherwise the count is the last of them, stored raw.
inline constexpr std::size_t kPadCountBytes = BlowfishCipher::kBlockSize;

// The plaintext size of a payload of payload_size bytes, from its last
// min(payload_size, kPadCountBytes) bytes as stored: what DecryptingSource
// delivers, known before reading the rest, for a payload
// whose size is known (a regular file's).  0 for an empty payload whatever
// the key; payload_size for a weak key.  Raises ECodecError for a key of
// effective length 0 or a pad that does not fit the payload, and
// std::invalid_argument when last_bytes has another size.
std::uint64_t PlaintextSize(std::uint64_t payload_size, std::span<const std::uint8_t> last_bytes,
                            std::string_view key);

}  // namespace linkdb2txt
