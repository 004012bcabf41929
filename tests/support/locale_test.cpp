#include "support/locale.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <utility>

#include "glibc_patterns.h"

namespace linkdb2txt {
namespace {

namespace p = testing_patterns;

constexpr auto kMdy = DateOrder::MonthDayYear;
constexpr auto kDmy = DateOrder::DayMonthYear;
constexpr auto kYmd = DateOrder::YearMonthDay;

TEST(ShortDatePattern, ReducesTheShortDatePatternsOfGlibcLocales) {
    struct Case {
        p::LocalePatterns locale;
        DateOrder order;
        char separator;
        char time_separator;
    };
    const Case cases[] = {
        {p::kC, kMdy, '/', ':'},
        {p::kEnUS, kMdy, '/', ':'},  // %r is %I:%M:%S %p
        {p::kEnGB, kDmy, '/', ':'},  // %T is %H:%M:%S
        {p::kDeDE, kDmy, '.', ':'},
        {p::kFrCA, kYmd, '-', ':'},
        {p::kCsCZ, kDmy, '.', ':'},  // glibc's "-" flag: no padding
        {p::kCaES, kDmy, '/', ':'},
        {p::kHiIN, kDmy, '/', ':'},
        // Multi-byte unit words between the fields: "/" in their order, as
        // users of these locales write the dates of their files.
        {p::kJaJP, kYmd, '/', ':'},
        {p::kKoKR, kYmd, '/', ':'},
        {p::kZhCN, kYmd, '/', ':'},
        {p::kSlSI, kDmy, '.', ':'},  // the blank after the dot is dropped
        {p::kLvLV, kYmd, '.', ':'},  // the closing dot is no field separator
        {p::kFiFI, kDmy, '.', '.'},
        {p::kBgBG, kDmy, '.', ':'},  // %e is a day; %k an hour
        {p::kSqAL, kDmy, '.', ':'},
        {p::kFoFO, kDmy, '/', ':'},  // the first separator is the one used
        {p::kUgCN, kDmy, '-', ':'},  // conversions before the first field do not matter
        {p::kFaIR, kYmd, '/', ':'},  // the O modifier
        // Year/day/month is not an order the dates are written in, and a
        // month by name is no numeric date: the C locale's date, while the
        // time separator still counts.
        {p::kCeRU, kMdy, '/', ':'},
        {p::kEuES, kMdy, '/', ':'},
        {p::kNbNO, kMdy, '/', '.'},
    };
    for (const Case& c : cases) {
        const ShortDateFormat f = ShortDateFormatFromPatterns(c.locale.date, c.locale.time);
        EXPECT_EQ(f.order, c.order) << c.locale.name;
        EXPECT_EQ(f.separator, c.separator) << c.locale.name;
        EXPECT_EQ(f.time_separator, c.time_separator) << c.locale.name;
    }
}

TEST(ShortDatePattern, ReadsConversionSyntaxAndFallsBackOnIncompletePatterns) {
    struct Case {
        const char* pattern;
        DateOrder order;
        char separator;
    };
    const Case cases[] = {
        {"%m/%d/%Y", kMdy, '/'},
        {"%d/%m/%y", kDmy, '/'},
        {"%e-%m-%Y", kDmy, '-'},
        {"%F", kYmd, '-'},
        {"%D", kMdy, '/'},
        {"%Od.%Om.%Ey", kDmy, '.'},
        // Flags, several of them, a width, and a flag before a modifier.
        {"%_d.%0m.%^Y", kDmy, '.'},
        {"%#d|%-_m|%Y", kDmy, '|'},
        {"%10Y-%2m-%-2d", kYmd, '-'},
        {"%-Od/%-Om/%Oy", kDmy, '/'},
        {"%C%y.%m.%d", kYmd, '.'},  // the century is no field of its own
        // %% writes a percent sign; %n and %t are blanks.
        {"%d%%%m%%%Y", kDmy, '%'},
        {"%d%t.%n%m.%Y", kDmy, '.'},
        // The fields stand, but the text between the first two is no
        // separator: "/".
        {"%d %m %Y", kDmy, '/'},
        {"%d%m%Y", kDmy, '/'},
        {"%dx%mx%Y", kDmy, '/'},
        {"%d0%m0%Y", kDmy, '/'},
        {"%d.-%m.-%Y", kDmy, '/'},
        {"%d%a.%m.%Y", kDmy, '/'},  // another conversion in between
        // Unusable patterns fall back to month/day/year with "/".
        {"", kMdy, '/'},
        {"%d.%B.%Y", kMdy, '/'},
        {"%d %B %Y", kMdy, '/'},
        {"%d/%d/%d", kMdy, '/'},
        {"%d/%m/%Y/%y", kMdy, '/'},
        {"%m/%d", kMdy, '/'},
        {"%Y-%d-%m", kMdy, '/'},
        {"%", kMdy, '/'},
        {"%d.%m.%-", kMdy, '/'},
    };
    for (const Case& c : cases) {
        const ShortDateFormat f = ShortDateFormatFromPatterns(c.pattern, "%H:%M:%S");
        EXPECT_EQ(f.order, c.order) << c.pattern;
        EXPECT_EQ(f.separator, c.separator) << c.pattern;
    }
}

TEST(ShortDatePattern, TakesTheTimeSeparatorBetweenHourAndMinute) {
    const std::pair<const char*, char> cases[] = {
        {"%H:%M:%S", ':'},
        {"%T", ':'},
        {"%R", ':'},
        {"%r", ':'},
        {"%H.%M.%S", '.'},
        {"%I.%M %p", '.'},
        {"%p%I.%M.%S %Z", '.'},
        {"%k.%M", '.'},
        {"%l.%M %p", '.'},
        {"%OH-%OM", '-'},
        {"%_H . %M", '.'},
        {"%H:%M.%S", ':'},           // only hour and minute count
        {"%k h %M", ':'},            // a letter
        {"%H%M%S", ':'},             // nothing
        {"%H %M", ':'},              // only a blank
        {"%H\xE6\x99\x82%M", ':'},  // several bytes
        {"%M.%S", ':'},              // no hour
        {"%H.%S", ':'},              // no minute after the hour
        {"%H%p.%M", ':'},            // another conversion in between
        {"", ':'},
    };
    for (const auto& [pattern, separator] : cases) {
        EXPECT_EQ(ShortDateFormatFromPatterns("%d.%m.%Y", pattern).time_separator, separator)
            << pattern;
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
    EXPECT_EQ(f.time_separator, ':');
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
