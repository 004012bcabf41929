#include "dates/date_time.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "support/byte_words.h"
#include "support/text.h"

namespace linkdb2txt {
namespace {

constexpr double kSecondsPerDay = 86400.0;

bool IsLeapYear(unsigned y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// A month of a common year.
struct MonthDays {
    unsigned length;       // its days
    unsigned since_march;  // days from 1 March to its first
};
// January to December.  January and February count in the year that began
// the March before: in such years the leap day comes last, and a day's
// number needs no leap year test.
constexpr MonthDays kMonths[12] = {{31, 306}, {28, 337}, {31, 0},   {30, 31},
                                   {31, 61},  {30, 92},  {31, 122}, {31, 153},
                                   {30, 184}, {31, 214}, {30, 245}, {31, 275}};
// The day number EncodeDate's count gives the base date, 30 December 1899.
constexpr unsigned kBaseDayNumber = 693899;

// The two digits of each number below 100, "00" to "99".
constexpr std::array<char, 200> kTwoDigits = [] {
    std::array<char, 200> digits{};
    for (int i = 0; i < 100; ++i) {
        digits[static_cast<std::size_t>(2 * i)] = static_cast<char>('0' + i / 10);
        digits[static_cast<std::size_t>(2 * i + 1)] = static_cast<char>('0' + i % 10);
    }
    return digits;
}();

// TryEncodeDate on unsigned fields, which a parsed date has, giving the day
// number.  Every dated entry comes here twice, so the day is counted
// directly: the years since 1 March of year 0, then the days since 1 March.
// Each range check is one unsigned comparison (0 wraps to the largest
// value).
inline bool EncodeDate(unsigned year, unsigned month, unsigned day, DayNumber& result) {
    if (year - 1 > 9998 || month - 1 > 11) return false;
    // Day 0 wraps past every month's length.
    const MonthDays& days_of = kMonths[month - 1];
    if (day - 1 >= days_of.length) [[unlikely]] {
        if (!(month == 2 && day == 29 && IsLeapYear(year))) return false;
    }
    const unsigned y = month <= 2 ? year - 1 : year;  // the year its March began
    const unsigned centuries = y / 100;
    const unsigned days =
        y * 365 + y / 4 - centuries + centuries / 4 + days_of.since_march + day - 1;
    result = static_cast<DayNumber>(days) - static_cast<DayNumber>(kBaseDayNumber);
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
// On success, seconds is the time of day in seconds, when kKeepTime; a time
// that does not exist makes the whole text no date, so it is checked
// either way.
template <bool kKeepTime>
bool ParseTime(Scanner& s, char separator, unsigned& seconds) {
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
    if constexpr (kKeepTime) seconds = hour * 3600 + minute * 60 + second;
    return true;
}

// --- What a date text may be ---
//
// The grammar, after blanks (bytes 0 to 32) at both ends are dropped:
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
//
// TryParseGeneral reads all of it.  The common shape below is a part of
// it read a faster way, and must give the same value for every text it
// takes; a text it refuses goes on to TryParseGeneral, which settles it.
//
// Both give the day number and, with kKeepTime, the time of day in
// seconds.  The export shows only the date, so TryParseDate reads without
// kKeepTime: the time must still exist (24:00 makes the text no date), but
// it is never added up.

// --- The shape nearly every stored date has ---
//
// The database's writer stores dates as "M/D/YYYY H:MM:SS" in its short
// date order: days and months of one or two digits, four-digit years, and
// usually a time.  Which fields have two digits is as good as random, so a
// parser that decides digit by digit mispredicts its branches on most
// dates.  This path reads exactly that shape eight bytes at a time
// (byte_words.h): the text's length and one byte tell where every field
// lies, one comparison per word checks that everything else is digits,
// and the field values come out of the words without a branch.
// Everything else (blanks, other widths, AM/PM, the locale's time
// separator, a closing separator) goes to the general parser, which reads
// the same shape to the same value.
//
// A word of text xor-ed with '0' in every byte holds each digit's value
// (0 to 9); a byte above 9 there is no digit.

// "1/1/2000" to "12/31/2000": the date fills 8 to 10 bytes, and both of
// its separators lie within the first eight.
constexpr std::size_t kShortestDate = 8, kLongestDate = 10;
// " H:MM:SS" after the date, one byte more for a two-digit hour.
constexpr std::size_t kTimeSize = 8;

// '0' in every byte: a digit xor-ed with it is its value.
constexpr ByteWord kZeros = '0' * kEveryByte;
// Every byte a digit's value.
constexpr ByteWord kNines = 9 * kEveryByte;

// The time's last eight bytes, "HH:MM:SS", xor-ed with this picture hold
// the digits' values and 0 for each colon.  Before a one-digit hour the
// first byte is a blank, ' ' ^ '0' = kBlankHour.
constexpr ByteWord kTimePicture =
    kZeros ^ (ByteWord{':' ^ '0'} << 16) ^ (ByteWord{':' ^ '0'} << 40);
constexpr ByteWord kBlankHour = ' ' ^ '0';
// The largest value each byte may then have: 2 for the hour's tens (20 to
// 23 pass here, 24 to 29 are caught after), 5 for the tens of
// minutes and seconds, 0 for a colon, 9 for the other digits.
constexpr ByteWord kTimeLimits = 0x0905000905000902;
// Once every byte is within those limits, the hour's two bytes with the
// tens on top, as a 16-bit number, compare as the hour does; 23 is the
// last.  (A one-digit hour's tens are the blank's 0.)
constexpr unsigned kLatestHour = 0x0203;
// The picture and the limits by the hour's digits: [0] two, [1] one, where
// the first byte must be the blank (xor-ed to 0, with 0 its limit).
struct TimePicture {
    ByteWord picture;  // xor-ed with the time's last eight bytes
    ByteWord limits;   // the largest value of each byte then
};
constexpr TimePicture kTimePictures[2] = {{kTimePicture, kTimeLimits},
                                          {kTimePicture ^ kBlankHour, kTimeLimits - 2}};

// Byte e of the result: the number the values at e - 1 and e of a word of
// digit values make (each byte 0 to 9), which is the value at e alone
// where the byte before is 0.  At most 99: nothing carries.
constexpr ByteWord TwoDigitNumbers(ByteWord values) { return values + 10 * (values << 8); }

// Where the fields of a date lie, and which is which.  The pattern's order,
// the date's size and the place of one separator decide everything: the
// separator after the first field for month/day/year orders (one digit or
// two), after the month with the year first.  The fields are read as
// two-digit numbers ending at a byte of the first or the last eight bytes
// of the date (see TwoDigitNumbers); a year is two of them.  With the year
// first, the year is the first eight bytes' and the day the last eight's;
// otherwise the other way round.
struct DateLayout {
    ByteWord separators;   // 0xFF at the separators of the first eight bytes; 0: no such date
    ByteWord tail_digits;  // 0xFF at the digits of the last eight bytes read from there
    std::uint8_t first_sep, second_sep;   // the separators' places
    std::uint8_t month_shift, day_shift;  // 8 x the byte where month and day end
    bool year_first;                      // the pattern's order begins with the year
};

// Layouts of each order: six, by 2 x (size - 8), plus 1 when the separator
// kLayoutProbe looks for is not in its earlier place.
constexpr std::size_t kLayoutsPerOrder = 6;
// The byte that tells that separator's place, by order: the first field's
// second byte, or with the year first, the month's second byte.
constexpr std::array<std::uint8_t, 3> kLayoutProbe = {1, 1, 6};
// kDateLayouts[order x 6 + layout of the order].
constexpr std::array<DateLayout, 3 * kLayoutsPerOrder> kDateLayouts = [] {
    std::array<DateLayout, 3 * kLayoutsPerOrder> layouts{};
    constexpr DateOrder kOrders[] = {DateOrder::kMonthDayYear, DateOrder::kDayMonthYear,
                                     DateOrder::kYearMonthDay};
    for (const DateOrder order : kOrders) {
        const bool year_first = order == DateOrder::kYearMonthDay;
        for (unsigned size = kShortestDate; size <= kLongestDate; ++size) {
            for (unsigned later = 0; later < 2; ++later) {
                // Month/day/year orders: the first separator at 1 or 2, the
                // second five bytes before the end.  Year first: at 4, then
                // at 6 or 7.
                const unsigned first = year_first ? 4 : 1 + later;
                const unsigned second = year_first ? 6 + later : size - 5;
                const unsigned middle = second - first - 1, last = size - second - 1;
                if (middle < 1 || middle > 2 || last < 1 || (!year_first && last != 4) ||
                    (year_first && last > 2)) {
                    continue;  // no field of one or two digits there
                }
                DateLayout& layout = layouts[static_cast<unsigned>(order) * kLayoutsPerOrder +
                                             2 * (size - kShortestDate) + later];
                layout.separators = ByteMask(first) | ByteMask(second);
                // The last field: the year's four digits, or the day's one or two.
                layout.tail_digits = ~ByteWord{0} << (8 * (8 - last));
                layout.first_sep = static_cast<std::uint8_t>(first);
                layout.second_sep = static_cast<std::uint8_t>(second);
                // Month and day end before a separator, or the day at the
                // end of the last eight bytes.
                const unsigned first_end = first - 1, second_end = second - 1;
                const unsigned month_end =
                    order == DateOrder::kMonthDayYear ? first_end : second_end;
                const unsigned day_end = order == DateOrder::kDayMonthYear ? first_end
                                         : year_first                      ? 7
                                                                           : second_end;
                layout.month_shift = static_cast<std::uint8_t>(8 * month_end);
                layout.day_shift = static_cast<std::uint8_t>(8 * day_end);
                layout.year_first = year_first;
            }
        }
    }
    return layouts;
}();

// Where the parts of a text of the common shape lie.
struct CommonShape {
    std::size_t date_size;       // the date's bytes, from the start of the text
    std::size_t one_digit_hour;  // 1 when the time's hour has one digit (and a blank before it)
    bool timed;                  // a time fills the last kTimeSize bytes
};

// Where the date ends, from the text's size alone (the time has 7 or 8
// bytes and a blank): false when the text is too short or too long for the
// common shape.  The blank before the time is counted from the end: a
// two-digit hour moves it one byte back.
inline bool LocateCommonShape(std::string_view text, CommonShape& shape) {
    const char* const p = text.data();
    const std::size_t size = text.size();
    shape.timed = size - (kShortestDate + kTimeSize) <= kLongestDate - kShortestDate + 1;
    shape.one_digit_hour = shape.timed && p[size - kTimeSize - 1] != ' ' ? 1 : 0;
    shape.date_size = shape.timed ? size - kTimeSize - 1 + shape.one_digit_hour : size;
    return shape.date_size - kShortestDate <= kLongestDate - kShortestDate;
}

// The time of a timed text of the common shape: " H:MM:SS" or " HH:MM:SS"
// at its end, a time that exists.  With kKeepTime, seconds is its time of
// day in seconds.
template <bool kKeepTime>
inline bool ReadCommonShapeTime(std::string_view text, const CommonShape& shape,
                                unsigned& seconds) {
    const TimePicture& picture = kTimePictures[shape.one_digit_hour];
    const ByteWord values = LoadWord(text.data() + text.size() - kTimeSize) ^ picture.picture;
    if (BytesAbove(values, picture.limits)) return false;
    if constexpr (kKeepTime) {
        const ByteWord numbers = TwoDigitNumbers(values);
        const unsigned hour = ByteAt(numbers, 1);
        if (hour > 23) return false;
        seconds = hour * 3600 + ByteAt(numbers, 4) * 60 + ByteAt(numbers, 7);
    } else if (std::rotl(static_cast<std::uint16_t>(values), 8) > kLatestHour) {
        return false;
    }
    return true;
}

// The date of a text of the common shape, its first date_size bytes, or
// false when they are no such date.  Dates of another shape, or in another
// locale's order, mostly fail at the separators, which are checked first.
inline bool ReadCommonShapeDate(const char* p, std::size_t date_size, const ShortDateFormat& format,
                                DayNumber& days) {
    const char separator = format.separator;
    const auto order = static_cast<unsigned>(format.order);
    const std::size_t later = p[kLayoutProbe[order]] == separator ? 0 : 1;
    const DateLayout layout =
        kDateLayouts[order * kLayoutsPerOrder + 2 * (date_size - kShortestDate) + later];
    if (p[layout.first_sep] != separator || p[layout.second_sep] != separator) return false;
    // A blank or digit separator reads differently in the general grammar.
    if (IsBlank(separator) || IsAsciiDigit(separator)) return false;
    // All other bytes of the first eight, and the last field, which holds
    // every byte past them, are digits.  (A layout that does not exist has
    // both separators at place 0 and none to skip: the text fails above,
    // or here, where that byte is no digit.)
    const ByteWord head = (LoadWord(p) ^ kZeros) & ~layout.separators;
    const ByteWord tail = (LoadWord(p + date_size - 8) ^ kZeros) & layout.tail_digits;
    if ((BytesAbove(head, kNines) | BytesAbove(tail, kNines)) != 0) return false;

    const ByteWord head_numbers = TwoDigitNumbers(head);
    const ByteWord tail_numbers = TwoDigitNumbers(tail);
    const unsigned month = static_cast<unsigned>(head_numbers >> layout.month_shift) & 0xFF;
    const ByteWord day_numbers = layout.year_first ? tail_numbers : head_numbers;
    const unsigned day = static_cast<unsigned>(day_numbers >> layout.day_shift) & 0xFF;
    const ByteWord year_numbers = layout.year_first ? head_numbers : tail_numbers >> 32;
    const unsigned year = ByteAt(year_numbers, 1) * 100 + ByteAt(year_numbers, 3);
    return EncodeDate(year, month, day, days);
}

// The common shape, or false for anything else (the caller then parses the
// general way, which also settles texts of this shape that are no date).
// The date and the time are read apart: whether the text is a date, and
// which day, depends on the date's bytes alone once the time exists
// (ShortDateReader relies on that).
template <bool kKeepTime>
inline bool TryParseCommonShape(std::string_view text, const ShortDateFormat& format,
                                DayNumber& days, unsigned& seconds) {
    CommonShape shape{};
    if (!LocateCommonShape(text, shape)) return false;
    if (shape.timed) {
        if (!ReadCommonShapeTime<kKeepTime>(text, shape, seconds)) return false;
    } else if constexpr (kKeepTime) {
        seconds = 0;
    }
    return ReadCommonShapeDate(text.data(), shape.date_size, format, days);
}

// Kept out of line: the common shape's path, which nearly every date
// takes, then needs none of the registers this one saves.
template <bool kKeepTime>
[[gnu::noinline]] bool TryParseGeneral(std::string_view text, const ShortDateFormat& format,
                                       DayNumber& days, unsigned& seconds) {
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
    if (format.order == DateOrder::kDayMonthYear) {
        day = first, month = second;
    } else if (format.order == DateOrder::kYearMonthDay) {
        year = first, month = second, day = third, year_digits = first_digits;
    }
    DayNumber date = 0;
    if (!EncodeDate(ExpandYear(year, year_digits), month, day, date)) return false;

    unsigned time = 0;
    if (!s.AtEnd()) {
        if (!s.SkipBlanks() || !ParseTime<kKeepTime>(s, format.time_separator, time)) {
            return false;
        }
    }
    days = date;
    if constexpr (kKeepTime) seconds = time;
    return true;
}

}  // namespace

bool TryEncodeDate(int year, int month, int day, DateTime& result) {
    if (year < 1 || month < 1 || day < 1) return false;
    DayNumber days = 0;
    if (!EncodeDate(static_cast<unsigned>(year), static_cast<unsigned>(month),
                    static_cast<unsigned>(day), days)) {
        return false;
    }
    result = days;
    return true;
}

CivilDate DecodeDate(DateTime value) {
    // Values outside the calendar the program makes (only a parsed date
    // reaches here, but the renderer must never misbehave) pin to the base.
    if (!(std::fabs(value) < kCalendarLimit)) return {};
    // The day counted as EncodeDate counts it, from 1 March of year 0, and
    // moved kErasAhead eras of 400 years on so that every day of the range
    // counts from 0 up: the calendar repeats itself each era.
    constexpr unsigned kEraDays = 146097;  // days in 400 years
    constexpr unsigned kErasAhead = 16;
    constexpr int kShift = static_cast<int>(kBaseDayNumber + kErasAhead * kEraDays);
    const auto days = static_cast<unsigned>(static_cast<int>(value) + kShift);  // toward zero
    // A century has a quarter era's days less a fraction: 4 x days + 3
    // divided by the era's days counts whole centuries; the rest, again
    // divided by 4, is the day in the century.  The same with the 1461
    // days of four years gives the year in the century and the day in
    // that year, which begins on 1 March and ends with the leap day.
    const unsigned centuries = (4 * days + 3) / kEraDays;
    const unsigned day_of_century = (4 * days + 3) % kEraDays / 4;
    const unsigned year_of_century = (4 * day_of_century + 3) / 1461;
    const unsigned day_of_year = (4 * day_of_century + 3) % 1461 / 4;
    // Months from March on alternate 31 and 30 days in five-month runs of
    // 153 days; January and February end the year.
    const unsigned month_index = (5 * day_of_year + 2) / 153;  // 0 is March
    const unsigned day = day_of_year - (153 * month_index + 2) / 5 + 1;
    const bool next_year = month_index >= 10;
    const int year = static_cast<int>(100 * centuries + year_of_century + (next_year ? 1 : 0)) -
                     static_cast<int>(400 * kErasAhead);
    return {year, static_cast<int>(next_year ? month_index - 9 : month_index + 3),
            static_cast<int>(day)};
}

std::size_t FormatShortDate(DateTime value, const ShortDateFormat& format, char* out) {
    const CivilDate date = DecodeDate(value);
    char* p = out;
    // Day and month (1 to 31): two digits when the pattern pads, else one
    // or two.
    auto put_field = [&p](int v, bool pad) {
        const char* const digits = &kTwoDigits[2 * static_cast<unsigned>(v)];
        if (pad || v >= 10) *p++ = digits[0];
        *p++ = digits[1];
    };
    // The year in four digits; one outside 1 to 9999 shows as 0000.
    auto put_year = [&p](int v) {
        const unsigned year = v < 0 || v > 9999 ? 0 : static_cast<unsigned>(v);
        std::memcpy(p, &kTwoDigits[2 * (year / 100)], 2);
        std::memcpy(p + 2, &kTwoDigits[2 * (year % 100)], 2);
        p += 4;
    };
    const char sep = format.separator;
    const bool pad_d = format.pad_day;
    const bool pad_m = format.pad_month;
    switch (format.order) {
        case DateOrder::kMonthDayYear:
            put_field(date.month, pad_m), *p++ = sep, put_field(date.day, pad_d), *p++ = sep,
                                          put_year(date.year);
            break;
        case DateOrder::kDayMonthYear:
            put_field(date.day, pad_d), *p++ = sep, put_field(date.month, pad_m), *p++ = sep,
                                        put_year(date.year);
            break;
        case DateOrder::kYearMonthDay:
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
        case DateOrder::kMonthDayYear:
            return month + sep + day + sep + "YYYY";
        case DateOrder::kDayMonthYear:
            return day + sep + month + sep + "YYYY";
        case DateOrder::kYearMonthDay:
            return "YYYY" + sep + month + sep + day;
    }
    return {};
}

namespace date_time_detail {

bool TryParseDateText(std::string_view text, const ShortDateFormat& format, DayNumber& days) {
    unsigned no_time = 0;  // kKeepTime is off: never set
    return TryParseCommonShape<false>(text, format, days, no_time) ||
           TryParseGeneral<false>(text, format, days, no_time);
}

}  // namespace date_time_detail

ShortDateReader::ShortDateReader(const ShortDateFormat& format) : format_(format) {}

void ShortDateReader::MakeTable() {
    // calloc, because memory that comes zeroed from the system is not
    // written again, and its pages cost nothing until a date lands on them.
    table_.reset(static_cast<Slot*>(std::calloc(kSlots, sizeof(Slot))));
    if (!table_) throw std::bad_alloc();
    slots_ = table_.get();
    pair_shift_ = 64 - kPairBits;
}

void ShortDateReader::FreeSlots::operator()(Slot* slots) const noexcept { std::free(slots); }

bool ShortDateReader::ReadText(std::string_view text, DayNumber& days) {
    unsigned no_time = 0;  // kKeepTime is off: never set
    CommonShape shape{};
    if (!LocateCommonShape(text, shape) ||
        (shape.timed && !ReadCommonShapeTime<false>(text, shape, no_time))) {
        // TryParseCommonShape refuses the text: the general grammar decides.
        return TryParseGeneral<false>(text, format_, days, no_time);
    }
    const char* const p = text.data();
    const std::uint64_t head = LoadWord(p);
    const std::uint64_t tail = LoadWord(p + shape.date_size - 8);
    // Fibonacci hashing: the product's top bits depend on every byte.
    constexpr std::uint64_t kGolden = 0x9E3779B97F4A7C15;
    Slot* const pair = &slots_[2 * (((head ^ std::rotl(tail, 29)) * kGolden) >> pair_shift_)];
    if (Holds(pair[0], head, tail, shape.date_size)) [[likely]] {
        days = pair[0].days;
        return true;
    }
    if (Holds(pair[1], head, tail, shape.date_size)) {
        days = pair[1].days;
        return true;
    }
    return ReadNewDate(text, shape.date_size, pair, days);
}

bool ShortDateReader::ReadNewDate(std::string_view text, std::size_t date_size, Slot* pair,
                                  DayNumber& days) {
    const char* const p = text.data();
    const Slot date{LoadWord(p), LoadWord(p + date_size - 8), 0,
                    static_cast<std::uint32_t>(date_size)};
    DayNumber read = 0;
    if (!ReadCommonShapeDate(p, date_size, format_, read)) {
        unsigned no_time = 0;  // kKeepTime is off: never set
        return TryParseGeneral<false>(text, format_, days, no_time);
    }
    // Only a date of the common shape is kept: its day is the same after
    // any time that exists, or none.  The date kept longer (the second)
    // makes way, and the first moves there.
    pair[1] = pair[0];
    pair[0] = date;
    pair[0].days = read;
    days = read;
    if (table_ == nullptr && ++misses_ == kMissesBeforeTable) MakeTable();
    return true;
}

bool TryParseDateTime(std::string_view text, const ShortDateFormat& format, DateTime& result) {
    // An entry without a date stores an empty text: no date to read.
    if (text.empty()) return false;
    DayNumber days = 0;
    unsigned seconds = 0;
    if (!TryParseCommonShape<true>(text, format, days, seconds) &&
        !TryParseGeneral<true>(text, format, days, seconds)) {
        return false;
    }
    // Before the base date the fraction is subtracted (see date_time.h).
    const double date = days;
    const double fraction = seconds / kSecondsPerDay;
    result = date < 0 ? date - fraction : date + fraction;
    return true;
}

}  // namespace linkdb2txt
