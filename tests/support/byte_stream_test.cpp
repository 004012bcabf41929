/*
 * Pins down an in-memory byte stream that grows on demand and has one position for both reading
 * and writing. The position may lie past the end: a read there delivers nothing, and a write first
 * fills the gap with zeros. Failed growth must leave the size as it was.
 */
#include "support/byte_stream.h"

#include <gtest/gtest.h>

#include <string>

#include "support/exceptions.h"
#include "testlib/test_helpers.h"

namespace linkdb2txt {
namespace {

using testlib::Contents;
using testlib::StreamOf;

TEST(ByteStream, ReadPastTheEndDeliversWhatIsThere) {
    ByteStream s = StreamOf("abcde");
    char buffer[8] = {};
    s.SetPosition(3);
    EXPECT_EQ(s.Read(buffer, 8), 2u);
    EXPECT_EQ(std::string(buffer, 2), "de");
    EXPECT_EQ(s.Read(buffer, 8), 0u);
    s.SetPosition(100);
    EXPECT_EQ(s.Read(buffer, 1), 0u);
}

TEST(ByteStream, WriteGrowsAndOverwritesAtThePosition) {
    ByteStream s = StreamOf("abcdef");
    s.SetPosition(4);
    // Overwrites "ef" and adds one byte: 4 + 3 puts the position at 7.
    s.Write("XYZ", 3);
    EXPECT_EQ(Contents(s), "abcdXYZ");
    EXPECT_EQ(s.Position(), 7u);
    // Growth across many doublings keeps every byte.
    std::string big;
    for (int i = 0; i < 100000; ++i) big += static_cast<char>('a' + i % 26);
    ByteStream t;
    // Pieces of 777 bytes do not line up with powers of two; the last one is 544 bytes.
    for (std::size_t i = 0; i < big.size(); i += 777)
        t.Write(big.data() + i, std::min<std::size_t>(777, big.size() - i));
    EXPECT_EQ(Contents(t), big);
}

TEST(ByteStream, WritePastTheEndFillsTheGapWithZeros) {
    ByteStream s = StreamOf("ab");
    s.SetPosition(5);
    s.Write("c", 1);
    EXPECT_EQ(Contents(s), std::string("ab\0\0\0c", 6));
}

TEST(ByteStream, SetSizeTruncatesOrExtendsWithZeros) {
    ByteStream s = StreamOf("abcdef");
    s.SetPosition(6);
    // The position was 6 and is pulled back to the new end, 3.
    s.SetSize(3);
    EXPECT_EQ(Contents(s), "abc");
    EXPECT_EQ(s.Position(), 3u);
    // The two new bytes must be zeros, not the "de" cut off before.
    s.SetSize(5);
    EXPECT_EQ(Contents(s), std::string("abc\0\0", 5));
    s.Clear();
    EXPECT_EQ(s.Size(), 0u);
    EXPECT_EQ(s.Position(), 0u);
}

TEST(ByteStream, SizesStayBelowTwoGiB) {
    ByteStream s;
    s.SetPosition(ByteStream::kMaxSize - 1);
    // The write would end at kMaxSize + 1, one byte too far.
    EXPECT_THROW(s.Write("ab", 2), std::bad_alloc);
    EXPECT_THROW(s.SetSize(ByteStream::kMaxSize + 1), std::bad_alloc);
    EXPECT_EQ(s.Size(), 0u);
}

TEST(ByteStream, AppendSpaceThenCommitAddsOnlyWhatWasProduced) {
    ByteStream s = StreamOf("ab");
    // Room for 10 bytes behind the 2 present makes the capacity at least 12, but the size grows
    // only by what is committed.
    std::uint8_t* tail = s.AppendSpace(10);
    tail[0] = 'c';
    tail[1] = 'd';
    s.CommitAppend(2);
    EXPECT_EQ(Contents(s), "abcd");
    EXPECT_EQ(s.Position(), 4u);
    EXPECT_GE(s.Capacity(), 12u);
}

}  // namespace
}  // namespace linkdb2txt
