#include "support/locale.h"

#include <gtest/gtest.h>

#include <clocale>

namespace linkdb2txt {
namespace {

TEST(ShortDatePattern, ReducesStrftimePatternsToOrderAndSeparator) {
    struct Case {
        const char* pattern;
        DateOrder order;
        char separator;
    };
    const Case cases[] = {
        {"%m/%d/%y", DateOrder::MonthDayYear, '/'},  // C and POSIX
        {"%m/%d/%Y", DateOrder::MonthDayYear, '/'},
        {"%d.%m.%Y", DateOrder::DayMonthYear, '.'},
        {"%d/%m/%y", DateOrder::DayMonthYear, '/'},
        {"%e-%m-%Y", DateOrder::DayMonthYear, '-'},
        {"%Y-%m-%d", DateOrder::YearMonthDay, '-'},
        {"%F", DateOrder::YearMonthDay, '-'},
        {"%D", DateOrder::MonthDayYear, '/'},
        {"%Od.%Om.%Ey", DateOrder::DayMonthYear, '.'},
        // Unusable patterns fall back to month/day/year with "/".
        {"", DateOrder::MonthDayYear, '/'},
        {"%d %B %Y", DateOrder::MonthDayYear, '/'},
        {"%Y\xE5\xB9\xB4%m\xE6\x9C\x88%d\xE6\x97\xA5", DateOrder::MonthDayYear, '/'},
        {"%d/%d/%d", DateOrder::MonthDayYear, '/'},
        {"%m/%d", DateOrder::MonthDayYear, '/'},
        {"%", DateOrder::MonthDayYear, '/'},
    };
    for (const Case& c : cases) {
        const ShortDateFormat f = ShortDateFormatFromPattern(c.pattern);
        EXPECT_EQ(f.order, c.order) << c.pattern;
        EXPECT_EQ(f.separator, c.separator) << c.pattern;
    }
}

TEST(ShortDatePattern, TheCLocaleIsMonthDayYearWithSlash) {
    const char* previous = std::setlocale(LC_TIME, nullptr);
    std::string saved = previous != nullptr ? previous : "C";
    std::setlocale(LC_TIME, "C");
    const ShortDateFormat f = CurrentShortDateFormat();
    std::setlocale(LC_TIME, saved.c_str());
    EXPECT_EQ(f.order, DateOrder::MonthDayYear);
    EXPECT_EQ(f.separator, '/');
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

}  // namespace
}  // namespace linkdb2txt
