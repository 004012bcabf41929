// Eight bytes of text at a time in one 64-bit integer: the first byte in
// the lowest 8 bits, whatever the host's byte order.  Searching a short
// text for a byte, or checking which of its bytes are digits, then takes a
// few arithmetic operations for all eight bytes together instead of a
// branch per byte.
//
// A test of each byte answers with a "flag word": 0x80 in each byte that
// passes, 0 in the others.  Such a test looks at each byte on its own: no
// carry or borrow crosses from one byte into the next, so a flag never
// depends on a neighbour.  BytesAbove answers for the word as a whole.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace linkdb2txt {

using ByteWord = std::uint64_t;

// 0x01 in every byte: times a byte value, that value in every byte.
inline constexpr ByteWord kEveryByte = 0x0101010101010101;
// The top bit of every byte, where the tests put their flags.
inline constexpr ByteWord kTopBits = 0x80 * kEveryByte;
// The low seven bits of every byte.
inline constexpr ByteWord kLowBits = 0x7F * kEveryByte;

namespace byte_words_detail {
// Reverses the bytes of a word; only a big-endian host needs it.
constexpr ByteWord ReverseBytes(ByteWord w) {
    ByteWord r = 0;
    for (int i = 0; i < 8; ++i) r = (r << 8) | ((w >> (8 * i)) & 0xFF);
    return r;
}
}  // namespace byte_words_detail

// The eight bytes at p, p[0] lowest.
inline ByteWord LoadWord(const char* p) {
    ByteWord w;
    std::memcpy(&w, p, sizeof w);
    if constexpr (std::endian::native == std::endian::big) w = byte_words_detail::ReverseBytes(w);
    return w;
}

// Writes the eight bytes of w to p, the lowest at p[0].
inline void StoreWord(char* p, ByteWord w) {
    if constexpr (std::endian::native == std::endian::big) w = byte_words_detail::ReverseBytes(w);
    std::memcpy(p, &w, sizeof w);
}

// 0xFF in byte i (0 to 7), 0 in the others.
constexpr ByteWord ByteMask(unsigned i) { return ByteWord{0xFF} << (8 * i); }

// Byte i of w (0 is the first).
constexpr unsigned ByteAt(ByteWord w, unsigned i) {
    return static_cast<unsigned>(w >> (8 * i)) & 0xFF;
}

// Flags the zero bytes of w.  A byte's low seven bits plus 0x7F reach the
// top bit unless all seven are 0, and stay below 0x100, so nothing carries
// into the next byte; the byte's own top bit is or-ed in.
constexpr ByteWord ZeroBytes(ByteWord w) { return ~(((w & kLowBits) + kLowBits) | w) & kTopBits; }

// Flags the bytes of w equal to c.
constexpr ByteWord BytesEqual(ByteWord w, char c) {
    return ZeroBytes(w ^ (static_cast<unsigned char>(c) * kEveryByte));
}

// Whether some byte of w, read as a number, exceeds the one in the same
// byte of limits (each limit below 0x80): not 0 exactly when one does.
// For a byte below 0x80, adding 0x7F - limit reaches the top bit exactly
// when the byte exceeds its limit, and stays below 0x100; a byte of 0x80
// or more sets its top bit itself (its carry may disturb the bytes above
// it, but the answer is already "exceeds").
constexpr ByteWord BytesAbove(ByteWord w, ByteWord limits) {
    return ((w + (kLowBits - limits)) | w) & kTopBits;
}

}  // namespace linkdb2txt
