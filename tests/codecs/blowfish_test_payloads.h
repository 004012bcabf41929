// Payload helpers shared by the Blowfish tests: bytes to encrypt, the
// writing side's encryption, and the fixtures made by pycryptodome.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "codecs/blowfish.h"
#include "support/little_endian.h"

namespace linkdb2txt::testlib {

using Bytes = std::vector<std::uint8_t>;

// Bytes that differ from block to block and within each block.
inline Bytes Pattern(std::size_t n, std::uint8_t seed) {
    Bytes out(n);
    for (std::size_t i = 0; i < n; ++i)
        out[i] = static_cast<std::uint8_t>(seed + 73 * i + (i >> 3));
    return out;
}

inline std::string AsKey(const Bytes& bytes) { return {bytes.begin(), bytes.end()}; }

// The writing side, for round trips: encrypts whole blocks in the payload's
// little-endian word layout; a tail short of a block stays as it is.
inline void EncryptBlocks(const BlowfishCipher& cipher, Bytes& bytes) {
    for (std::size_t at = 0; at + 8 <= bytes.size(); at += 8) {
        std::uint32_t left = ReadLE32(&bytes[at]);
        std::uint32_t right = ReadLE32(&bytes[at + 4]);
        cipher.EncryptBlock(left, right);
        WriteLE32(&bytes[at], left);
        WriteLE32(&bytes[at + 4], right);
    }
}

// A file of tests/fixtures/blowfish, written by tests/fixtures/make_blowfish_fixtures.py.
inline Bytes ReadBlowfishFixture(const std::string& name) {
    const std::string path = std::string(LINKDB2TXT_FIXTURE_DIR) + "/blowfish/" + name;
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << "missing fixture " << path;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The fixtures' names; each has NAME.key, NAME.plain and NAME.enc.
inline constexpr const char* kBlowfishFixtures[] = {
    "quail-text",    "quail-empty",    "quail-all-bytes", "quail-long-pad", "quail-tail17",
    "quail-max-pad", "quail-tail-pad", "high-bit-key",    "key-56",         "key-100",
};

}  // namespace linkdb2txt::testlib
