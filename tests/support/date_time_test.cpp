/*
 * Checks dates held as a floating-point count of days from 30 December 1899, with the time of day
 * as the fraction. Encoding and decoding must undo each other, while rendering and parsing take
 * the field order and separator as an argument, so the expected texts do not depend on the
 * machine's settings. Functions that can fail return a bool and must leave the output value alone
 * when they do, which the tests check by filling it with a marker first.
 */
#include "support/date_time.h"

#include <gtest/gtest.h>

#include <string>

namespace linkdb2txt {
namespace {

constexpr ShortDateFormat kMdySlash{DateOrder::MonthDayYear, '/'};
constexpr ShortDateFormat kDmyDot{DateOrder::DayMonthYear, '.'};
constexpr ShortDateFormat kYmdDash{DateOrder::YearMonthDay, '-'};

// FormatShortDate returns how many characters it wrote, and the string is built from that count,
// so the buffer needs no terminating zero.
std::string Render(TDateTime value, const ShortDateFormat& format) {
    char buffer[kShortDateLength];
    return {buffer, FormatShortDate(value, format, buffer)};
}

TEST(DateTime, EncodeMatchesKnownDayCounts) {
    struct Case { int y, m, d; double days; };
    // The 1900 row follows from the one before it: 1 January is day 2, 31 days of January and 28
    // of February make 61. The years 1 and 9999 are the ends of the accepted range.
    const Case cases[] = {
        {1899, 12, 30, 0},      {1899, 12, 31, 1},     {1900, 1, 1, 2},
        {1900, 3, 1, 61},       // 1900 is no leap year here (proleptic Gregorian)
        {2000, 2, 29, 36585},   {2026, 12, 16, 46372}, {1, 1, 1, -693593},
        {9999, 12, 31, 2958465}, {1899, 12, 29, -1},
    };
    for (const Case& c : cases) {
        TDateTime v = -99;
        ASSERT_TRUE(TryEncodeDate(c.y, c.m, c.d, v)) << c.y << "-" << c.m << "-" << c.d;
        EXPECT_EQ(v, c.days) << c.y << "-" << c.m << "-" << c.d;
        const CivilDate back = DecodeDate(v);
        EXPECT_EQ(back.year, c.y);
        EXPECT_EQ(back.month, c.m);
        EXPECT_EQ(back.day, c.d);
    }
}

TEST(DateTime, EncodeRejectsDaysThatDoNotExist) {
    // Years 0 and 10000 lie just outside the range; the other rows have a month or day that the
    // calendar lacks.
    const int cases[][3] = {{1900, 2, 29}, {2023, 2, 29}, {2024, 4, 31}, {2024, 13, 1},
                            {2024, 0, 1},  {2024, 1, 0},  {0, 1, 1},     {10000, 1, 1}};
    for (const auto& c : cases) {
        TDateTime v = 7;
        EXPECT_FALSE(TryEncodeDate(c[0], c[1], c[2], v)) << c[0] << "-" << c[1] << "-" << c[2];
        EXPECT_EQ(v, 7);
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

struct ParseCase {
    const char* text;
    ShortDateFormat format;
    bool parses;
    double expected;  // days, when it parses
};

class ParseDateTime : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseDateTime, FollowsTheShortDateGrammar) {
    const ParseCase& c = GetParam();
    // The marker differs from the expected value of each row. Zero would not do, since 12/30/1899
    // parses to exactly that.
    TDateTime value = -12345;
    EXPECT_EQ(TryParseDateTime(c.text, c.format, value), c.parses) << '"' << c.text << '"';
    if (c.parses) {
        // The sums of hour, minute and second fractions are rounded, so equality would be too
        // strict. The tolerance is about 0.09 milliseconds, far less than a second (about 1.16e-5
        // days), so a time wrong by one second still fails.
        EXPECT_NEAR(value, c.expected, 1e-9) << c.text;
    } else {
        EXPECT_EQ(value, -12345) << "a failed parse must leave the value alone: " << c.text;
    }
}

constexpr double kDec16 = 46372;
// Times are fractions of a day: 14:07 is 14/24 + 7/1440, about 0.588194.
constexpr double kHour = 1.0 / 24;
constexpr double kMinute = kHour / 60;
constexpr double kSecond = kMinute / 60;

// The accepted rows fix the pivot for two-digit years: 68 means 2068 and 69 means 1969. From 2026
// to 2068 there are 42 years with 11 leap days, 2028 to 2068. An hour of 12 becomes 0 with AM and
// stays 12 with PM, in either letter case and with or without a space before the marker. The
// refused rows show that the separator must be the format's own, that minutes need two digits,
// that hours 0 and 13 do not go with a marker, and that text left over after the date fails the
// whole parse.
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
        ParseCase{"12/30/1899", kMdySlash, true, 0},
        ParseCase{"1/1/1800", kMdySlash, true, -36522},
        ParseCase{"12/16/2026 14:07", kMdySlash, true, kDec16 + 14 * kHour + 7 * kMinute},
        ParseCase{"12/16/2026 14:07:13", kMdySlash, true,
                  kDec16 + 14 * kHour + 7 * kMinute + 13 * kSecond},
        ParseCase{"12/16/2026 2:07 PM", kMdySlash, true, kDec16 + 14 * kHour + 7 * kMinute},
        ParseCase{"12/16/2026 12:00 am", kMdySlash, true, kDec16},
        ParseCase{"12/16/2026 12:30pM", kMdySlash, true, kDec16 + 12.5 * kHour},
        ParseCase{"12/29/1899 06:00", kMdySlash, true, -1.25},
        ParseCase{"", kMdySlash, false, 0},
        ParseCase{"   ", kMdySlash, false, 0},
        ParseCase{"12/16", kMdySlash, false, 0},
        ParseCase{"12-16-2026", kMdySlash, false, 0},
        ParseCase{"16.12.2026", kMdySlash, false, 0},
        ParseCase{"13/16/2026", kMdySlash, false, 0},
        ParseCase{"2/29/2023", kMdySlash, false, 0},
        ParseCase{"1/1/000", kMdySlash, false, 0},
        ParseCase{"1/1/10000", kMdySlash, false, 0},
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
        ParseCase{"Dec 16, 2026", kMdySlash, false, 0}));

}  // namespace
}  // namespace linkdb2txt
