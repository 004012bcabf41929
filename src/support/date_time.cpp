#include "support/date_time.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "support/text.h"

namespace linkdb2txt {
namespace {

// Days from 1 January 1970 back to the base date, 30 December 1899.
constexpr std::int64_t kBaseToUnixEpoch = 25569;
constexpr double kSecondsPerDay = 86400.0;

// Gregorian calendar arithmetic on eras of 400 years (146097 days), with
// years starting on 1 March so that the leap day ends the year.
CivilDate CivilFromDays(std::int64_t z) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2);
    return {static_cast<int>(y), static_cast<int>(m), static_cast<int>(d)};
}

bool IsLeapYear(unsigned y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// Days in each month of a common year.
constexpr unsigned kDaysInMonth[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
// Days from 1 March to the first of each month, January and February
// counting in the year that began the March before: in such years the
// leap day comes last, and a day's number needs no leap year test.
constexpr unsigned kDaysSinceMarch[12] = {306, 337, 0, 31, 61, 92, 122, 153, 184, 214, 245, 275};
// The day number EncodeDate's count gives the base date, 30 December 1899.
constexpr unsigned kBaseDayNumber = 693899;

// TryEncodeDate on unsigned fields, which a parsed date has.  Every dated
// entry comes here twice, so the day is counted directly: the years since
// 1 March of year 0, then the days since 1 March.
bool EncodeDate(unsigned year, unsigned month, unsigned day, DateTime& result) {
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
    if (day > kDaysInMonth[month - 1] && !(month == 2 && day == 29 && IsLeapYear(year))) {
        return false;
    }
    const unsigned y = month <= 2 ? year - 1 : year;  // the year its March began
    const unsigned days =
        y * 365 + y / 4 - y / 100 + y / 400 + kDaysSinceMarch[month - 1] + day - 1;
    result = static_cast<double>(static_cast<int>(days) - static_cast<int>(kBaseDayNumber));
    return true;
}

// Digit runs of this value and more all stand for "too large": every field
// that reads one fails its range check, and no run can overflow.
constexpr unsigned kSaturated = 100000;

// A cursor over the text being parsed: next is the first character not
// yet taken, end the end of the text.  Every dated entry passes through
// here twice, so the cursor is two plain pointers.
struct Scanner {
    const char* next;  // first character not yet taken
    const char* end;   // end of the text

    bool AtEnd() const { return next == end; }

    // A run of digits; its value saturates at kSaturated.  Returns the
    // number of digits.
    int Number(unsigned& value) {
        // Fields have one to four digits: runs that short are told apart
        // and summed without a loop.  Past the end counts as a non-digit.
        const std::ptrdiff_t left = end - next;
        if (left >= 1) {
            const unsigned d0 = DigitValue(next[0]);
            if (d0 > 9) {
                value = 0;
                return 0;
            }
            const unsigned d1 = left > 1 ? DigitValue(next[1]) : 10;
            if (d1 > 9) return Take(1, d0, value);
            const unsigned d2 = left > 2 ? DigitValue(next[2]) : 10;
            if (d2 > 9) return Take(2, d0 * 10 + d1, value);
            const unsigned d3 = left > 3 ? DigitValue(next[3]) : 10;
            if (d3 > 9) return Take(3, (d0 * 10 + d1) * 10 + d2, value);
            if (left == 4 || DigitValue(next[4]) > 9) {
                return Take(4, ((d0 * 10 + d1) * 10 + d2) * 10 + d3, value);
            }
        }
        const char* const start = next;
        unsigned v = 0;
        for (; next != end && IsAsciiDigit(*next); ++next) {
            if (v < kSaturated) v = v * 10 + DigitValue(*next);
        }
        value = v;
        return static_cast<int>(next - start);
    }
    // A separator between date fields and the blanks after it.
    bool FieldSeparator(char c) {
        if (!Accept(c)) return false;
        SkipBlanks();
        return true;
    }
    bool Accept(char c) {
        if (next == end || *next != c) return false;
        ++next;
        return true;
    }
    // Skips blanks; returns whether there were any.
    bool SkipBlanks() {
        const char* const start = next;
        while (next != end && IsBlank(*next)) ++next;
        return next != start;
    }

private:
    // 0-9 for a digit, more for any other byte.
    static unsigned DigitValue(char c) { return static_cast<unsigned char>(c) - unsigned{'0'}; }

    // Takes a run of `digits` digits worth `sum`.
    int Take(int digits, unsigned sum, unsigned& value) {
        next += digits;
        value = sum;
        return digits;
    }
};

// One- and two-digit years are read in the 100-year span 1969-2068.
unsigned ExpandYear(unsigned year, int digits) {
    if (digits > 2) return year;
    return year < 69 ? 2000 + year : 1900 + year;
}

// Optional time after the date: H:MM or H:MM:SS, then optionally AM or PM.
// Each ':' may also be the locale's time separator (fi_FI writes 10.22.33).
bool ParseTime(Scanner& s, char separator, double& fraction) {
    auto accept_separator = [&] { return s.Accept(':') || s.Accept(separator); };
    unsigned hour = 0, minute = 0, second = 0;
    const int hour_digits = s.Number(hour);
    if (hour_digits == 0 || hour_digits > 2) return false;
    if (!accept_separator() || s.Number(minute) != 2) return false;
    if (accept_separator() && s.Number(second) != 2) return false;
    s.SkipBlanks();
    if (!s.AtEnd()) {
        if (s.end - s.next != 2) return false;
        const char a = static_cast<char>(s.next[0] | 0x20);
        const char m = static_cast<char>(s.next[1] | 0x20);
        if ((a != 'a' && a != 'p') || m != 'm') return false;
        if (hour < 1 || hour > 12) return false;
        hour %= 12;  // 12 AM is midnight, 12 PM noon
        if (a == 'p') hour += 12;
        s.next = s.end;
    }
    if (hour > 23 || minute > 59 || second > 59) return false;
    fraction = (hour * 3600 + minute * 60 + second) / kSecondsPerDay;
    return true;
}

// --- The shape nearly every stored date has ---
//
// The database's writer stores dates as "M/D/YYYY H:MM:SS" in its short
// date order: days and months of one or two digits, four-digit years, and
// usually a time.  Which fields have two digits is as good as random, so
// the general parser's digit-by-digit branches are mispredicted on most
// dates.  This path reads exactly that shape with the lengths worked out
// from the text's length and positions instead, and hands everything else
// (blanks, other widths, AM/PM, the locale's time separator, a closing
// separator) to the general parser, which reads the same shape to the same
// value.

// 0-9 for a digit, more for any other byte.
inline unsigned DigitOf(char c) { return static_cast<unsigned char>(c) - unsigned{'0'}; }

// One or two digits at p, before end; the first of them required.
// Advances p past them.
inline bool ShortField(const char*& p, const char* end, unsigned& value) {
    if (p >= end) return false;
    const unsigned d0 = DigitOf(p[0]);
    const unsigned d1 = p + 1 < end ? DigitOf(p[1]) : 10;
    const bool two = d1 <= 9;
    value = two ? d0 * 10 + d1 : d0;
    p += two ? 2 : 1;
    return d0 <= 9;
}

// Exactly `count` digits at p (all readable).
inline bool Digits(const char* p, int count, unsigned& value) {
    unsigned v = 0;
    bool all = true;
    for (int i = 0; i < count; ++i) {
        const unsigned d = DigitOf(p[i]);
        all &= d <= 9;
        v = v * 10 + d;
    }
    value = v;
    return all;
}

// The common shape, or false for anything else (the caller then parses the
// general way, which also settles texts of this shape that are no date).
bool TryParseCommonShape(std::string_view text, const ShortDateFormat& format, DateTime& result) {
    // "1/1/2000" to "12/31/2000 23:59:59".
    constexpr std::size_t kShortest = 8, kLongest = 19;
    // " H:MM:SS" or " HH:MM:SS" after the date.
    constexpr std::ptrdiff_t kShortTime = 8, kLongTime = 9;
    if (text.size() < kShortest || text.size() > kLongest) return false;
    const char separator = format.separator;
    // A blank or digit separator reads differently in the general grammar.
    if (IsBlank(separator) || DigitOf(separator) <= 9) return false;
    const char* p = text.data();
    const char* const end = p + text.size();

    unsigned year = 0, month = 0, day = 0;
    if (format.order == DateOrder::YearMonthDay) {
        if (!Digits(p, 4, year) || p[4] != separator) return false;
        p += 5;
        if (!ShortField(p, end, month) || p >= end || *p++ != separator) return false;
        if (!ShortField(p, end, day)) return false;
    } else {
        unsigned first = 0, second = 0;
        if (!ShortField(p, end, first) || *p++ != separator) return false;
        if (!ShortField(p, end, second) || *p++ != separator) return false;
        if (end - p < 4 || !Digits(p, 4, year)) return false;
        p += 4;
        month = format.order == DateOrder::MonthDayYear ? first : second;
        day = format.order == DateOrder::MonthDayYear ? second : first;
    }

    unsigned seconds = 0;
    if (p != end) {
        const std::ptrdiff_t left = end - p;
        if ((left != kShortTime && left != kLongTime) || p[0] != ' ') return false;
        ++p;
        unsigned hour = 0, minute = 0, second = 0;
        if (!Digits(p, left == kLongTime ? 2 : 1, hour)) return false;
        p += left == kLongTime ? 2 : 1;
        if (p[0] != ':' || !Digits(p + 1, 2, minute) || p[3] != ':' || !Digits(p + 4, 2, second)) {
            return false;
        }
        if (hour > 23 || minute > 59 || second > 59) return false;
        seconds = hour * 3600 + minute * 60 + second;
    }
    DateTime date = 0;
    if (!EncodeDate(year, month, day, date)) return false;
    const double fraction = seconds / kSecondsPerDay;
    result = date < 0 ? date - fraction : date + fraction;
    return true;
}

}  // namespace

bool TryEncodeDate(int year, int month, int day, DateTime& result) {
    if (year < 1 || month < 1 || day < 1) return false;
    return EncodeDate(static_cast<unsigned>(year), static_cast<unsigned>(month),
                      static_cast<unsigned>(day), result);
}

CivilDate DecodeDate(DateTime value) {
    // Values outside the calendar the program makes (only a parsed date
    // reaches here, but the renderer must never misbehave) pin to the base.
    if (!(std::fabs(value) < 3.0e6)) return {};
    const auto days = static_cast<std::int64_t>(value);  // toward zero
    return CivilFromDays(days - kBaseToUnixEpoch);
}

std::size_t FormatShortDate(DateTime value, const ShortDateFormat& format, char* out) {
    const CivilDate date = DecodeDate(value);
    char* p = out;
    // Day and month: two digits when the pattern pads, else one or two.
    auto put_field = [&p](int v, bool pad) {
        if (pad || v >= 10) *p++ = static_cast<char>('0' + v / 10);
        *p++ = static_cast<char>('0' + v % 10);
    };
    auto put_year = [&p](int v) {
        if (v < 0 || v > 9999) v = 0;
        *p++ = static_cast<char>('0' + v / 1000);
        *p++ = static_cast<char>('0' + v / 100 % 10);
        *p++ = static_cast<char>('0' + v / 10 % 10);
        *p++ = static_cast<char>('0' + v % 10);
    };
    const char sep = format.separator;
    const bool pad_d = format.pad_day;
    const bool pad_m = format.pad_month;
    switch (format.order) {
    case DateOrder::MonthDayYear:
        put_field(date.month, pad_m), *p++ = sep, put_field(date.day, pad_d), *p++ = sep,
            put_year(date.year);
        break;
    case DateOrder::DayMonthYear:
        put_field(date.day, pad_d), *p++ = sep, put_field(date.month, pad_m), *p++ = sep,
            put_year(date.year);
        break;
    case DateOrder::YearMonthDay:
        put_year(date.year), *p++ = sep, put_field(date.month, pad_m), *p++ = sep,
            put_field(date.day, pad_d);
        break;
    }
    return static_cast<std::size_t>(p - out);
}

std::string DescribeShortDateFormat(const ShortDateFormat& format) {
    const std::string day = format.pad_day ? "DD" : "D";
    const std::string month = format.pad_month ? "MM" : "M";
    const std::string sep(1, format.separator);
    switch (format.order) {
    case DateOrder::MonthDayYear: return month + sep + day + sep + "YYYY";
    case DateOrder::DayMonthYear: return day + sep + month + sep + "YYYY";
    case DateOrder::YearMonthDay: return "YYYY" + sep + month + sep + day;
    }
    return {};
}

ShortDateRenderer::ShortDateRenderer(const ShortDateFormat& format)
    : format_(format), slots_(std::make_unique<Slot[]>(kSlots)) {}

std::size_t ShortDateRenderer::RenderNewDay(DateTime value, std::int32_t day, char* out) {
    Slot& slot = slots_[static_cast<std::uint32_t>(day) & (kSlots - 1)];
    slot.length = static_cast<std::uint8_t>(FormatShortDate(value, format_, slot.text));
    slot.day = day;
    std::memcpy(out, slot.text, kShortDateLength);
    return slot.length;
}

// Grammar, after blanks (bytes 0 to 32) at both ends are dropped:
//   date      = field SEP *blank field SEP *blank field [SEP]
//               (fields in the pattern's order)
//   field     = 1*DIGIT
//   date-time = date [1*blank time]
//   time      = hour TSEP MM [TSEP SS] [*blank ("AM" / "PM")]   (any case)
//   TSEP      = ":" / the pattern's time separator
// SEP is the pattern's date separator.  The blanks after it are how sl_SI
// writes its dates (31. 12. 2000), the closing one how lv_LV does
// (2000.12.31.).  A year of one or two digits falls in 1969-2068; the day
// must exist.
bool TryParseDateTime(std::string_view text, const ShortDateFormat& format, DateTime& result) {
    if (TryParseCommonShape(text, format, result)) return true;
    text = TrimBlanks(text);
    Scanner s{text.data(), text.data() + text.size()};

    const char separator = format.separator;
    unsigned first = 0, second = 0, third = 0;
    const int first_digits = s.Number(first);
    if (first_digits == 0 || !s.FieldSeparator(separator)) return false;
    if (s.Number(second) == 0 || !s.FieldSeparator(separator)) return false;
    const int third_digits = s.Number(third);
    if (third_digits == 0) return false;
    s.Accept(separator);  // an optional closing separator
    unsigned year = third, month = first, day = second;
    int year_digits = third_digits;
    if (format.order == DateOrder::DayMonthYear) {
        day = first, month = second;
    } else if (format.order == DateOrder::YearMonthDay) {
        year = first, month = second, day = third, year_digits = first_digits;
    }
    DateTime date = 0;
    if (!EncodeDate(ExpandYear(year, year_digits), month, day, date)) return false;

    double fraction = 0;
    if (!s.AtEnd()) {
        if (!s.SkipBlanks() || !ParseTime(s, format.time_separator, fraction)) return false;
    }
    result = date < 0 ? date - fraction : date + fraction;
    return true;
}

}  // namespace linkdb2txt
