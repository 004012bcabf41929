#include "dates/date_pattern.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "glibc_patterns.h"

namespace linkdb2txt {
namespace {

namespace p = testing_patterns;

// The C locale's format, which every pattern that falls back gets.
constexpr const char* kCFormat = "MM/DD/YYYY";

// One row of a syntax table: a date pattern and what it reduces to.
struct PatternCase {
    const char* pattern;  // strftime pattern or Windows picture
    const char* format;   // the reduction as DescribeShortDateFormat writes it:
                          // order, separator and widths in one
};

// Checks every row against reduce(pattern), the reducer under test: rows
// reduce to their format, and the patterns in `falling_back` to the C
// format with the fallback flagged.
template <std::size_t N, std::size_t F, typename Reduce>
void ExpectReductions(const PatternCase (&cases)[N], const char* const (&falling_back)[F],
                      Reduce reduce) {
    for (const PatternCase& c : cases) {
        const ReducedDateFormat r = reduce(c.pattern);
        EXPECT_EQ(DescribeShortDateFormat(r.format), c.format) << c.pattern;
        EXPECT_FALSE(r.fallback) << c.pattern;
    }
    for (const char* pattern : falling_back) {
        const ReducedDateFormat r = reduce(pattern);
        EXPECT_EQ(DescribeShortDateFormat(r.format), kCFormat) << pattern;
        EXPECT_TRUE(r.fallback) << pattern;
    }
}

TEST(ShortDatePattern, ReducesTheShortDatePatternsOfGlibcLocales) {
    struct Case {
        p::LocalePatterns locale;
        const char* format;  // as DescribeShortDateFormat writes it
        char time_separator;
        bool fallback = false;  // the C format stands in
    };
    const Case cases[] = {
        {p::kC, "MM/DD/YYYY", ':'},     // %y: the year still has four digits
        {p::kEnUS, "MM/DD/YYYY", ':'},  // %r is %I:%M:%S %p
        {p::kEnGB, "DD/MM/YYYY", ':'},  // %T is %H:%M:%S
        {p::kDeDE, "DD.MM.YYYY", ':'},
        {p::kFrCA, "YYYY-MM-DD", ':'},
        {p::kCsCZ, "D.M.YYYY", ':'},  // glibc's "-" flag: no padding
        {p::kCaES, "D/M/YYYY", ':'},
        {p::kHiIN, "D/M/YYYY", ':'},
        {p::kSaIN, "D-MM-YYYY", ':'},  // the day unpadded, the month padded
        {p::kAsIN, "D-MM-YYYY", '.'},  // %e pads with a blank
        {p::kBrxIN, "M/D/YYYY", ':'},
        {p::kNeNP, "YYYY/M/D", ':'},
        {p::kOrIN, "DD-MM-YYYY", ':'},  // the O modifier everywhere
        {p::kNanTW, "YYYY-MM-DD", ':'},
        {p::kThTH, "DD/MM/YYYY", ':'},  // %Ey, the era's year, is still the year
        // Multi-byte unit words between the fields: "/" in their order, as
        // users of these locales write the dates of their files.
        {p::kJaJP, "YYYY/MM/DD", ':'},
        {p::kKoKR, "YYYY/MM/DD", ':'},
        {p::kZhCN, "YYYY/MM/DD", ':'},
        {p::kSlSI, "DD.MM.YYYY", ':'},  // the blank after the dot is dropped
        {p::kLvLV, "YYYY.MM.DD", ':'},  // the closing dot is no field separator
        {p::kFiFI, "DD.MM.YYYY", '.'},
        {p::kBgBG, "D.MM.YYYY", ':'},  // %e is a day; %k an hour
        {p::kSqAL, "D.M.YYYY", ':'},
        {p::kFoFO, "DD/MM/YYYY", ':'},  // the first separator is the one used
        {p::kUgCN, "DD-MM-YYYY", ':'},  // a weekday name before the fields
        {p::kFaIR, "YYYY/MM/DD", ':'},
        // Year/day/month is not an order the dates are written in, and a
        // month by name is no numeric date: the C locale's date, while the
        // time separator still counts.
        {p::kCeRU, kCFormat, ':', true},
        {p::kEuES, kCFormat, ':', true},
        {p::kNbNO, kCFormat, '.', true},
    };
    for (const Case& c : cases) {
        const ReducedDateFormat r = ShortDateFormatFromPatterns(c.locale.date, c.locale.time);
        EXPECT_EQ(DescribeShortDateFormat(r.format), c.format) << c.locale.name;
        EXPECT_EQ(r.format.time_separator, c.time_separator) << c.locale.name;
        EXPECT_EQ(r.fallback, c.fallback) << c.locale.name;
    }
}

TEST(ShortDatePattern, ReadsConversionSyntaxAndFallsBackOnIncompletePatterns) {
    const PatternCase cases[] = {
        {"%m/%d/%Y", "MM/DD/YYYY"},
        {"%d/%m/%y", "DD/MM/YYYY"},
        {"%e-%m-%Y", "D-MM-YYYY"},
        {"%F", "YYYY-MM-DD"},
        {"%D", "MM/DD/YYYY"},  // %m/%d/%y: padded
        {"%Od.%Om.%Ey", "DD.MM.YYYY"},
        // Flags, several of them, a width, and a flag before a modifier;
        // of the padding flags - _ 0 the last one counts.
        {"%_d.%0m.%^Y", "D.MM.YYYY"},
        {"%#d|%-_m|%Y", "DD|M|YYYY"},
        {"%10Y-%2m-%-2d", "YYYY-MM-D"},
        {"%-Od/%-Om/%Oy", "D/M/YYYY"},
        {"%-0d.%0-m.%Y", "DD.M.YYYY"},
        {"%0e.%m.%Y", "DD.MM.YYYY"},
        {"%_e.%^m.%Y", "D.MM.YYYY"},
        {"%C%y.%m.%d", "YYYY.MM.DD"},  // the century is no field of its own
        // %% writes a percent sign; %n and %t are blanks.
        {"%d%%%m%%%Y", "DD%MM%YYYY"},
        {"%d%t.%n%m.%Y", "DD.MM.YYYY"},
        // Weekday names are no fields, wherever they stand.
        {"%a %d.%m.%Y", "DD.MM.YYYY"},
        {"%A, %-d/%-m/%Y", "D/M/YYYY"},
        {"%Y-%m-%d (%a)", "YYYY-MM-DD"},
        // The fields stand, but the text between the first two is no
        // separator: "/", with the fields' widths.
        {"%d %m %Y", "DD/MM/YYYY"},
        {"%-d %-m %Y", "D/M/YYYY"},
        {"%d%m%Y", "DD/MM/YYYY"},
        {"%dx%mx%Y", "DD/MM/YYYY"},
        {"%d0%m0%Y", "DD/MM/YYYY"},
        {"%d.-%m.-%Y", "DD/MM/YYYY"},
        {"%d%a.%m.%Y", "DD/MM/YYYY"},              // another conversion in between
        {"%d\xC2\xB7%m\xC2\xB7%Y", "DD/MM/YYYY"},  // "·" is two bytes of UTF-8
    };
    // Unusable patterns fall back to the C locale's date.
    const char* const falling_back[] = {
        "",
        "%d.%B.%Y",
        "%d %B %Y",
        "%d/%d/%d",
        "%d/%m/%Y/%y",
        "%m/%d",
        "%Y-%d-%m",
        "%",
        "%d.%m.%-",
        "%-d.%-m",
        "%0e.%-e.%m.%Y",
        "%b %d/%m/%Y",  // a month name beside the numeric fields
        "%d.%h.%Y",
    };
    ExpectReductions(cases, falling_back, [](const char* pattern) {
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
        {"%H:%M.%S", ':'},          // only hour and minute count
        {"%k h %M", ':'},           // a letter
        {"%H%M%S", ':'},            // nothing
        {"%H %M", ':'},             // only a blank
        {"%H\xE6\x99\x82%M", ':'},  // several bytes
        {"%M.%S", ':'},             // no hour
        {"%H.%S", ':'},             // no minute after the hour
        {"%H%p.%M", ':'},           // another conversion in between
        {"", ':'},
    };
    for (const auto& [pattern, separator] : cases) {
        EXPECT_EQ(ShortDateFormatFromPatterns("%d.%m.%Y", pattern).format.time_separator, separator)
            << pattern;
    }
}

// Code page 1252 for the few characters outside ASCII the Windows tables
// use: what WideCharToMultiByte gives there, with nothing for a character
// the code page lacks.
std::optional<char> Cp1252Byte(std::string_view character) {
    const std::pair<std::string_view, char> known[] = {
        {"\xC2\xB7", '\xB7'},      // · middle dot
        {"\xE2\x82\xAC", '\x80'},  // € euro sign
        {"\xC2\xA0", '\xA0'},      // no-break space
    };
    for (const auto& [utf8, byte] : known) {
        if (character == utf8) return byte;
    }
    return std::nullopt;
}

ReducedDateFormat ReduceWindows(std::string_view picture, std::string_view time_separator = ":") {
    return ShortDateFormatFromWindowsPattern(picture, time_separator, Cp1252Byte);
}

TEST(WindowsShortDatePattern, ReducesTheShortDatePatternsOfWindowsLocales) {
    struct Case {
        const char* locale;   // where the picture comes from
        const char* pattern;  // LOCALE_SSHORTDATE
        const char* format;   // as DescribeShortDateFormat writes it
    };
    const Case cases[] = {
        {"en-US", "M/d/yyyy", "M/D/YYYY"},
        {"de-DE", "dd.MM.yyyy", "DD.MM.YYYY"},
        {"fr-FR", "dd/MM/yyyy", "DD/MM/YYYY"},
        {"en-GB", "dd/MM/yyyy", "DD/MM/YYYY"},
        {"ja-JP", "yyyy/MM/dd", "YYYY/MM/DD"},
        {"zh-CN", "yyyy/M/d", "YYYY/M/D"},
        {"ko-KR", "yyyy-MM-dd", "YYYY-MM-DD"},
        {"hu-HU", "yyyy. MM. dd.", "YYYY.MM.DD"},  // blank dropped, closing dot ignored
        {"cs-CZ", "dd.MM.yyyy", "DD.MM.YYYY"},
        {"nl-NL", "d-M-yyyy", "D-M-YYYY"},
        {"fi-FI", "d.M.yyyy", "D.M.YYYY"},
        {"sv-SE", "yyyy-MM-dd", "YYYY-MM-DD"},
        {"pl-PL", "dd.MM.yyyy", "DD.MM.YYYY"},
        {"fa-IR", "dd/MM/yyyy", "DD/MM/YYYY"},
        {"custom", "dd/MM/yy", "DD/MM/YYYY"},  // the year still has four digits
    };
    for (const Case& c : cases) {
        const ReducedDateFormat r = ReduceWindows(c.pattern);
        EXPECT_EQ(DescribeShortDateFormat(r.format), c.format) << c.locale << ' ' << c.pattern;
        EXPECT_EQ(r.format.time_separator, ':') << c.locale << ' ' << c.pattern;
        EXPECT_FALSE(r.fallback) << c.locale << ' ' << c.pattern;
    }
}

TEST(WindowsShortDatePattern, ReadsPictureSyntaxAndFallsBackOnIncompletePatterns) {
    const PatternCase cases[] = {
        {"M/d/yyyy", "M/D/YYYY"},
        {"dd.MM.yyyy", "DD.MM.YYYY"},
        {"d.MM.yyyy", "D.MM.YYYY"},
        {"dd/M/yy", "DD/M/YYYY"},
        {"yyyy-MM-dd", "YYYY-MM-DD"},
        {"yyyy/M/d", "YYYY/M/D"},
        {"yyyy. M. d.", "YYYY.M.D"},
        {"d/M/y", "D/M/YYYY"},
        {"yyyyy|MM|dd", "YYYY|MM|DD"},  // any run of y is the year
        // Weekday names and the era are no fields, wherever they stand.
        {"ddd dd.MM.yyyy", "DD.MM.YYYY"},
        {"dddd, d/M/yyyy", "D/M/YYYY"},
        {"yyyy-MM-dd ddd", "YYYY-MM-DD"},
        {"gg y/M/d", "YYYY/M/D"},
        // Quoted text is literal, picture letters too; '' is one quote.
        {"'Day' d/M/yyyy", "D/M/YYYY"},
        {"'d'd/M/yyyy", "D/M/YYYY"},
        {"d'.'M'.'yyyy", "D.M.YYYY"},
        {"dd''MM''yyyy", "DD'MM'YYYY"},      // the quote is the separator
        {"dd'''.'MM.yyyy", "DD/MM/YYYY"},    // a quote and a dot: two characters
        {"dd'it''s'MM.yyyy", "DD/MM/YYYY"},  // '' inside quotes; letters, no separator
        {"dd.MM.yyyy 'x", "DD.MM.YYYY"},     // an unclosed quote runs to the end
        {"dd.MM.yyyy h", "DD.MM.YYYY"},      // other letters are literal
        // A separator outside ASCII is its byte in the ANSI code page.
        {"dd\xC2\xB7MM\xC2\xB7yyyy", "DD\xB7MM\xB7YYYY"},          // ·
        {"d \xE2\x82\xAC M \xE2\x82\xAC yyyy", "D\x80M\x80YYYY"},  // €, blanks dropped
        {"dd\xC2\xA0MM\xC2\xA0yyyy", "DD\xA0MM\xA0YYYY"},          // no-break space: no blank
        // The fields stand, but the text between the first two is no
        // separator: "/", with the fields' widths.
        {"d'x'M'x'yyyy", "D/M/YYYY"},  // a letter
        {"dd MM yyyy", "DD/MM/YYYY"},
        {"ddMMyyyy", "DD/MM/YYYY"},
        {"d.-M.-yyyy", "D/M/YYYY"},
        {"yyyy\xE5\xB9\xB4M\xE6\x9C\x88"
         "d\xE6\x97\xA5",
         "YYYY/M/D"},                                 // yyyy年M月d日
        {"d\xC5\x82M\xC5\x82yyyy", "D/M/YYYY"},       // ł: not in the code page
        {"dd\xC2\xB7\xC2\xB7MM.yyyy", "DD/MM/YYYY"},  // two characters
        {"yyyy.gg.MM.dd", "YYYY/MM/DD"},              // the era in between
        {"dd.ddd.MM.yyyy", "DD/MM/YYYY"},             // a weekday in between
    };
    // Unusable pictures fall back to the C locale's date.
    const char* const falling_back[] = {
        "",
        "dd.MM",
        "dddd, MMMM d, yyyy",
        "d.MMMM.yyyy",
        "dd-MMM-yy",
        "ddd MMM d yyyy",
        "Day d/M/yyyy",  // unquoted, the y of Day is a year
        "dd.mm.yyyy",    // m is no month
        "dd'.MM.yyyy",   // all after the open quote is literal
        "dd/dd/yyyy",
        "MM/dd/yyyy/yy",
        "yyyy-dd-MM",
    };
    ExpectReductions(cases, falling_back,
                     [](const char* pattern) { return ReduceWindows(pattern); });
}

TEST(WindowsShortDatePattern, TakesTheTimeSeparatorTextByTheSameRule) {
    const std::pair<const char*, char> cases[] = {
        {":", ':'},
        {".", '.'},
        {" : ", ':'},
        {" . ", '.'},
        {"-", '-'},
        {"\xC2\xB7", '\xB7'},  // ·: its byte in the code page
        {" \xC2\xB7 ", '\xB7'},
        {"h", ':'},  // a letter
        {"0", ':'},  // a digit
        {"", ':'},
        {"::", ':'},  // two characters
        {":.", ':'},
        {"\xE6\x99\x82", ':'},  // 時: not in the code page
        {"\xC5\x82", ':'},      // ł: not in the code page
    };
    for (const auto& [text, separator] : cases) {
        EXPECT_EQ(ReduceWindows("dd.MM.yyyy", text).format.time_separator, separator)
            << '"' << text << '"';
    }
    // A picture that falls back keeps its time separator.
    const ReducedDateFormat r = ReduceWindows("dd-MMM-yy", ".");
    EXPECT_TRUE(r.fallback);
    EXPECT_EQ(DescribeShortDateFormat(r.format), kCFormat);
    EXPECT_EQ(r.format.time_separator, '.');
}

}  // namespace
}  // namespace linkdb2txt
