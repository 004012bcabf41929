#include "support/locale.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <utility>

#include "glibc_patterns.h"
#include "testlib/platform.h"

namespace linkdb2txt {
namespace {

namespace p = testing_patterns;

constexpr auto kMdy = DateOrder::MonthDayYear;
constexpr auto kDmy = DateOrder::DayMonthYear;
constexpr auto kYmd = DateOrder::YearMonthDay;

// One row of a syntax table: a date pattern and what it reduces to.
struct PatternCase {
    const char* pattern;  // strftime pattern or Windows picture
    DateOrder order;      // expected field order
    char separator;       // expected separator
};

// Checks every row against reduce(pattern), the reducer under test.
template <std::size_t N, typename Reduce>
void ExpectReductions(const PatternCase (&cases)[N], Reduce reduce) {
    for (const PatternCase& c : cases) {
        const ShortDateFormat f = reduce(c.pattern);
        EXPECT_EQ(f.order, c.order) << c.pattern;
        EXPECT_EQ(f.separator, c.separator) << c.pattern;
    }
}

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
    const PatternCase cases[] = {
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
    ExpectReductions(cases, [](const char* pattern) {
        return ShortDateFormatFromPatterns(pattern, "%H:%M:%S");
    });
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

TEST(WindowsShortDatePattern, ReducesTheShortDatePatternsOfWindowsLocales) {
    struct Case {
        const char* locale;   // where the picture comes from
        const char* pattern;  // LOCALE_SSHORTDATE
        DateOrder order;
        char separator;
    };
    const Case cases[] = {
        {"en-US", "M/d/yyyy", kMdy, '/'},
        {"de-DE", "dd.MM.yyyy", kDmy, '.'},
        {"fr-FR", "dd/MM/yyyy", kDmy, '/'},
        {"en-GB", "dd/MM/yyyy", kDmy, '/'},
        {"ja-JP", "yyyy/MM/dd", kYmd, '/'},
        {"zh-CN", "yyyy/M/d", kYmd, '/'},
        {"ko-KR", "yyyy-MM-dd", kYmd, '-'},
        {"hu-HU", "yyyy. MM. dd.", kYmd, '.'},  // blank dropped, closing dot ignored
        {"cs-CZ", "dd.MM.yyyy", kDmy, '.'},
        {"nl-NL", "d-M-yyyy", kDmy, '-'},
        {"fi-FI", "d.M.yyyy", kDmy, '.'},
        {"sv-SE", "yyyy-MM-dd", kYmd, '-'},
        {"pl-PL", "dd.MM.yyyy", kDmy, '.'},
        {"lv-LV", "dd.MM.yyyy", kDmy, '.'},
        {"fa-IR", "dd/MM/yyyy", kDmy, '/'},
        // A month name: no numeric date, the C date.
        {"custom", "dd-MMM-yy", kMdy, '/'},
    };
    for (const Case& c : cases) {
        const ShortDateFormat f = ShortDateFormatFromWindowsPattern(c.pattern, ":");
        EXPECT_EQ(f.order, c.order) << c.locale << ' ' << c.pattern;
        EXPECT_EQ(f.separator, c.separator) << c.locale << ' ' << c.pattern;
        EXPECT_EQ(f.time_separator, ':') << c.locale << ' ' << c.pattern;
    }
}

TEST(WindowsShortDatePattern, ReadsPictureSyntaxAndFallsBackOnIncompletePatterns) {
    const PatternCase cases[] = {
        {"M/d/yyyy", kMdy, '/'},
        {"dd.MM.yyyy", kDmy, '.'},
        {"d.M.yyyy", kDmy, '.'},
        {"dd/MM/yy", kDmy, '/'},
        {"yyyy-MM-dd", kYmd, '-'},
        {"yyyy/M/d", kYmd, '/'},
        {"yyyy. M. d.", kYmd, '.'},
        {"d/M/y", kDmy, '/'},
        {"yyyyy|MM|dd", kYmd, '|'},  // any run of y is the year
        // Quoted text is literal, picture letters too; '' is one quote.
        {"'Day' d/M/yyyy", kDmy, '/'},
        {"'d'd/M/yyyy", kDmy, '/'},
        {"d'.'M'.'yyyy", kDmy, '.'},
        {"dd''MM''yyyy", kDmy, '\''},     // the quote is the separator
        {"dd'''.'MM.yyyy", kDmy, '/'},    // a quote and a dot: two bytes
        {"dd'it''s'MM.yyyy", kDmy, '/'},  // '' inside quotes; letters, no separator
        {"dd.MM.yyyy 'x", kDmy, '.'},     // an unclosed quote runs to the end
        {"gg y/M/d", kYmd, '/'},          // the era is no field
        {"dd.MM.yyyy h", kDmy, '.'},      // other letters are literal
        // The fields stand, but the text between the first two is no
        // separator: "/".
        {"d'x'M'x'yyyy", kDmy, '/'},  // a letter
        {"dd MM yyyy", kDmy, '/'},
        {"ddMMyyyy", kDmy, '/'},
        {"d.-M.-yyyy", kDmy, '/'},
        {"yyyy\xE5\xB9\xB4M\xE6\x9C\x88" "d\xE6\x97\xA5", kYmd, '/'},  // yyyy年M月d日
        {"yyyy.gg.MM.dd", kYmd, '/'},  // the era in between
        // Unusable pictures fall back to month/day/year with "/".
        {"", kMdy, '/'},
        {"dd.MM", kMdy, '/'},
        {"dddd, MMMM d, yyyy", kMdy, '/'},
        {"ddd d.M.yyyy", kMdy, '/'},  // a weekday name beside numeric fields
        {"d.MMMM.yyyy", kMdy, '/'},
        {"Day d/M/yyyy", kMdy, '/'},  // unquoted, the y of Day is a year
        {"dd.mm.yyyy", kMdy, '/'},    // m is no month
        {"dd'.MM.yyyy", kMdy, '/'},   // all after the open quote is literal
        {"dd/dd/yyyy", kMdy, '/'},
        {"MM/dd/yyyy/yy", kMdy, '/'},
        {"yyyy-dd-MM", kMdy, '/'},
    };
    ExpectReductions(cases, [](const char* pattern) {
        return ShortDateFormatFromWindowsPattern(pattern, ":");
    });
}

TEST(WindowsShortDatePattern, TakesTheTimeSeparatorTextByTheSameRule) {
    const std::pair<const char*, char> cases[] = {
        {":", ':'},
        {".", '.'},
        {" : ", ':'},
        {" . ", '.'},
        {"-", '-'},
        {"h", ':'},              // a letter
        {"0", ':'},              // a digit
        {"", ':'},
        {"::", ':'},             // two bytes
        {":.", ':'},
        {"\xE6\x99\x82", ':'},  // 時: several bytes
    };
    for (const auto& [text, separator] : cases) {
        EXPECT_EQ(ShortDateFormatFromWindowsPattern("dd.MM.yyyy", text).time_separator, separator)
            << '"' << text << '"';
    }
    // A picture that falls back keeps its time separator.
    const ShortDateFormat f = ShortDateFormatFromWindowsPattern("dd-MMM-yy", ".");
    EXPECT_EQ(f.order, kMdy);
    EXPECT_EQ(f.separator, '/');
    EXPECT_EQ(f.time_separator, '.');
}

TEST(ShortDatePattern, TheCLocaleIsMonthDayYearWithSlash) {
    if (testlib::kOnWindows) {
        GTEST_SKIP() << "on Windows the format comes from the regional settings, not LC_TIME";
    }
    const char* previous = std::setlocale(LC_TIME, nullptr);
    std::string saved = previous != nullptr ? previous : "C";
    std::setlocale(LC_TIME, "C");
    const ShortDateFormat f = CurrentShortDateFormat().format;
    std::setlocale(LC_TIME, saved.c_str());
    EXPECT_EQ(f.order, DateOrder::MonthDayYear);
    EXPECT_EQ(f.separator, '/');
    EXPECT_EQ(f.time_separator, ':');
}

}  // namespace
}  // namespace linkdb2txt
