/*
 * Builds small byte strings by hand, reads them through a ByteCursor and checks the values, the
 * return flags and the bytes left. One test chains reads on a single cursor, so each starts where
 * the last ended. The failure tests give every row a cursor of its own, so no row depends on
 * another. A cut text is the special case: the read fails, yet still sets its output.
 */
#include "support/byte_cursor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace linkdb2txt {
namespace {

// The span only refers to the characters, so the string behind it must outlive the cursor; the
// tests keep it in a named variable or a table row.
std::span<const std::uint8_t> BytesOf(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(ByteCursor, ReadsLittleEndianFieldsInOrder) {
    // The length is given because the text holds a zero byte: 1 + 4 + 2 bytes of fields, then 5
    // letters, make 12. The literal is split so that "abc" is not taken as more hex digits of
    // \x00.
    const std::string bytes(
        "\x7F\xFE\xFF\xFF\xFF\x03\x00"
        "abcXY",
        12);
    ByteCursor cursor(BytesOf(bytes));
    std::uint8_t u8 = 0;
    std::int32_t i32 = 0;
    std::string_view text;
    std::span<const std::uint8_t> raw;
    ASSERT_TRUE(cursor.ReadU8(u8));
    ASSERT_TRUE(cursor.ReadI32(i32));
    ASSERT_TRUE(cursor.ReadShortText(text));
    ASSERT_TRUE(cursor.Skip(1));
    ASSERT_TRUE(cursor.ReadBytes(1, raw));
    EXPECT_EQ(u8, 0x7F);
    EXPECT_EQ(i32, -2);  // two's complement
    EXPECT_EQ(text, "abc");
    EXPECT_EQ(raw.size(), 1u);
    EXPECT_EQ(raw[0], 'Y');
    EXPECT_EQ(cursor.Remaining(), 0u);
    // At the end only reads of nothing succeed.
    EXPECT_TRUE(cursor.Skip(0));
    EXPECT_TRUE(cursor.ReadBytes(0, raw));
    EXPECT_FALSE(cursor.ReadU8(u8));
}

// Each read meets bytes that end too early: it fails and the position
// stays, so a read of what is there still succeeds afterwards.
TEST(ByteCursor, AReadThatRunsOutFailsAndDoesNotMove) {
    struct Case {
        const char* what;
        std::string bytes;
        std::function<bool(ByteCursor&)> read;
    };
    const Case cases[] = {
        {"u8 of nothing", "",
         [](ByteCursor& c) {
             std::uint8_t v = 0;
             return c.ReadU8(v);
         }},
        {"i32 of 3 bytes", "abc",
         [](ByteCursor& c) {
             std::int32_t v = 0;
             return c.ReadI32(v);
         }},
        {"skip past the end", "abc", [](ByteCursor& c) { return c.Skip(4); }},
        {"bytes past the end", "abc",
         [](ByteCursor& c) {
             std::span<const std::uint8_t> v;
             return c.ReadBytes(4, v);
         }},
        {"huge count", "abc",
         [](ByteCursor& c) {
             // A bounds test that added this count to a position could wrap around and pass.
             std::span<const std::uint8_t> v;
             return c.ReadBytes(SIZE_MAX, v);
         }},
        {"text length cut", "\x05",
         [](ByteCursor& c) {
             std::string_view v;
             return c.ReadShortText(v);
         }},
        {"text cut",
         std::string("\x05\x00"
                     "ab",
                     4),
         [](ByteCursor& c) {
             // The length says 5 and 2 characters follow. The length bytes count as unread again
             // after the failure, so 4 bytes remain, not 2.
             std::string_view v;
             return c.ReadShortText(v);
         }},
    };
    for (const Case& c : cases) {
        ByteCursor cursor(BytesOf(c.bytes));
        EXPECT_FALSE(c.read(cursor)) << c.what;
        EXPECT_EQ(cursor.Remaining(), c.bytes.size()) << c.what;
        std::span<const std::uint8_t> all;
        EXPECT_TRUE(cursor.ReadBytes(c.bytes.size(), all)) << c.what;
    }
}

// The link database keeps what arrived of a truncated text.
TEST(ByteCursor, ACutTextHandsOnTheCharactersThatArrived) {
    const std::pair<std::string, std::string_view> cases[] = {
        {std::string(), ""},
        {std::string("\x05", 1), ""},
        {std::string("\x05\x00", 2), ""},
        {std::string("\x05\x00"
                     "abc",
                     5),
         "abc"},
        {std::string("\xFF\xFF"
                     "abcd",
                     6),
         "abcd"},
    };
    for (const auto& [bytes, arrived] : cases) {
        ByteCursor cursor(BytesOf(bytes));
        // Preset so that a failed read which leaves its output alone shows up, above all in the
        // rows that expect an empty text.
        std::string_view text = "stale";
        EXPECT_FALSE(cursor.ReadShortText(text));
        EXPECT_EQ(text, arrived) << bytes.size() << " bytes";
    }
}

}  // namespace
}  // namespace linkdb2txt
