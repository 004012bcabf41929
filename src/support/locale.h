// What the program takes from the user's locale, and the single-byte text
// comparison that stream names use.
#pragma once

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

// The reduction of the user's short date format: on POSIX systems the
// current LC_TIME locale's patterns (the caller adopts the user's locale
// first, with setlocale), on Windows the user's regional settings.  The
// caller reduces once per run.
ShortDateFormat CurrentShortDateFormat();

// Blanks of single-byte text: the control bytes and the space (0 to 32),
// which the file's texts are trimmed of wherever they are compared.
inline bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 32; }

inline std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

// Upper-case form of a single-byte Windows (Latin-1) letter: ASCII a-z, and
// 0xE0-0xFE except 0xF7 (the division sign) to 0xC0-0xDE.  Other bytes stay.
inline unsigned char FoldLatin1(unsigned char c) {
    if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 32);
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<unsigned char>(c - 32);
    return c;
}

// Case-insensitive ordering of two names under FoldLatin1: <0, 0 or >0.
int CompareText(std::string_view a, std::string_view b);

}  // namespace linkdb2txt
