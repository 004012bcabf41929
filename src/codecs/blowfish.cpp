#include "codecs/blowfish.h"

#include <algorithm>

#include "codecs/blowfish_pi_tables.h"
#include "codecs/codec_error.h"
#include "support/little_endian.h"

namespace linkdb2txt {

namespace {

// Blocks deciphered side by side in the bulk loop.  One block is a chain of
// 16 dependent rounds, each waiting on four table loads, so a lone block
// leaves most of the core idle; independent ECB blocks fill those gaps.
// Measured with bench/blowfish_bench.cpp on x86-64: 1 lane ~220 MiB/s,
// 4 lanes ~480, 8 lanes ~550; beyond 8 the words no longer fit the
// registers and the gain is a few percent.
constexpr std::size_t kLanes = 8;

// The key length travels as one byte, so only its low 8 bits count: a key of
// 256 bytes has effective length 0 and a key of 257 bytes acts like its
// first byte alone.
constexpr std::size_t kKeyLengthModulus = 256;

// Zeroes words through a volatile pointer, which the compiler must carry out
// even though the memory is never read again.
void Wipe(std::span<std::uint32_t> words) {
    volatile std::uint32_t* out = words.data();
    for (std::size_t i = 0; i < words.size(); ++i) out[i] = 0;
}

}  // namespace

BlowfishCipher::~BlowfishCipher() {
    Wipe(p_);
    for (SBox& box : s_) Wipe(box);
}

inline std::uint32_t BlowfishCipher::Feistel(std::uint32_t x) const {
    // Byte a is the most significant: ((S0[a] + S1[b]) ^ S2[c]) + S3[d].
    return ((s_[0][x >> 24] + s_[1][(x >> 16) & 0xFF]) ^ s_[2][(x >> 8) & 0xFF]) + s_[3][x & 0xFF];
}

void BlowfishCipher::EncryptBlock(std::uint32_t& left, std::uint32_t& right) const {
    std::uint32_t l = left;
    std::uint32_t r = right;
    // Two rounds per step: the second works on the swapped halves, so the
    // swaps themselves disappear and the halves end up unswapped, which is
    // what undoing the last swap asks for.
    for (std::size_t i = 0; i < kRounds; i += 2) {
        l ^= p_[i];
        r ^= Feistel(l);
        r ^= p_[i + 1];
        l ^= Feistel(r);
    }
    // After the undone swap the output pair is (r ^ P[17], l ^ P[16]).
    left = r ^ p_[kRounds + 1];
    right = l ^ p_[kRounds];
}

void BlowfishCipher::DecryptBlock(std::uint32_t& left, std::uint32_t& right) const {
    std::uint32_t l = left;
    std::uint32_t r = right;
    // The encryption rounds run backwards: subkeys P[17] down to P[2].
    for (std::size_t i = kPWords - 1; i > 1; i -= 2) {
        l ^= p_[i];
        r ^= Feistel(l);
        r ^= p_[i - 1];
        l ^= Feistel(r);
    }
    left = r ^ p_[0];
    right = l ^ p_[1];
}

template <std::size_t Lanes>
void BlowfishCipher::DecryptInterleaved(std::uint8_t* blocks) const {
    // The same steps as DecryptBlock, round by round across all lanes.
    std::array<std::uint32_t, Lanes> l;
    std::array<std::uint32_t, Lanes> r;
    for (std::size_t k = 0; k < Lanes; ++k) {
        l[k] = ReadLE32(blocks + k * kBlockSize);
        r[k] = ReadLE32(blocks + k * kBlockSize + 4);
    }
    for (std::size_t i = kPWords - 1; i > 1; i -= 2) {
        const std::uint32_t first = p_[i];
        const std::uint32_t second = p_[i - 1];
        for (std::size_t k = 0; k < Lanes; ++k) l[k] ^= first;
        for (std::size_t k = 0; k < Lanes; ++k) r[k] ^= Feistel(l[k]);
        for (std::size_t k = 0; k < Lanes; ++k) r[k] ^= second;
        for (std::size_t k = 0; k < Lanes; ++k) l[k] ^= Feistel(r[k]);
    }
    for (std::size_t k = 0; k < Lanes; ++k) {
        WriteLE32(blocks + k * kBlockSize, r[k] ^ p_[0]);
        WriteLE32(blocks + k * kBlockSize + 4, l[k] ^ p_[1]);
    }
}

void BlowfishCipher::DecryptBlocks(std::span<std::uint8_t> bytes) const {
    std::uint8_t* at = bytes.data();
    std::size_t blocks = bytes.size() / kBlockSize;
    for (; blocks >= kLanes; blocks -= kLanes) {
        DecryptInterleaved<kLanes>(at);
        at += kLanes * kBlockSize;
    }
    for (; blocks > 0; --blocks) {
        DecryptInterleaved<1>(at);
        at += kBlockSize;
    }
}

bool BlowfishCipher::HasRepeatedEntry(const SBox& box) {
    // Each value goes into a hash table twice the box's size, open
    // addressing: a value meets its twin in a few probes, where comparing
    // all 32640 pairs, or sorting, would cost far more.  Every keying comes
    // here four times, and a fuzzing input is keyed once or twice.
    constexpr std::size_t kSlots = 2 * kSBoxWords;
    constexpr unsigned kSlotBits = 9;  // log2(kSlots)
    static_assert(std::size_t{1} << kSlotBits == kSlots);
    std::array<std::uint32_t, kSlots> values{};
    std::array<bool, kSlots> used{};
    bool repeated = false;
    for (const std::uint32_t value : box) {
        // Fibonacci hashing: the top bits of the product spread any values.
        std::size_t slot = (value * 0x9E3779B1u) >> (32 - kSlotBits);
        while (used[slot] && values[slot] != value) slot = (slot + 1) % kSlots;
        if (used[slot]) {
            repeated = true;
            break;
        }
        used[slot] = true;
        values[slot] = value;
    }
    Wipe(values);  // key-derived data like the box itself
    return repeated;
}

BlowfishCipher::BlowfishCipher(std::string_view key) {
    const std::size_t length = key.size() % kKeyLengthModulus;
    if (length == 0) throw EBlowfishFailure(BlowfishFault::kEmptyKey, "Blowfish key length is 0");

    p_ = blowfish_pi::kInitialP;
    s_ = blowfish_pi::kInitialS;

    // Key byte i goes into byte i of the P-array, cycling through the key;
    // byte 0 of each word is its most significant byte.  Key bytes are
    // unsigned: a byte of 0x80 or more must not spread into the other bytes.
    for (std::size_t i = 0; i < kKeyBytesUsed; ++i) {
        const auto byte = static_cast<std::uint32_t>(static_cast<unsigned char>(key[i % length]));
        p_[i / 4] ^= byte << (24 - 8 * (i % 4));
    }

    // Encrypting a running block, starting from zero, with the tables as they
    // stand, replaces P and then the S-boxes two words at a time.
    std::uint32_t l = 0;
    std::uint32_t r = 0;
    for (std::size_t i = 0; i < kPWords; i += 2) {
        EncryptBlock(l, r);
        p_[i] = l;
        p_[i + 1] = r;
    }
    for (SBox& box : s_) {
        for (std::size_t i = 0; i < kSBoxWords; i += 2) {
            EncryptBlock(l, r);
            box[i] = l;
            box[i + 1] = r;
        }
    }

    weak_key_ = std::any_of(s_.begin(), s_.end(), HasRepeatedEntry);
}

std::uint64_t UnpaddedSize(std::uint64_t payload_size, std::uint8_t pad_count) {
    if (pad_count >= payload_size)
        throw EBlowfishFailure(BlowfishFault::kPadCountPastPayload,
                               "Blowfish pad count exceeds the payload");
    return payload_size - pad_count - 1;
}

}  // namespace linkdb2txt
