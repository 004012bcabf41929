// The export's dates: FormatShortDate with the text of each day kept.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "dates/date_time.h"

namespace linkdb2txt {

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

    // Writes what FormatShortDate writes for the day, within kRoom bytes of
    // room; returns the number of characters.  Inline: every date of the
    // export comes here.  Every day has a slot, also one outside the
    // calendar (which FormatShortDate pins to the base date): the tag tells
    // them all apart.
    std::size_t Render(DayNumber day, char* out) {
        const Slot& slot = slots_[static_cast<std::uint32_t>(day) & (kSlots - 1)];
        if (slot.tag != TagOf(day)) [[unlikely]]
            return RenderNewDay(day, out);
        std::memcpy(out, &slot, sizeof slot);  // the text first: one move
        return slot.length;
    }
    // The same for a date-time, whose date part is its integer part.
    std::size_t Render(DateTime value, char* out) {
        // A value outside the calendar arithmetic (DecodeDate pins it, NaN
        // included) has no day number: it goes the long way every time.
        if (!(std::fabs(value) < kCalendarLimit)) [[unlikely]] {
            return FormatShortDate(value, format_, out);
        }
        return Render(static_cast<DayNumber>(value), out);  // toward zero: the date part
    }

private:
    // Slots: a power of two, covering 22 years of consecutive days (the
    // dates of a database commonly span one or two decades).
    static constexpr std::size_t kSlots = 8192;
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
    // A day's tag: its number with the top bit flipped.  Tag 0, an unused
    // slot's, is INT32_MIN's, whose slot (0) the constructor fills with
    // day 0: from then on slot 0 always holds a day it rendered.
    static std::uint32_t TagOf(DayNumber day) {
        return static_cast<std::uint32_t>(day) ^ 0x80000000u;
    }
    // Gives the zeroed slots back.
    struct FreeSlots {
        void operator()(Slot* slots) const noexcept;
    };

    // Renders a day into its slot, in place of the one kept there, and
    // writes it out.
    std::size_t RenderNewDay(DayNumber day, char* out);

    ShortDateFormat format_;                    // the pattern dates are rendered in
    std::unique_ptr<Slot[], FreeSlots> slots_;  // kSlots entries, zeroed at first
};

}  // namespace linkdb2txt
