// Dates as the link database stores and the export shows them.
//
// A date-time is a count of days since 30 December 1899, 00:00, as a double;
// the fraction is the time of day.  Before the base date the integer part is
// the (negative) day and the fraction is subtracted, so the date part of any
// value is its integer part truncated toward zero.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace linkdb2txt {

using DateTime = double;
// A date without its time: the days since the base date, which is the
// integer part of a DateTime (toward zero).  Every date of years 1 to 9999
// is one; a DateTime only adds the time of day to it.
using DayNumber = std::int32_t;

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

namespace date_time_detail {
// TryParseDate's work on a text that is not empty.
bool TryParseDateText(std::string_view text, const ShortDateFormat& format, DayNumber& days);
}  // namespace date_time_detail

// TryParseDateTime without the time: it takes and refuses exactly the texts
// TryParseDateTime does (a time that does not exist still makes the text no
// date), and gives the day number of the date part, the integer part of
// TryParseDateTime's value.  On failure returns false and leaves days
// alone.  The empty text (an entry without a date) is refused inline: the
// database stores many.
inline bool TryParseDate(std::string_view text, const ShortDateFormat& format, DayNumber& days) {
    return !text.empty() && date_time_detail::TryParseDateText(text, format, days);
}

// TryParseDate for a whole database, which stores a few thousand distinct
// days in hundreds of thousands of date texts, nearly all of one shape
// ("M/D/YYYY H:MM:SS").  Whether such a text is a date, and which day,
// depends on its date's bytes alone once its time exists, so the day of
// each date of that shape read is kept by those bytes in a small table: a
// date met again costs finding where it ends, checking its time and
// comparing two words.  Each place in the table is a pair of slots, both
// looked at, so that two dates that fall on the same place do not keep
// pushing each other out; a new date takes the slot of the one kept
// longer.  Takes and refuses exactly the texts TryParseDate does.
class ShortDateReader {
public:
    explicit ShortDateReader(const ShortDateFormat& format);

    // TryParseDate(text, format, days).  The empty text is refused inline.
    bool Read(std::string_view text, DayNumber& days) {
        return !text.empty() && ReadText(text, days);
    }

private:
    // Pairs of slots: a power of two, twice the distinct days a database
    // commonly holds (a few thousand), so that few of them share a pair.
    static constexpr unsigned kPairBits = 13;
    static constexpr std::size_t kSlots = std::size_t{2} << kPairBits;
    // Until this many dates have missed, they are kept in a first table of
    // one pair inside the reader: the large one (384 KiB) costs more to get
    // from the system than a small file's dates cost to read, and a file of
    // a few dates (every fuzzing input, say) then never asks for it.
    static constexpr unsigned kMissesBeforeTable = 128;
    static constexpr unsigned kFirstPairBits = 1;  // two pairs: a shift of 64 would be undefined
    // One date read: its bytes, as its first eight and its last eight
    // (which overlap: the date has 8 to 10), its size and its day.  A size
    // of 0, as the slots come from the system, is an unused slot.
    struct Slot {
        std::uint64_t head;  // the date's first eight bytes
        std::uint64_t tail;  // its last eight bytes
        DayNumber days;      // its day
        std::uint32_t size;  // its bytes (8 to 10); 0: unused
    };
    // Gives the zeroed slots back.
    struct FreeSlots {
        void operator()(Slot* slots) const noexcept;
    };

    // Read for a text that is not empty.
    bool ReadText(std::string_view text, DayNumber& days);
    // Whether slot holds the date whose first and last eight bytes are
    // head and tail, of size bytes.
    static bool Holds(const Slot& slot, std::uint64_t head, std::uint64_t tail, std::size_t size) {
        return slot.head == head && slot.tail == tail && slot.size == size;
    }
    // Read for a text of the common shape whose date of date_size bytes is
    // in neither slot of its pair: reads it, and keeps it if it is a date
    // of that shape.  Out of line, so that a date met again needs none of
    // the registers reading one takes.
    [[gnu::noinline]] bool ReadNewDate(std::string_view text, std::size_t date_size, Slot* pair,
                                       DayNumber& days);

    // Replaces the first table by the large one, once.
    void MakeTable();

    ShortDateFormat format_;                     // the pattern dates are read in
    Slot first_[2 << kFirstPairBits] = {};       // the first table, until the large one
    std::unique_ptr<Slot[], FreeSlots> table_;   // the large one, kSlots entries zeroed at first
    Slot* slots_ = first_;                       // the table in use
    unsigned pair_shift_ = 64 - kFirstPairBits;  // a hash's bits that pick its pair: 64 - its bits
    unsigned misses_ = 0;                        // dates read into the first table
};

}  // namespace linkdb2txt
