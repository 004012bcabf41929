// What the program takes from the user's locale: its short date format.
#pragma once

#include <string>
#include <string_view>

#include "support/date_time.h"

namespace linkdb2txt {

// The user's short date pattern is reduced to what dates are read and
// written with, by one rule whatever the pattern's syntax:
//  - the order of the day, month and year fields.  Without exactly one of
//    each, in one of the three orders month/day/year, day/month/year and
//    year/month/day, the whole date is the C locale's month/day/year with
//    "/" (the time separator still counts);
//  - the separator: the text between the first and the second field with
//    blanks (bytes 0-32) removed, when that is one byte other than an ASCII
//    letter or digit; otherwise "/" (so "%Y<year>%m<month>%d<day>" in
//    Japanese, Chinese and Korean gives year/month/day with "/").  Another
//    conversion between the two fields (a weekday, an era) leaves none;
//  - the time separator: the same rule on the text between hour and minute;
//    otherwise ":".

// Reduces strftime patterns (LC_TIME's D_FMT and T_FMT, "%m/%d/%y" and
// "%H:%M:%S" in the C locale).  The day is %d or %e, the month %m, the year
// %y or %Y; %D is %m/%d/%y and %F is %Y-%m-%d.  Conversions may carry
// flags, a width and an E or O modifier (%-d, %Od).  The time separator
// lies between the hour (%H, %I, %k, %l) and the minute (%M) of the time
// pattern (%T is %H:%M:%S, %R %H:%M, %r %I:%M:%S %p).
ShortDateFormat ShortDateFormatFromPatterns(std::string_view date_pattern,
                                            std::string_view time_pattern);

// Reduces a Windows short date picture (LOCALE_SSHORTDATE, "M/d/yyyy" for
// en-US) and time separator (LOCALE_STIME), both UTF-8.  In the picture d
// or dd is the day, M or MM the month and any run of y the year; g or gg is
// the era, no field.  ddd and dddd (weekday names) and MMM and MMMM (month
// names) make the picture no numeric date, so it falls back to the C date.
// Text in single quotes is literal, and '' (inside quotes or out) is one
// quote.  The time separator is the whole LOCALE_STIME text, by the same
// rule.
ShortDateFormat ShortDateFormatFromWindowsPattern(std::string_view date_pattern,
                                                  std::string_view time_separator);

// The user's short date format, and where it came from for messages.
struct UserDateFormat {
    ShortDateFormat format;  // what dates are read and written with
    std::string source;      // the locale it came from, as a message names it:
                             // "de_DE.UTF-8", "C"; on Windows "the regional settings"
    std::string remedy;      // how the user picks another format, as a message says it
    std::string warning;     // empty, or one line (without the program's prefix)
                             // saying why the C format stands in for the user's
};

// The reduction of the user's short date format: on POSIX systems the
// current LC_TIME locale's patterns (the caller adopts the user's locale
// first, with setlocale), on Windows the user's regional settings.  The
// caller reduces once per run.
UserDateFormat CurrentShortDateFormat();

}  // namespace linkdb2txt
