// Payload layers put on by the tests themselves: a compressed payload whose
// bytes are all literals, and Blowfish encryption with the usual pad.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "codecs/blowfish.h"
#include "codecs/lzh_bit_writer.h"
#include "support/little_endian.h"

namespace linkdb2txt::testlib {

// A compressed payload of bytes: blocks of at most 65535 symbols, each
// byte a literal.
inline std::string Compressed(std::string_view bytes) {
    constexpr std::size_t kBlock = 65535;
    LzhBitWriter bits;
    std::size_t at = 0;
    do {
        const std::size_t n = std::min(kBlock, bytes.size() - at);
        LzhBlockWriter block(bits);
        block.Header(static_cast<std::uint16_t>(n), LzhHeaderCode::Lengths(FullLengthCodeLengths()),
                     LzhHeaderCode::Lengths(FullMainLengths()),
                     LzhHeaderCode::Lengths(FullDistanceLengths()));
        for (std::size_t i = 0; i < n; ++i) block.Literal(static_cast<std::uint8_t>(bytes[at + i]));
        at += n;
    } while (at < bytes.size());
    const auto payload = bits.Payload(static_cast<std::int32_t>(bytes.size()));
    return {payload.begin(), payload.end()};
}

// Whole blocks of plain (its size a multiple of 8) encrypted with key, as
// they are stored.
inline std::string EncryptedBlocks(std::string plain, std::string_view key) {
    const BlowfishCipher cipher(key);
    EXPECT_FALSE(cipher.HasWeakKey());
    EXPECT_EQ(plain.size() % BlowfishCipher::kBlockSize, 0u);
    auto* bytes = reinterpret_cast<std::uint8_t*>(plain.data());
    for (std::size_t at = 0; at + BlowfishCipher::kBlockSize <= plain.size();
         at += BlowfishCipher::kBlockSize) {
        std::uint32_t left = ReadLE32(bytes + at);
        std::uint32_t right = ReadLE32(bytes + at + 4);
        cipher.EncryptBlock(left, right);
        WriteLE32(bytes + at, left);
        WriteLE32(bytes + at + 4, right);
    }
    return plain;
}

// plain encrypted with key, after the pad that makes whole blocks: zero
// bytes, then their count.
inline std::string Encrypted(std::string plain, std::string_view key) {
    const std::size_t pad =
        (BlowfishCipher::kBlockSize - (plain.size() + 1) % BlowfishCipher::kBlockSize) %
        BlowfishCipher::kBlockSize;
    plain.append(pad, '\0');
    plain.push_back(static_cast<char>(pad));
    return EncryptedBlocks(std::move(plain), key);
}

}  // namespace linkdb2txt::testlib
