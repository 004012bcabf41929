#include "support/byte_words.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace linkdb2txt {
namespace {

// Neighbours that provoke the carries and borrows a careless byte test
// lets through: zero, one, the top bit alone, all ones, and the bytes
// either side of the ones looked for.
constexpr unsigned kNeighbours[] = {0x00, 0x01, 0x2B, 0x2C, 0x2D, 0x30,
                                    0x7F, 0x80, 0x81, 0xFE, 0xFF};

// A word of eight bytes, all `fill` but `value` at byte `at`.
ByteWord WordWith(unsigned fill, unsigned at, unsigned value) {
    ByteWord w = 0;
    for (unsigned i = 0; i < 8; ++i) w |= ByteWord{i == at ? value : fill} << (8 * i);
    return w;
}

// The flag word a byte test should give, worked out one byte at a time.
template <typename Test>
ByteWord ExpectedFlags(ByteWord w, Test passes) {
    ByteWord flags = 0;
    for (unsigned i = 0; i < 8; ++i) {
        if (passes(static_cast<unsigned>(w >> (8 * i)) & 0xFF)) flags |= ByteWord{0x80} << (8 * i);
    }
    return flags;
}

TEST(ByteWords, LoadAndStoreTakeTheFirstByteLowest) {
    const char text[] = "\x01\x02\x03\x04\x05\x06\x07\x88";
    EXPECT_EQ(LoadWord(text), ByteWord{0x8807060504030201});
    char out[8] = {};
    StoreWord(out, 0x8807060504030201);
    EXPECT_EQ(LoadWord(out), ByteWord{0x8807060504030201});
    EXPECT_EQ(static_cast<unsigned char>(out[0]), 0x01u);
    EXPECT_EQ(static_cast<unsigned char>(out[7]), 0x88u);
}

// Every byte value at every place, among every kind of neighbour: each
// byte is flagged exactly when it is the one looked for, whatever its
// neighbours hold.
TEST(ByteWords, EqualBytesAreFlaggedByteForByte) {
    for (const char c : {',', '\0', '\x80', '\xFF'}) {
        const auto target = static_cast<unsigned char>(c);
        for (const unsigned fill : kNeighbours) {
            for (unsigned at = 0; at < 8; ++at) {
                for (unsigned value = 0; value < 256; ++value) {
                    const ByteWord w = WordWith(fill, at, value);
                    ASSERT_EQ(BytesEqual(w, c),
                              ExpectedFlags(w, [target](unsigned b) { return b == target; }))
                        << std::hex << w << " looking for " << unsigned{target};
                }
            }
        }
    }
}

// Every byte value at every place against every limit, the other bytes at
// their own limits or below: the answer is "exceeds" exactly when the one
// byte exceeds its limit.
TEST(ByteWords, BytesAboveTellsWhetherAnyByteExceedsItsLimit) {
    constexpr unsigned kOtherLimits[] = {0, 2, 9, 59, 0x7F};
    for (const unsigned other_limit : kOtherLimits) {
        for (const unsigned other : {0u, other_limit / 2, other_limit}) {
            for (unsigned at = 0; at < 8; ++at) {
                for (unsigned limit = 0; limit < 0x80; limit += 3) {
                    const ByteWord limits = WordWith(other_limit, at, limit);
                    for (unsigned value = 0; value < 256; ++value) {
                        const ByteWord w = WordWith(other, at, value);
                        ASSERT_EQ(BytesAbove(w, limits) != 0, value > limit)
                            << std::hex << w << " against " << limits;
                    }
                }
            }
        }
    }
}

// Several bytes above their limits at once, including bytes of 0x80 and
// more whose carries run into the bytes above them.
TEST(ByteWords, BytesAboveStaysTrueWithSeveralBytesAbove) {
    constexpr ByteWord kNines = 9 * kEveryByte;
    const ByteWord words[] = {0xFFFFFFFFFFFFFFFF, 0x0909090909090AFF, 0xFF09090909090909,
                              0x808080808080800A, 0x0A0A0A0A0A0A0A0A, 0x00000000000000FF};
    for (const ByteWord w : words) EXPECT_NE(BytesAbove(w, kNines), 0u) << std::hex << w;
    EXPECT_EQ(BytesAbove(0x0900090009000900, kNines), 0u);
}

}  // namespace
}  // namespace linkdb2txt
