#include "support/text.h"

#include <gtest/gtest.h>

#include <clocale>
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

// The stream names fold alike whatever the user's locale: an ASCII i is
// an i, and neither the dotted capital I nor the dotless i (in
// Windows-1254 or UTF-8) stands in for it.  Checked in the test's own
// locale and, where the system has them, in Turkish ones, where a
// comparison by the locale would fold 'I' to the dotless i.
TEST(CompareText, FoldsTheStreamNamesTheSameInEveryLocale) {
    struct Case {
        std::string_view a;
        std::string_view b;
        bool same;
    };
    const Case cases[] = {
        {"VERSION", "Version", true},
        {"version", "Version", true},
        {"vErSiOn", "VERSION", true},
        {"DATA", "Data", true},
        {"data", "Data", true},
        {"VERS\xDDON", "Version", false},      // Windows-1254 dotted capital I
        {"vers\xFDon", "Version", false},      // Windows-1254 dotless i
        {"VERS\xC4\xB0ON", "Version", false},  // U+0130 in UTF-8
        {"vers\xC4\xB1on", "Version", false},  // U+0131 in UTF-8
        {"VERS\xDDON", "vers\xFDon", true},    // as Latin-1's Y acute, capital and small
        {"\xC4\xB0", "\xC4\xB1", false},       // and UTF-8's stay apart: B0, B1 are no letters
    };
    const char* const saved = std::setlocale(LC_ALL, nullptr);
    const std::string restore = saved != nullptr ? saved : "C";
    for (const char* locale : {"", "tr_TR.ISO-8859-9", "tr_TR.UTF-8"}) {
        if (*locale != '\0' && std::setlocale(LC_ALL, locale) == nullptr) continue;
        for (const Case& c : cases) {
            EXPECT_EQ(CompareText(c.a, c.b) == 0, c.same)
                << c.a << " / " << c.b << " in "
                << (*locale != '\0' ? locale : "the test's locale");
        }
    }
    std::setlocale(LC_ALL, restore.c_str());
}

TEST(PrintableText, ShowsEachControlAsAQuestionMark) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"plain name.col", "plain name.col"},
        {"two\nlines\r\n", "two?lines??"},
        {std::string_view("\0\x1B[31m\x7F", 7), "??[31m?"},
        {"d\xC3\xA9j\xC3\xA0 \t", "d\xC3\xA9j\xC3\xA0 ?"},  // UTF-8 stays; the space stays
        // C1 controls in UTF-8, one '?' each: NEL, CSI; U+00A0 and U+00B7 stay.
        {"a\xC2\x85"
         "b\xC2\x9B"
         "31m",
         "a?b?31m"},
        {"\xC2\x80\xC2\x9F\xC2\xA0\xC2\xB7", "??\xC2\xA0\xC2\xB7"},
        // A lone C2 at the end, and C2 before a byte that is no C1, stay.
        {"x\xC2", "x\xC2"},
        {"\xC2\xC2\x85", "\xC2?"},
        // Windows-1252 bytes alone are no UTF-8 C1 control.
        {"\x85\x9B", "\x85\x9B"},
    };
    for (const auto& [text, shown] : cases) {
        EXPECT_EQ(PrintableText(text), shown);
        EXPECT_EQ(PrintableName(text), shown);  // file names in reports: the same rule
    }
}

}  // namespace
}  // namespace linkdb2txt
