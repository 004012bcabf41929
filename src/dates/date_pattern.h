// A locale's short date pattern reduced to the format dates are read and
// written with.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "dates/date_time.h"

namespace linkdb2txt {

// The user's short date pattern is reduced to what dates are read and
// written with, by one rule whatever the pattern's syntax:
//  - the order of the day, month and year fields.  Without exactly one of
//    each, in one of the three orders month/day/year, day/month/year and
//    year/month/day, the whole date is the C locale's month/day/year with
//    "/" and two-digit day and month (the time separator still counts).
//    Weekday names and eras are no fields and may stand anywhere; a month
//    name is a field, so a pattern with one falls back;
//  - the separator: the text between the first and the second field with
//    blanks (bytes 0-32) removed, when that is one character that makes one
//    byte other than an ASCII letter or digit; otherwise "/" (so
//    "%Y<year>%m<month>%d<day>" in Japanese, Chinese and Korean gives
//    year/month/day with "/").  Another conversion between the two fields
//    (a weekday, an era) leaves none;
//  - the widths: day and month have two digits where the pattern pads them
//    and one or two where it does not; the year always has four, also
//    where the pattern has two (a two-digit year would read back in
//    1969-2068, another date for any year outside);
//  - the time separator: the same rule on the text between hour and minute;
//    otherwise ":".

// What a reducer made of a pattern.
struct ReducedDateFormat {
    ShortDateFormat format;  // what dates are read and written with
    bool fallback = false;   // the pattern had no numeric date in a usable
                             // order: format's date is the C locale's
};

// Reduces strftime patterns (LC_TIME's D_FMT and T_FMT, "%m/%d/%y" and
// "%H:%M:%S" in the C locale).  The day is %d or %e, the month %m, the year
// %y or %Y; %b, %B and %h are the month by name; %D is %m/%d/%y and %F is
// %Y-%m-%d.  Conversions may carry flags, a width and an E or O modifier
// (%-d, %Od).  The day and month pad unless the last of the flags -, _ and
// 0 is - or _ (%-d, %_m), or the day is %e without the 0 flag.  A
// separator is one byte of the pattern: the locale's multi-byte characters
// are no separator.  The time separator lies between the hour (%H, %I, %k,
// %l) and the minute (%M) of the time pattern (%T is %H:%M:%S, %R %H:%M,
// %r %I:%M:%S %p).
ReducedDateFormat ShortDateFormatFromPatterns(std::string_view date_pattern,
                                              std::string_view time_pattern);

// The byte a character outside ASCII has in the ANSI code page, or nothing
// when it has no exact one-byte form there; `character` is its UTF-8.  The
// reduction of Windows pictures takes its separators through this, as the
// dates it reads were stored in that code page; Windows passes the
// system's conversion, tests a table.
using AnsiByteOf = std::optional<char> (*)(std::string_view character);

// Reduces a Windows short date picture (LOCALE_SSHORTDATE, "M/d/yyyy" for
// en-US) and time separator (LOCALE_STIME), both UTF-8.  In the picture d
// or dd is the day, M or MM the month (dd and MM pad) and any run of y the
// year; g or gg is the era and ddd or dddd the weekday's name, no fields;
// MMM or MMMM is the month's name.  Text in single quotes is literal, and
// '' (inside quotes or out) is one quote.  The time separator is the whole
// LOCALE_STIME text, by the same rule.  A separator is the byte ansi_byte
// gives for the one character (so "·" of "dd·MM·yyyy" is B7 in code page
// 1252).
ReducedDateFormat ShortDateFormatFromWindowsPattern(std::string_view date_pattern,
                                                    std::string_view time_separator,
                                                    AnsiByteOf ansi_byte);

}  // namespace linkdb2txt
