// Blowfish decryption of encrypted collection payloads.
//
// The payload is plain ECB: every whole 8-byte block is deciphered on its own
// with the same key.  Each block holds two 32-bit words stored little-endian
// (left word in bytes 0-3, right word in bytes 4-7), the reverse of the
// big-endian word order that the published Blowfish test vectors use.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace linkdb2txt {

// One keyed Blowfish instance (16 rounds, the standard key schedule).  It owns
// its key-derived tables and wipes them when it goes away, so a decryption
// leaves no key material behind in freed memory.
class BlowfishCipher {
public:
    // Bytes in one cipher block: two 32-bit words.
    static constexpr std::size_t kBlockSize = 8;
    // Feistel rounds of standard Blowfish.
    static constexpr std::size_t kRounds = 16;
    // P-array words: one per round plus the two output whitening words.
    static constexpr std::size_t kPWords = kRounds + 2;
    // The key schedule xors key bytes over the whole P-array, so no more than
    // these 72 bytes of a key can ever matter.
    static constexpr std::size_t kKeyBytesUsed = kPWords * 4;
    // Four S-boxes, indexed by the four bytes of a word.
    static constexpr std::size_t kSBoxes = 4;
    static constexpr std::size_t kSBoxWords = 256;

    using SBox = std::array<std::uint32_t, kSBoxWords>;

    // Runs the key schedule for key.  The key's length counts modulo 256 (it
    // travels as one byte), and the key bytes are cycled over the 72 bytes of
    // the P-array with that length.  Raises ECodecError when the effective
    // length is 0.
    explicit BlowfishCipher(std::string_view key);
    ~BlowfishCipher();
    // Copies would duplicate key material that then needs wiping twice.
    BlowfishCipher(const BlowfishCipher&) = delete;
    BlowfishCipher& operator=(const BlowfishCipher&) = delete;

    // True for a weak key, one that leaves some S-box with a value at two
    // positions; the cipher is keyed all the same.
    bool HasWeakKey() const { return weak_key_; }

    // One block as two words, left and right, in place.
    void EncryptBlock(std::uint32_t& left, std::uint32_t& right) const;
    void DecryptBlock(std::uint32_t& left, std::uint32_t& right) const;

    // Decrypts every whole block of bytes in place, in the little-endian
    // block layout above; trailing bytes short of a block are left untouched.
    void DecryptBlocks(std::span<std::uint8_t> bytes) const;

    // True when some value occurs twice in box: the weak-key condition.
    static bool HasRepeatedEntry(const SBox& box);

private:
    std::uint32_t Feistel(std::uint32_t x) const;
    template <std::size_t Lanes>
    void DecryptInterleaved(std::uint8_t* blocks) const;

    std::array<std::uint32_t, kPWords> p_{};  // round subkeys, P[0] used first when encrypting
    std::array<SBox, kSBoxes> s_{};           // key-dependent S-boxes S0..S3
    bool weak_key_ = false;                   // some S-box repeats a value
};

// The pad rule, the one place it is written: the payload's last byte (once
// its block is decrypted, or as stored when it lies in the raw tail short of
// a block) counts the pad bytes in front of it, so the plaintext is the first
// payload_size - pad_count - 1 bytes.  Raises ECodecError when the pad and
// its count would not fit in the payload.  An empty payload has no count
// byte and never comes here.
std::uint64_t UnpaddedSize(std::uint64_t payload_size, std::uint8_t pad_count);

}  // namespace linkdb2txt
