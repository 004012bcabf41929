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
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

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

bool IsLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) {
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeapYear(y) ? 29 : kDays[m - 1];
}

// A cursor over the text being parsed: next is the first character not
// yet taken, end the end of the text.  Every dated entry passes through
// here twice, so the cursor is two plain pointers.
struct Scanner {
    const char* next;  // first character not yet taken
    const char* end;   // end of the text

    bool AtEnd() const { return next == end; }

    // A run of digits; its value saturates so that long runs cannot
    // overflow (they fail the range checks instead).  Returns the number
    // of digits.
    int Number(int& value) {
        const char* const start = next;
        int v = 0;
        for (; next != end && IsAsciiDigit(*next); ++next) {
            if (v < 100000) v = v * 10 + (*next - '0');
        }
        value = v;
        return static_cast<int>(next - start);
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
};

// One- and two-digit years are read in the 100-year span 1969-2068.
int ExpandYear(int year, int digits) {
    if (digits > 2) return year;
    return year < 69 ? 2000 + year : 1900 + year;
}

// Optional time after the date: H:MM or H:MM:SS, then optionally AM or PM.
// Each ':' may also be the locale's time separator (fi_FI writes 10.22.33).
bool ParseTime(Scanner& s, char separator, double& fraction) {
    auto accept_separator = [&] { return s.Accept(':') || s.Accept(separator); };
    int hour = 0, minute = 0, second = 0;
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

}  // namespace

bool TryEncodeDate(int year, int month, int day, DateTime& result) {
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
        day > DaysInMonth(year, month)) {
        return false;
    }
    const std::int64_t days = DaysFromCivil(year, static_cast<unsigned>(month),
                                            static_cast<unsigned>(day));
    result = static_cast<double>(days + kBaseToUnixEpoch);
    return true;
}

CivilDate DecodeDate(DateTime value) {
    // Values outside the calendar the program makes (only a parsed date
    // reaches here, but the renderer must never misbehave) pin to the base.
    if (!(std::fabs(value) < 3.0e6)) return {};
    const auto days = static_cast<std::int64_t>(std::trunc(value));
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

std::size_t ShortDateRenderer::Render(DateTime value, char* out) {
    // Only days the calendar arithmetic handles directly are kept; anything
    // else (DecodeDate pins it) goes the long way every time.
    if (!(std::fabs(value) < 3.0e6)) return FormatShortDate(value, format_, out);
    const auto day = static_cast<std::int32_t>(std::trunc(value));
    Slot& slot = slots_[static_cast<std::uint32_t>(day) & (kSlots - 1)];
    if (slot.day != day) {
        slot.length = static_cast<std::uint8_t>(FormatShortDate(value, format_, slot.text));
        slot.day = day;
    }
    std::memcpy(out, slot.text, kShortDateLength);  // fixed size: one move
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
    text = TrimBlanks(text);
    Scanner s{text.data(), text.data() + text.size()};

    int values[3] = {0, 0, 0};
    int digits[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        if (i > 0) {
            if (!s.Accept(format.separator)) return false;
            s.SkipBlanks();
        }
        digits[i] = s.Number(values[i]);
        if (digits[i] == 0) return false;
    }
    s.Accept(format.separator);  // an optional closing separator
    int year = 0, month = 0, day = 0, year_digits = 0;
    switch (format.order) {
    case DateOrder::MonthDayYear:
        month = values[0], day = values[1], year = values[2], year_digits = digits[2];
        break;
    case DateOrder::DayMonthYear:
        day = values[0], month = values[1], year = values[2], year_digits = digits[2];
        break;
    case DateOrder::YearMonthDay:
        year = values[0], month = values[1], day = values[2], year_digits = digits[0];
        break;
    }
    DateTime date = 0;
    if (!TryEncodeDate(ExpandYear(year, year_digits), month, day, date)) return false;

    double fraction = 0;
    if (!s.AtEnd()) {
        if (!s.SkipBlanks() || !ParseTime(s, format.time_separator, fraction)) return false;
    }
    result = date < 0 ? date - fraction : date + fraction;
    return true;
}

}  // namespace linkdb2txt
