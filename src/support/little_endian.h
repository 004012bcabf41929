// Every multi-byte integer in a collection file and in its streams is stored
// little-endian.  These read from raw bytes whatever the host's byte order.
#pragma once

#include <cstdint>

namespace linkdb2txt {

inline std::uint16_t ReadLE16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

inline std::uint32_t ReadLE32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// Counts and sizes are signed 32-bit two's complement.
inline std::int32_t ReadLE32Signed(const std::uint8_t* p) {
    return static_cast<std::int32_t>(ReadLE32(p));
}

inline void WriteLE16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

inline void WriteLE32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace linkdb2txt
