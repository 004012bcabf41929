// Dates as the link database stores and the export shows them.
//
// A date-time is a count of days since 30 December 1899, 00:00, as a double;
// the fraction is the time of day.  Before the base date the integer part is
// the (negative) day and the fraction is subtracted, so the date part of any
// value is its integer part truncated toward zero.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace linkdb2txt {

using DateTime = double;

// Order of the three fields of a numeric short date.
enum class DateOrder { kMonthDayYear, kDayMonthYear, kYearMonthDay };

// The locale's short date and time patterns, reduced to what rendering and
// parsing use.  The default is the C locale's.
struct ShortDateFormat {
    DateOrder order = DateOrder::kMonthDayYear;  // field order
    char separator = '/';                        // between the date's fields
    char time_separator = ':';                   // between hour, minute and second; ':' is read too
    bool pad_day = true;                         // day always two digits (%d, dd); else 1 or 2
    bool pad_month = true;                       // month always two digits (%m, MM); else 1 or 2
};

// The format as a user reads it in a message: "MM/DD/YYYY", "D.M.YYYY".
// Years are always written with four digits.
std::string DescribeShortDateFormat(const ShortDateFormat& format);

// A calendar date of the proleptic Gregorian calendar.
struct CivilDate {
    int year = 1899;  // 1..9999 for every value the program makes
    int month = 12;   // 1..12
    int day = 30;     // 1..31
};

// Days since the base date of a real Gregorian date of years 1 to 9999.
bool TryEncodeDate(int year, int month, int day, DateTime& result);
// Date-times of this size or more lie outside years 1 to 9999 (which end
// near 2.96e6 days): DecodeDate pins them to the base date.
inline constexpr double kCalendarLimit = 3.0e6;

// The calendar date of a date-time's integer part.
CivilDate DecodeDate(DateTime value);

// Longest text FormatShortDate writes: two 2-digit fields, one 4-digit year,
// two separators (unpadded fields make it shorter).
inline constexpr std::size_t kShortDateLength = 10;

// Writes the date part in the pattern's order: day and month with two
// digits where the pattern pads them and one or two where it does not, the
// year always with four.  Returns the number of characters written.
std::size_t FormatShortDate(DateTime value, const ShortDateFormat& format, char* out);

// Parses a date, optionally followed by a time, in the pattern's field order
// and separators (grammar in the implementation).  On failure returns false
// and leaves result alone.
bool TryParseDateTime(std::string_view text, const ShortDateFormat& format, DateTime& result);

}  // namespace linkdb2txt
