#include "support/text.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>

namespace linkdb2txt {
namespace {

TEST(TrimBlanks, DropsControlBytesAndSpacesAtBothEndsOnly) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"", ""},
        {" \t\r\n", ""},
        {std::string_view("\0\x1F a b \x20", 8), "a b"},
        {"\xA0x\xA0", "\xA0x\xA0"},  // the no-break space is no blank
    };
    for (const auto& [text, trimmed] : cases) EXPECT_EQ(TrimBlanks(text), trimmed);
}

TEST(CompareText, IgnoresCaseOfAsciiAndLatin1Letters) {
    EXPECT_EQ(CompareText("Data", "DATA"), 0);
    EXPECT_EQ(CompareText("version", "VERSION"), 0);
    EXPECT_EQ(CompareText("\xE9t\xE9", "\xC9T\xC9"), 0);  // été / ÉTÉ in Latin-1
    EXPECT_EQ(CompareText("\xFE", "\xDE"), 0);            // thorn
    // The division and multiplication signs are not letters.
    EXPECT_NE(CompareText("\xF7", "\xD7"), 0);
    // 0xFF has no upper-case form in the single-byte set.
    EXPECT_NE(CompareText("\xFF", "\xDF"), 0);
    EXPECT_NE(CompareText("[", "{"), 0);
}

TEST(CompareText, OrdersByFoldedBytesThenLength) {
    EXPECT_LT(CompareText("Data", "Version"), 0);
    EXPECT_GT(CompareText("data", "DAT"), 0);
    EXPECT_LT(CompareText("", "a"), 0);
    EXPECT_LT(CompareText("a", "\xE9"), 0);  // bytes compare unsigned
}

TEST(PrintableName, ShowsEachControlByteAsAQuestionMark) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"plain name.col", "plain name.col"},
        {"two\nlines\r\n", "two?lines??"},
        {std::string_view("\0\x1B[31m\x7F", 7), "??[31m?"},
        {"d\xC3\xA9j\xC3\xA0 \t", "d\xC3\xA9j\xC3\xA0 ?"},  // UTF-8 stays; the space stays
    };
    for (const auto& [name, shown] : cases) EXPECT_EQ(PrintableName(name), shown);
}

}  // namespace
}  // namespace linkdb2txt
