// Dates as the link database stores and the export shows them.
//
// A date-time is a count of days since 30 December 1899, 00:00, as a double;
// the fraction is the time of day.  Before the base date the integer part is
// the (negative) day and the fraction is subtracted, so the date part of any
// value is its integer part truncated toward zero.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace linkdb2txt {

using DateTime = double;

// Order of the three fields of a numeric short date.
enum class DateOrder { MonthDayYear, DayMonthYear, YearMonthDay };

// The locale's short date and time patterns, reduced to what rendering and
// parsing use.  The default is the C locale's.
struct ShortDateFormat {
    DateOrder order = DateOrder::MonthDayYear;  // field order
    char separator = '/';                       // between the date's fields
    char time_separator = ':';                  // between hour, minute and second; ':' is read too
    bool pad_day = true;                        // day always two digits (%d, dd); else 1 or 2
    bool pad_month = true;                      // month always two digits (%m, MM); else 1 or 2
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
// The calendar date of a date-time's integer part.
CivilDate DecodeDate(DateTime value);

// Longest text FormatShortDate writes: two 2-digit fields, one 4-digit year,
// two separators (unpadded fields make it shorter).
inline constexpr std::size_t kShortDateLength = 10;

// Writes the date part in the pattern's order: day and month with two
// digits where the pattern pads them and one or two where it does not, the
// year always with four.  Returns the number of characters written.
std::size_t FormatShortDate(DateTime value, const ShortDateFormat& format, char* out);

// FormatShortDate for a whole export.  Turning a day count back into a
// calendar date costs more than the rest of a line's formatting, and a
// link database holds a few thousand distinct days among its hundreds of
// thousands of dates, so the text of each rendered day is kept in a small
// table indexed by the day number (the last one to use a slot keeps it).
class ShortDateRenderer {
public:
    // Render writes this many bytes at out: the date moves as one block,
    // and the bytes after the date are left for the caller to overwrite.
    static constexpr std::size_t kRoom = 16;

    explicit ShortDateRenderer(const ShortDateFormat& format);

    // Writes what FormatShortDate writes, within kRoom bytes of room;
    // returns the number of characters.  Inline: every date of the export
    // comes here.
    std::size_t Render(DateTime value, char* out) {
        // Only days the calendar arithmetic handles directly are kept;
        // anything else (DecodeDate pins it, NaN included) goes the long
        // way every time.
        if (!(std::fabs(value) < kKeptLimit)) [[unlikely]] {
            return FormatShortDate(value, format_, out);
        }
        const auto day = static_cast<std::int32_t>(value);  // toward zero: the date part
        const Slot& slot = slots_[static_cast<std::uint32_t>(day) & (kSlots - 1)];
        if (slot.tag != TagOf(day)) [[unlikely]] return RenderNewDay(value, day, out);
        std::memcpy(out, &slot, sizeof slot);  // the text first: one move
        return slot.length;
    }

private:
    // Slots: a power of two, covering 22 years of consecutive days (the
    // dates of a database commonly span one or two decades).
    static constexpr std::size_t kSlots = 8192;
    // Values of this size or more are no day the renderer keeps.
    static constexpr double kKeptLimit = 3.0e6;
    // One day's text, laid out to be written out whole.  All zero bytes
    // is an unused slot, so that the slots come zeroed from the system and
    // a renderer costs only the pages its dates touch: a conversion of a
    // few dates (and every fuzzing input) makes one.
    struct Slot {
        char text[kShortDateLength];  // the rendered date
        std::uint8_t length;          // characters in text
        std::uint32_t tag;            // TagOf the day rendered here
    };
    static_assert(sizeof(Slot) == kRoom, "a slot is written out whole");
    // A day's tag: its number with the top bit flipped, so that tag 0 is
    // INT32_MIN, no day the renderer keeps.
    static std::uint32_t TagOf(std::int32_t day) {
        return static_cast<std::uint32_t>(day) ^ 0x80000000u;
    }
    // Gives the zeroed slots back.
    struct FreeSlots {
        void operator()(Slot* slots) const noexcept;
    };

    // Renders a day into its slot, in place of the one kept there, and
    // writes it out.
    std::size_t RenderNewDay(DateTime value, std::int32_t day, char* out);

    ShortDateFormat format_;  // the pattern dates are rendered in
    std::unique_ptr<Slot[], FreeSlots> slots_;  // kSlots entries, zeroed at first
};

// Parses a date, optionally followed by a time, in the pattern's field order
// and separators (grammar in the implementation).  On failure returns false and leaves
// result alone.
bool TryParseDateTime(std::string_view text, const ShortDateFormat& format, DateTime& result);

}  // namespace linkdb2txt
