#include "dates/date_time.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dates/date_pattern.h"
#include "glibc_patterns.h"
#include "testlib/short_dates.h"
#include "testlib/test_names.h"

namespace linkdb2txt {
namespace {

using testlib::kDmyDot;
using testlib::kMdySlash;
using testlib::kYmdDash;
using testlib::Render;

// A separator outside ASCII (the middle dot of Windows-1252).
constexpr ShortDateFormat kDmyMiddleDot{DateOrder::kDayMonthYear, '\xB7'};

TEST(DateTime, EncodeMatchesKnownDayCounts) {
    struct Case {
        int y, m, d;
        double days;
    };
    const Case cases[] = {
        {1899, 12, 30, 0},       {1899, 12, 31, 1},     {1900, 1, 1, 2},
        {1900, 3, 1, 61},  // 1900 is no leap year here (proleptic Gregorian)
        {2000, 2, 29, 36585},    {2026, 12, 16, 46372}, {1, 1, 1, -693593},
        {9999, 12, 31, 2958465}, {1899, 12, 29, -1},
    };
    for (const Case& c : cases) {
        DateTime v = -99;
        ASSERT_TRUE(TryEncodeDate(c.y, c.m, c.d, v)) << c.y << "-" << c.m << "-" << c.d;
        EXPECT_EQ(v, c.days) << c.y << "-" << c.m << "-" << c.d;
        const CivilDate back = DecodeDate(v);
        EXPECT_EQ(back.year, c.y);
        EXPECT_EQ(back.month, c.m);
        EXPECT_EQ(back.day, c.d);
    }
}

TEST(DateTime, EncodeRejectsDaysThatDoNotExist) {
    const int cases[][3] = {{1900, 2, 29}, {2023, 2, 29}, {2024, 4, 31}, {2024, 13, 1},
                            {2024, 0, 1},  {2024, 1, 0},  {0, 1, 1},     {10000, 1, 1}};
    for (const auto& c : cases) {
        DateTime v = 7;
        EXPECT_FALSE(TryEncodeDate(c[0], c[1], c[2], v)) << c[0] << "-" << c[1] << "-" << c[2];
        EXPECT_EQ(v, 7);
    }
}

// Every day DecodeDate turns into a date, walked from the base date both
// ways beside a calendar kept by hand (proleptic Gregorian, astronomical
// years: year 0 and the years before it included).  A fraction of a day
// changes nothing, toward zero on either side of the base date; rendered,
// a year outside 1 to 9999 shows as 0000.
TEST(DateTime, DecodeWalksTheCalendarDayByDay) {
    constexpr int kRange = 3000000;  // DecodeDate pins values of this size and more
    auto leap = [](int y) { return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0); };
    auto month_days = [&leap](int y, int m) {
        constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        return m == 2 && leap(y) ? 29 : kDays[m - 1];
    };
    auto step = [&month_days](CivilDate d, int by) {
        d.day += by;
        if (d.day > month_days(d.year, d.month)) {
            d.day = 1;
            if (++d.month > 12) d.month = 1, ++d.year;
        } else if (d.day < 1) {
            if (--d.month < 1) d.month = 12, --d.year;
            d.day = month_days(d.year, d.month);
        }
        return d;
    };
    auto check = [](DateTime value, const CivilDate& expected) {
        const CivilDate got = DecodeDate(value);
        if (got.year != expected.year || got.month != expected.month || got.day != expected.day) {
            ADD_FAILURE() << value << ": " << got.year << '-' << got.month << '-' << got.day
                          << " instead of " << expected.year << '-' << expected.month << '-'
                          << expected.day;
            return false;
        }
        return true;
    };
    auto check_day = [&check](int n, const CivilDate& expected) {
        if (!check(n, expected)) return false;
        if (n % 997 == 0) {
            if (!check(n < 0 ? n - 0.75 : n + 0.75, expected)) return false;
            char text[kShortDateLength];
            char expected_text[40];
            const int year = expected.year >= 1 && expected.year <= 9999 ? expected.year : 0;
            std::snprintf(expected_text, sizeof expected_text, "%04d-%02d-%02d", year,
                          expected.month, expected.day);
            EXPECT_EQ(std::string(text, FormatShortDate(n, kYmdDash, text)), expected_text) << n;
        }
        return true;
    };
    CivilDate date{1899, 12, 30};
    for (int n = 0; n < kRange; ++n, date = step(date, 1)) {
        if (!check_day(n, date)) return;
    }
    date = {1899, 12, 29};
    for (int n = -1; n > -kRange; --n, date = step(date, -1)) {
        if (!check_day(n, date)) return;
    }
}

TEST(DateTime, RendersTwoDigitDayAndMonthAndFourDigitYear) {
    EXPECT_EQ(Render(0, kMdySlash), "12/30/1899");
    EXPECT_EQ(Render(46372.75, kMdySlash), "12/16/2026");  // the time is not shown
    EXPECT_EQ(Render(46372.75, kDmyDot), "16.12.2026");
    EXPECT_EQ(Render(46372.75, kYmdDash), "2026-12-16");
    EXPECT_EQ(Render(-693593, kMdySlash), "01/01/0001");
    // Before the base date the fraction is subtracted: -1.25 is still 29 Dec.
    EXPECT_EQ(Render(-1.25, kMdySlash), "12/29/1899");
}

// No exact one-byte form for anything outside ASCII: the pictures below
// need none.
std::optional<char> NoAnsiByte(std::string_view) { return std::nullopt; }

// Day and month have the widths of the locale's pattern, the year always
// four digits, also where the pattern has two.
TEST(DateTime, RendersTheWidthsOfTheLocalesPattern) {
    namespace p = testing_patterns;
    auto glibc = [](const p::LocalePatterns& l) {
        return ShortDateFormatFromPatterns(l.date, l.time).format;
    };
    auto windows = [](const char* picture) {
        return ShortDateFormatFromWindowsPattern(picture, ":", NoAnsiByte).format;
    };
    constexpr DateTime kJan5 = 36530;        // 5 January 2000
    constexpr DateTime kDec31 = 36891;       // 31 December 2000
    constexpr DateTime kOct10 = 40461;       // 10 October 2010
    constexpr DateTime kJan5Of2003 = 37626;  // 5 January 2003
    auto mdy = [](const char* date_pattern) {
        return ShortDateFormatFromPatterns(date_pattern, "%H:%M:%S").format;
    };
    struct Case {
        const char* pattern;  // where the format comes from
        ShortDateFormat format;
        DateTime value;
        const char* expected;
    };
    const Case cases[] = {
        {"C", glibc(p::kC), kJan5, "01/05/2000"},
        {"C", glibc(p::kC), 0, "12/30/1899"},
        {"cs_CZ", glibc(p::kCsCZ), kJan5, "5.1.2000"},
        {"cs_CZ", glibc(p::kCsCZ), kDec31, "31.12.2000"},
        {"cs_CZ", glibc(p::kCsCZ), -693593, "1.1.0001"},
        {"de_DE", glibc(p::kDeDE), kJan5, "05.01.2000"},
        {"en_GB", glibc(p::kEnGB), kDec31, "31/12/2000"},  // %y: still four digits
        {"en_GB", glibc(p::kEnGB), 0, "30/12/1899"},
        {"sa_IN", glibc(p::kSaIN), kJan5, "5-01-2000"},
        {"bg_BG", glibc(p::kBgBG), kJan5, "5.01.2000"},
        {"ne_NP", glibc(p::kNeNP), kJan5, "2000/1/5"},
        {"brx_IN", glibc(p::kBrxIN), kJan5, "1/5/2000"},
        {"M/d/yyyy", windows("M/d/yyyy"), kJan5, "1/5/2000"},
        {"M/d/yyyy", windows("M/d/yyyy"), kDec31 - 29.75, "12/1/2000"},
        // Two-digit days and months keep both digits without padding.
        {"d.M.yyyy", windows("d.M.yyyy"), kOct10, "10.10.2010"},
        {"d.M.yyyy", windows("d.M.yyyy"), kOct10 - 9, "1.10.2010"},
        {"yyyy/M/d", windows("yyyy/M/d"), kOct10 + 0.5, "2010/10/10"},
        {"dd/MM/yy", windows("dd/MM/yy"), kJan5, "05/01/2000"},
        {"yyyy/M/d", windows("yyyy/M/d"), kDec31, "2000/12/31"},
        {"d.MM.yyyy", windows("d.MM.yyyy"), -1.5, "29.12.1899"},
        // Month, day and year with the day's and the month's widths
        // unequal, both ways round: a pad flag given to the wrong field
        // shows.
        {"%m/%-d/%Y", mdy("%m/%-d/%Y"), kJan5Of2003, "01/5/2003"},
        {"%-m/%d/%Y", mdy("%-m/%d/%Y"), kJan5Of2003, "1/05/2003"},
        {"MM/d/yyyy", windows("MM/d/yyyy"), kJan5Of2003, "01/5/2003"},
        {"M/dd/yyyy", windows("M/dd/yyyy"), kJan5Of2003, "1/05/2003"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Render(c.value, c.format), c.expected) << c.pattern << ' ' << c.value;
    }
}

struct ParseCase {
    const char* text;
    ShortDateFormat format;
    bool parses;
    double expected;  // days, when it parses
};

// Shown beside the row's name in test listings and failures: the text and
// the pattern's order and separator, not the bytes of the struct.
void PrintTo(const ParseCase& c, std::ostream* os) {
    *os << '"' << c.text << "\" order " << static_cast<int>(c.format.order) << " separator '"
        << c.format.separator << "'";
}

// The readers of the date alone take and refuse what TryParseDateTime does,
// and give the integer part of its value (toward zero, so -1.25 is day -1).
// A ShortDateReader reads the text twice, the second time from what it
// kept of the first.
void ExpectDateOnlyReadersAgree(std::string_view text, const ShortDateFormat& format, bool parses,
                                double expected) {
    DayNumber days = -12345;
    EXPECT_EQ(TryParseDate(text, format, days), parses) << '"' << text << '"';
    EXPECT_EQ(days, parses ? static_cast<DayNumber>(expected) : -12345) << '"' << text << '"';
    ShortDateReader reader(format);
    for (const char* const time : {"first", "again"}) {
        DayNumber read = -12345;
        EXPECT_EQ(reader.Read(text, read), parses) << '"' << text << "\" " << time;
        EXPECT_EQ(read, days) << '"' << text << "\" " << time;
    }
}

class ParseDateTime : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseDateTime, FollowsTheShortDateGrammar) {
    const ParseCase& c = GetParam();
    DateTime value = -12345;
    EXPECT_EQ(TryParseDateTime(c.text, c.format, value), c.parses) << '"' << c.text << '"';
    if (c.parses) {
        EXPECT_NEAR(value, c.expected, 1e-9) << c.text;
    } else {
        EXPECT_EQ(value, -12345) << "a failed parse must leave the value alone: " << c.text;
    }
    ExpectDateOnlyReadersAgree(c.text, c.format, c.parses, c.expected);
}

constexpr double kDec16 = 46372;
constexpr double kJan1 = 36526;   // 1 January 2000
constexpr double kDec31 = 36891;  // 31 December 2000
constexpr double kHour = 1.0 / 24;
constexpr double kMinute = kHour / 60;
constexpr double kSecond = kMinute / 60;

INSTANTIATE_TEST_SUITE_P(
    Cases, ParseDateTime,
    ::testing::Values(
        ParseCase{"12/16/2026", kMdySlash, true, kDec16},
        ParseCase{"  12/16/2026 \t", kMdySlash, true, kDec16},
        ParseCase{"1/2/2026", kMdySlash, true, 46024},
        ParseCase{"16.12.2026", kDmyDot, true, kDec16},
        ParseCase{"2026-12-16", kYmdDash, true, kDec16},
        ParseCase{"12/16/26", kMdySlash, true, kDec16},
        ParseCase{"12/16/68", kMdySlash, true, kDec16 + 42 * 365 + 11},  // 2068
        ParseCase{"1/1/69", kMdySlash, true, 25204},                     // 1969
        ParseCase{"1/1/0", kMdySlash, true, 36526},                      // 2000
        ParseCase{"12/30/1899", kMdySlash, true, 0}, ParseCase{"1/1/1800", kMdySlash, true, -36522},
        ParseCase{"12/16/2026 14:07", kMdySlash, true, kDec16 + 14 * kHour + 7 * kMinute},
        ParseCase{"12/16/2026 14:07:13", kMdySlash, true,
                  kDec16 + 14 * kHour + 7 * kMinute + 13 * kSecond},
        ParseCase{"12/16/2026 2:07 PM", kMdySlash, true, kDec16 + 14 * kHour + 7 * kMinute},
        ParseCase{"12/16/2026 12:00 am", kMdySlash, true, kDec16},
        ParseCase{"12/16/2026 12:30pM", kMdySlash, true, kDec16 + 12.5 * kHour},
        ParseCase{"12/29/1899 06:00", kMdySlash, true, -1.25}, ParseCase{"", kMdySlash, false, 0},
        ParseCase{"   ", kMdySlash, false, 0}, ParseCase{"12/16", kMdySlash, false, 0},
        ParseCase{"12-16-2026", kMdySlash, false, 0}, ParseCase{"16.12.2026", kMdySlash, false, 0},
        ParseCase{"13/16/2026", kMdySlash, false, 0}, ParseCase{"2/29/2023", kMdySlash, false, 0},
        ParseCase{"1/1/000", kMdySlash, false, 0}, ParseCase{"1/1/10000", kMdySlash, false, 0},
        ParseCase{"1/1/99999999999999999999", kMdySlash, false, 0},
        ParseCase{"12/16/2026x", kMdySlash, false, 0},
        ParseCase{"12/16/202614:07", kMdySlash, false, 0},
        ParseCase{"12/16/2026 24:00", kMdySlash, false, 0},
        ParseCase{"12/16/2026 13:00 PM", kMdySlash, false, 0},
        ParseCase{"12/16/2026 0:00 AM", kMdySlash, false, 0},
        ParseCase{"12/16/2026 14:7", kMdySlash, false, 0},
        ParseCase{"12/16/2026 14:07:60", kMdySlash, false, 0},
        ParseCase{"12/16/2026 14:07 XM", kMdySlash, false, 0},
        ParseCase{"12/16/2026 14", kMdySlash, false, 0},
        ParseCase{"Dec 16, 2026", kMdySlash, false, 0},
        // The common shape at the edges of its widths: one- and two-digit
        // days, months and hours, 16 to 19 bytes with a time.
        ParseCase{"1/1/2000 0:00:00", kMdySlash, true, kJan1},
        ParseCase{"12/31/2000 23:59:59", kMdySlash, true, kDec31 + 86399 * kSecond},
        ParseCase{"9/9/2009 9:09:09", kMdySlash, true, 40065 + (9 * 3600 + 9 * 60 + 9) * kSecond},
        ParseCase{"10/10/2010 10:10:10", kMdySlash, true, 40461 + 36610 * kSecond},
        ParseCase{"01/02/2000 03:04:05", kMdySlash, true, kJan1 + 1 + 11045 * kSecond},
        ParseCase{"1.1.2000 0:00:00", kDmyDot, true, kJan1},
        ParseCase{"31.12.2000 23:59:59", kDmyDot, true, kDec31 + 86399 * kSecond},
        ParseCase{"10.10.2010", kDmyDot, true, 40461},
        ParseCase{"2000-1-1 0:00:00", kYmdDash, true, kJan1},
        ParseCase{"2000-1-31 1:00:00", kYmdDash, true, 36556 + kHour},
        ParseCase{"2000-10-1 1:00:00", kYmdDash, true, 36800 + kHour},
        ParseCase{"2000-12-31 23:59:59", kYmdDash, true, kDec31 + 86399 * kSecond},
        ParseCase{"31\xB7"
                  "12\xB7"
                  "2000 10:22:33",
                  kDmyMiddleDot, true, kDec31 + 10 * kHour + 22 * kMinute + 33 * kSecond},
        ParseCase{"12/29/1899 06:00:00", kMdySlash, true, -1.25},
        ParseCase{"2/29/2000 12:00:00", kMdySlash, true, 36585.5},
        // Shapes the shortcut leaves to the general grammar.
        ParseCase{"1/1/2000  1:00:00", kMdySlash, true, kJan1 + kHour},
        ParseCase{"1/1/2000 1:00:00 PM", kMdySlash, true, kJan1 + 13 * kHour},
        ParseCase{"1/1/2000 1:00", kMdySlash, true, kJan1 + kHour},
        // Fields out of range in the common shape.
        ParseCase{"2/29/1900 12:00:00", kMdySlash, false, 0},
        ParseCase{"4/31/2000 0:00:00", kMdySlash, false, 0},
        ParseCase{"1/0/2000 1:00:00", kMdySlash, false, 0},
        ParseCase{"0/1/2000 1:00:00", kMdySlash, false, 0},
        ParseCase{"13/1/2000 1:00:00", kMdySlash, false, 0},
        ParseCase{"1/1/0000 1:00:00", kMdySlash, false, 0},
        ParseCase{"12/16/2026 24:00:00", kMdySlash, false, 0},
        ParseCase{"12/16/2026 29:00:00", kMdySlash, false, 0},
        ParseCase{"12/16/2026 23:60:00", kMdySlash, false, 0},
        ParseCase{"12/16/2026 23:00:60", kMdySlash, false, 0},
        ParseCase{"12/16/2026 2:00:00 AM", kMdySlash, true, kDec16 + 2 * kHour},
        ParseCase{"12/16/2026 0:00:00 AM", kMdySlash, false, 0},
        // The time alone decides whether the text is a date: the readers of
        // the date check it without adding it up.
        ParseCase{"12/16/2026 19:59:59", kMdySlash, true, kDec16 + 71999 * kSecond},
        ParseCase{"12/16/2026 20:00:00", kMdySlash, true, kDec16 + 20 * kHour},
        ParseCase{"12/16/2026 09:05:01", kMdySlash, true, kDec16 + 32701 * kSecond},
        ParseCase{"12/16/2026 25:00:00", kMdySlash, false, 0},
        ParseCase{"12/16/2026 30:00:00", kMdySlash, false, 0},
        ParseCase{"12/16/2026 1:60:00", kMdySlash, false, 0},
        ParseCase{"12/16/2026 1:00:60", kMdySlash, false, 0},
        ParseCase{"12/16/2026 9:5:01", kMdySlash, false, 0},
        ParseCase{"12/16/2026 x1:00:00", kMdySlash, false, 0},
        ParseCase{"12/16/2026x 1:00:00", kMdySlash, false, 0},
        ParseCase{"12/16/2026 1:00:00x", kMdySlash, false, 0},
        // The first and last days, and days before the base date with a
        // time, whose date part is still the day (toward zero).
        ParseCase{"1/1/0001 0:00:00", kMdySlash, true, -693593},
        ParseCase{"12/31/9999 23:59:59", kMdySlash, true, 2958465 + 86399 * kSecond},
        ParseCase{"12/29/1899 23:59:59", kMdySlash, true, -1 - 86399 * kSecond},
        ParseCase{"12/30/1899 23:59:59", kMdySlash, true, 86399 * kSecond},
        ParseCase{"1/1/2000 1:00:00", kDmyDot, false, 0},
        ParseCase{"1.1.2000 1:00:00", kMdySlash, false, 0}),
    [](const ::testing::TestParamInfo<ParseCase>& row) {
        return testlib::CaseName(row.index, row.param.text);
    });

// Most stored dates have one shape ("M/D/YYYY H:MM:SS" in the locale's
// order), which is read by a shortcut.  A blank in front of a text keeps it
// off the shortcut (the general grammar drops the blank), so each text read
// both ways must give the same answer.  The texts are that shape with its
// widths varied (fields of one to three digits, hours to 29, minutes and
// seconds to 60, years of one to five digits) and one or two bytes at a
// time changed to a digit, a separator, a blank, a colon, a letter or a
// byte beside one of those (one more or less, or with the top bit set), or
// cut or lengthened.  The patterns include separators outside ASCII, the
// time's colon, and a blank and a digit, which the shortcut must refuse.
// The readers of the date alone read the same texts (a ShortDateReader
// through all of a pattern's texts, keeping what it reads) and must give
// the date part of the same answer.
TEST(DateTime, TheCommonShapeReadsAsTheGeneralGrammarReadsIt) {
    const ShortDateFormat formats[] = {kMdySlash,
                                       kDmyDot,
                                       kYmdDash,
                                       kDmyMiddleDot,
                                       {DateOrder::kYearMonthDay, '/'},
                                       {DateOrder::kYearMonthDay, '.'},
                                       {DateOrder::kMonthDayYear, '-'},
                                       {DateOrder::kDayMonthYear, ':'},
                                       {DateOrder::kMonthDayYear, ' '},
                                       {DateOrder::kDayMonthYear, '5'}};
    std::uint32_t x = 0x13579BDF;
    auto below = [&x](std::uint32_t n) {
        x = x * 1664525u + 1013904223u;
        return (x >> 8) % n;
    };
    auto number = [&](std::uint32_t limit, std::uint32_t min_width) {
        const std::string digits = std::to_string(below(limit));
        std::string n(digits.size() < min_width ? min_width - digits.size() : 0, '0');
        n.append(digits);
        return n;
    };
    static constexpr char kBytes[] = "0123456789/.-: \tAPMx;,\xB7\xAF\x80\xFF\x00";
    int disagreements = 0;
    for (const ShortDateFormat& format : formats) {
        const std::string sep(1, format.separator);
        ShortDateReader reader(format);
        for (int i = 0; i < 40000; ++i) {
            const std::string a = number(34, below(3) + 1), b = number(34, below(3) + 1);
            const std::string year = number(10100, below(5));
            // Appended piece by piece: GCC 12 misreads a chain of + as an
            // overlapping copy (-Wrestrict).
            const bool ymd = format.order == DateOrder::kYearMonthDay;
            std::string text = ymd ? year : a;
            text += sep;
            text += ymd ? a : b;
            text += sep;
            text += ymd ? b : year;
            if (below(4) != 0) {
                text += ' ';
                text += number(30, below(2) + 1);
                text += ':';
                text += number(61, 2);
                text += ':';
                text += number(61, 2);
            }
            for (int changes = below(3) == 0 ? 2 : 1; changes > 0; --changes) {
                switch (below(5)) {
                    case 0:
                    case 1: {
                        const auto at = below(static_cast<std::uint32_t>(text.size()));
                        text[at] = below(3) == 0 ? static_cast<char>(text[at] + (below(2) ? 1 : -1))
                                                 : kBytes[below(sizeof kBytes - 1)];
                        break;
                    }
                    case 2:
                        text.resize(below(static_cast<std::uint32_t>(text.size()) + 1));
                        break;
                    case 3:
                        text += "0/ :"[below(4)];
                        break;
                    default:
                        break;
                }
                if (text.empty()) break;
            }
            // In a block of its own size, so that a sanitizer sees any read
            // outside it.
            const auto block = std::make_unique<char[]>(text.size());
            std::copy(text.begin(), text.end(), block.get());
            const std::string_view view(block.get(), text.size());
            DateTime quick = -7, general = -7;
            const bool quick_parsed = TryParseDateTime(view, format, quick);
            std::string padded = " ";
            padded += text;
            const bool general_parsed = TryParseDateTime(padded, format, general);
            DayNumber days = -7, kept = -7;
            const bool days_parsed = TryParseDate(view, format, days);
            const bool kept_parsed = reader.Read(view, kept);
            const DayNumber expected_days = quick_parsed ? static_cast<DayNumber>(quick) : -7;
            if (quick_parsed != general_parsed || quick != general || days_parsed != quick_parsed ||
                days != expected_days || kept_parsed != quick_parsed || kept != expected_days) {
                ADD_FAILURE() << '"' << text << "\" separator '" << format.separator
                              << "': " << quick_parsed << ' ' << quick << " vs " << general_parsed
                              << ' ' << general << "; days " << days_parsed << ' ' << days
                              << ", kept " << kept_parsed << ' ' << kept;
                if (++disagreements > 10) return;
            }
        }
    }
}

// A ShortDateReader keeps the day of a date it has read by the date's bytes.
// Texts with those bytes and another time, or another ending, must still be
// read as TryParseDate reads them: refused for a time that does not exist
// or no blank before it, and read the general way for other shapes.  With a
// blank separator, whose dates the common shape leaves to the general
// grammar (which refuses a time after them: the blank before the time is
// taken for a closing separator), nothing may be kept; the time's colon as
// the date's separator is kept like any other.  A date of zero bytes looks
// like a slot not used yet, which must not answer for it.
TEST(ShortDateReader, ADateReadBeforeStillNeedsATimeThatExists) {
    using namespace std::string_view_literals;
    struct Case {
        ShortDateFormat format;
        std::string_view text;
        bool parses;
    };
    const ShortDateFormat blank{DateOrder::kMonthDayYear, ' '};
    const ShortDateFormat colon{DateOrder::kDayMonthYear, ':'};
    const Case cases[] = {
        {kMdySlash, "\0\0\0\0\0\0\0\0 1:00:00"sv, false},
        {kMdySlash, "\0\0\0\0\0\0\0\0"sv, false},
        {kMdySlash, "12/16/2026 14:07:13", true},
        {kMdySlash, "12/16/2026 24:07:13", false},
        {kMdySlash, "12/16/2026 14:60:13", false},
        {kMdySlash, "12/16/2026 14:07:60", false},
        {kMdySlash, "12/16/2026 4:07:13", true},
        {kMdySlash, "12/16/2026x4:07:13", false},
        {kMdySlash, "12/16/2026 x4:07:13", false},
        {kMdySlash, "12/16/2026", true},
        {kMdySlash, "12/16/2026 4:07:13 PM", true},
        {kMdySlash, "12/16/2026 13:07:13 PM", false},
        {kMdySlash, "12/16/2026  4:07:13", true},
        {kMdySlash, "12/16/2026 14.07.13", false},
        {kMdySlash, "1/6/2026 14:07:13", true},
        {kMdySlash, "1/6/2026 14:07:1", false},
        {kMdySlash, "1/6/2026/ 4:07:13", true},
        {kDmyDot, "16.12.2026 14:07:13", true},
        {kDmyDot, "16.12.2026 24:00:00", false},
        {kYmdDash, "2026-12-16 14:07:13", true},
        {kYmdDash, "2026-12-16 24:07:13", false},
        {kYmdDash, "2026-12-6 4:07:13", true},
        {kYmdDash, "2026-12-6 4:7:13", false},
        {blank, "12 16 2026", true},
        {blank, "12 16 2026 14:07:13", false},
        {blank, "12 16 2026", true},
        {colon, "16:12:2026 14:07:13", true},
        {colon, "16:12:2026 24:07:13", false},
        {colon, "16:12:2026 14:07", true},
        {colon, "16:12:2026:14:07:13", false},
    };
    ShortDateReader mdy(kMdySlash), dmy(kDmyDot), ymd(kYmdDash), blanks(blank), colons(colon);
    for (int round = 0; round < 2; ++round) {
        for (const Case& c : cases) {
            ShortDateReader& reader = c.format.separator == '/'   ? mdy
                                      : c.format.separator == '.' ? dmy
                                      : c.format.separator == '-' ? ymd
                                      : c.format.separator == ' ' ? blanks
                                                                  : colons;
            DayNumber expected = -7, read = -7;
            EXPECT_EQ(TryParseDate(c.text, c.format, expected), c.parses) << c.text;
            EXPECT_EQ(reader.Read(c.text, read), c.parses) << c.text << " round " << round;
            EXPECT_EQ(read, expected) << c.text << " round " << round;
        }
    }
}

// Far more days than the reader keeps, so that each slot changes hands
// many times: every day of two centuries, with times of both widths, in
// order and then backwards, each read as the calendar counts it.
TEST(ShortDateReader, ReadsEveryDayOfTwoCenturiesInTurn) {
    for (const ShortDateFormat& format : {kMdySlash, kDmyDot, kYmdDash}) {
        ShortDateReader reader(format);
        std::vector<std::pair<std::string, DayNumber>> texts;
        for (int year = 1900; year < 2100; ++year) {
            for (int month = 1; month <= 12; ++month) {
                for (int day = 1; day <= 31; ++day) {
                    DateTime value = 0;
                    if (!TryEncodeDate(year, month, day, value)) continue;
                    const std::string y = std::to_string(year), m = std::to_string(month),
                                      d = std::to_string(day), s(1, format.separator);
                    std::string text = format.order == DateOrder::kYearMonthDay ? y + s + m + s + d
                                       : format.order == DateOrder::kDayMonthYear
                                           ? d + s + m + s + y
                                           : m + s + d + s + y;
                    text += day % 2 ? " 9:30:00" : " 21:30:00";
                    texts.emplace_back(std::move(text), static_cast<DayNumber>(value));
                }
            }
        }
        int failures = 0;
        auto read_all = [&](auto begin, auto end) {
            for (auto it = begin; it != end && failures < 10; ++it) {
                DayNumber days = -7;
                if (!reader.Read(it->first, days) || days != it->second) {
                    ADD_FAILURE() << it->first << ": " << days << " instead of " << it->second;
                    ++failures;
                }
            }
        };
        read_all(texts.begin(), texts.end());
        read_all(texts.rbegin(), texts.rend());
    }
}

// Dates as the locales of the patterns write them, read with the reduction of
// those patterns.
struct LocaleParseCase {
    const testing_patterns::LocalePatterns& locale;  // whose patterns
    const char* text;                                // the stored date
    bool parses;
    double expected;  // days, when it parses
};

// Names a failing row by its locale and text.
void PrintTo(const LocaleParseCase& c, std::ostream* os) {
    *os << c.locale.name << " \"" << c.text << '"';
}

class ParseLocaleDate : public ::testing::TestWithParam<LocaleParseCase> {};

TEST_P(ParseLocaleDate, ReadsDatesAsTheLocaleWritesThem) {
    const LocaleParseCase& c = GetParam();
    const ShortDateFormat format = ShortDateFormatFromPatterns(c.locale.date, c.locale.time).format;
    DateTime value = -12345;
    EXPECT_EQ(TryParseDateTime(c.text, format, value), c.parses)
        << c.locale.name << " \"" << c.text << '"';
    if (c.parses) {
        EXPECT_NEAR(value, c.expected, 1e-9) << c.locale.name << " " << c.text;
    } else {
        EXPECT_EQ(value, -12345) << c.locale.name << " " << c.text;
    }
    ExpectDateOnlyReadersAgree(c.text, format, c.parses, c.expected);
}

constexpr double kFeb1 = 36557;  // 1 February 2000
constexpr double k102233 = 10 * kHour + 22 * kMinute + 33 * kSecond;
constexpr double k1022 = 10 * kHour + 22 * kMinute;

namespace p = testing_patterns;

INSTANTIATE_TEST_SUITE_P(
    Locales, ParseLocaleDate,
    ::testing::Values(
        LocaleParseCase{p::kC, "12/31/00", true, kDec31},
        LocaleParseCase{p::kC, "12/31/2000 10:22:33", true, kDec31 + k102233},
        LocaleParseCase{p::kEnUS, "12/31/2000 10:22:33 PM", true, kDec31 + k102233 + 0.5},
        LocaleParseCase{p::kEnGB, "31/12/00", true, kDec31},
        LocaleParseCase{p::kDeDE, "31.12.2000 10:22:33", true, kDec31 + k102233},
        LocaleParseCase{p::kFrCA, "2000-12-31 10:22", true, kDec31 + k1022},
        LocaleParseCase{p::kCsCZ, "31.12.2000", true, kDec31},
        LocaleParseCase{p::kCsCZ, "1.2.2000", true, kFeb1},
        LocaleParseCase{p::kCaES, "1/2/00", true, kFeb1},
        LocaleParseCase{p::kHiIN, "31/12/00 10:22:33", true, kDec31 + k102233},
        LocaleParseCase{p::kJaJP, "2000/12/31 10:22:33", true, kDec31 + k102233},
        LocaleParseCase{p::kJaJP, "2000/2/1", true, kFeb1},
        LocaleParseCase{p::kKoKR, "2000/12/31", true, kDec31},
        LocaleParseCase{p::kZhCN, "2000/12/31 10:22", true, kDec31 + k1022},
        // Blanks after each separator.
        LocaleParseCase{p::kSlSI, "31. 12. 2000", true, kDec31},
        LocaleParseCase{p::kSlSI, "1. 2. 00 10:22:33", true, kFeb1 + k102233},
        LocaleParseCase{p::kDeDE, "31.\t12.  2000", true, kDec31},
        LocaleParseCase{p::kEnUS, "12/ 31/ 2000", true, kDec31},
        // One separator after the last field, with or without a time.
        LocaleParseCase{p::kLvLV, "2000.12.31.", true, kDec31},
        LocaleParseCase{p::kLvLV, "2000.12.31. 10:22:33", true, kDec31 + k102233},
        LocaleParseCase{p::kLvLV, "2000.12.31", true, kDec31},
        LocaleParseCase{p::kSlSI, "31. 12. 2000.", true, kDec31},
        LocaleParseCase{p::kEnUS, "12/31/2000/ 10:22", true, kDec31 + k1022},
        // The locale's time separator, and ":" everywhere.
        LocaleParseCase{p::kFiFI, "31.12.2000 10.22.33", true, kDec31 + k102233},
        LocaleParseCase{p::kFiFI, "31.12.2000 10.22", true, kDec31 + k1022},
        LocaleParseCase{p::kFiFI, "31.12.2000 10:22:33", true, kDec31 + k102233},
        LocaleParseCase{p::kFiFI, "31.12.2000 10.22.33 pm", true, kDec31 + k102233 + 0.5},
        LocaleParseCase{p::kNbNO, "12/31/2000 10.22", true, kDec31 + k1022},
        // %e pads the day with a blank.
        LocaleParseCase{p::kBgBG, " 1.02.2000", true, kFeb1},
        LocaleParseCase{p::kSqAL, "31.12.00", true, kDec31},
        LocaleParseCase{p::kSqAL, "1.2.68", true, 36557 + 68 * 365 + 17},  // 2068
        LocaleParseCase{p::kSqAL, "1.2.69", true, 25235},                  // 1969
        // Another locale's order: the fields land in the wrong places.
        LocaleParseCase{p::kDeDE, "2000.12.31", false, 0},
        LocaleParseCase{p::kJaJP, "31/12/2000", false, 0},
        LocaleParseCase{p::kEnUS, "31/12/2000", false, 0},
        LocaleParseCase{p::kEnGB, "12/31/2000", false, 0},
        LocaleParseCase{p::kDeDE, "31/12/2000", false, 0},
        // Days that do not exist.
        LocaleParseCase{p::kDeDE, "31.02.2000", false, 0},
        LocaleParseCase{p::kJaJP, "2001/2/29", false, 0},
        LocaleParseCase{p::kSlSI, "0. 1. 2000", false, 0},
        LocaleParseCase{p::kLvLV, "2000.13.01.", false, 0},
        // Separators: not before a blank, once between fields, once at the
        // end, and the time only after a blank.
        LocaleParseCase{p::kSlSI, "31 .12 .2000", false, 0},
        LocaleParseCase{p::kDeDE, "31..12.2000", false, 0},
        LocaleParseCase{p::kLvLV, "2000.12.31..", false, 0},
        LocaleParseCase{p::kLvLV, "2000.12.31.10:22", false, 0},
        LocaleParseCase{p::kDeDE, "31.12-2000", false, 0},
        LocaleParseCase{p::kFoFO, "31/12-2000", false, 0},
        // The time separator is the locale's or ":", nothing else.
        LocaleParseCase{p::kDeDE, "31.12.2000 10.22.33", false, 0},
        LocaleParseCase{p::kFiFI, "31.12.2000 10-22", false, 0},
        LocaleParseCase{p::kFiFI, "31.12.2000 10.2", false, 0},
        LocaleParseCase{p::kFiFI, "31.12.2000 10..22", false, 0},
        // Garbage and the locale's own long forms.
        LocaleParseCase{p::kJaJP,
                        "2000\xE5\xB9\xB4"
                        "12\xE6\x9C\x88"
                        "31\xE6\x97\xA5",
                        false, 0},
        LocaleParseCase{p::kCsCZ, "31.12.2000x", false, 0},
        LocaleParseCase{p::kCsCZ, "31.12.", false, 0},
        LocaleParseCase{p::kCsCZ, ".12.2000", false, 0},
        LocaleParseCase{p::kFiFI, "31.12.2000 10.22.33.", false, 0},
        LocaleParseCase{p::kEnUS, "12/31/2000 10:22:33 XM", false, 0}),
    [](const ::testing::TestParamInfo<LocaleParseCase>& row) {
        return testlib::CaseName(row.index,
                                 std::string(row.param.locale.name) + " " + row.param.text);
    });

}  // namespace
}  // namespace linkdb2txt
