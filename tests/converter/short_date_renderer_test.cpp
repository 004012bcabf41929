// The export's date renderer, which keeps the text of each day it wrote:
// whatever it keeps, it writes exactly what FormatShortDate writes.
#include "converter/short_date_renderer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "testlib/short_dates.h"

namespace linkdb2txt {
namespace {

using testlib::kDmyDot;
using testlib::kMdySlash;
using testlib::kYmdDash;
using testlib::Render;

TEST(ShortDateRenderer, WritesWhatFormatShortDateWrites) {
    // The renderer keeps rendered days in slots indexed by day number, so
    // days that share a slot (8192 apart), days before the base date,
    // fractions of either sign and values outside the calendar must all
    // still come out exactly as the plain function writes them, in any
    // order and at any width.
    const DateTime values[] = {
        0,       46372.6, 46372.1,      46372 + 8192, 46372, 46372 - 8192.5, -1.5,  -0.25,
        0.99,    -693593, 2958465,      2958466,      1e300, -1e300,         3.0e6, -2.9e6,
        46372.6, 0,       46372 + 8192, -1.5,         -2,    -8193.5,        -1,    36530,
    };
    ShortDateFormat unpadded{DateOrder::kDayMonthYear, '.'};
    unpadded.pad_day = unpadded.pad_month = false;
    for (const ShortDateFormat& format : {kMdySlash, kDmyDot, kYmdDash, unpadded}) {
        ShortDateRenderer renderer(format);
        for (const DateTime value : values) {
            char buffer[ShortDateRenderer::kRoom];
            const std::string rendered(buffer, renderer.Render(value, buffer));
            EXPECT_EQ(rendered, Render(value, format)) << value;
        }
    }
}

// Day numbers, as the reader gives them, of every size: those outside the
// calendar come out pinned as FormatShortDate pins them, and the smallest,
// whose tag is an unused slot's, shares slot 0 with the base date without
// taking its text or giving it its own.
TEST(ShortDateRenderer, WritesWhatFormatShortDateWritesForEveryDayNumber) {
    constexpr DayNumber kMin = std::numeric_limits<DayNumber>::min();
    constexpr DayNumber kMax = std::numeric_limits<DayNumber>::max();
    const DayNumber days[] = {kMin,         0,       kMin,        8192,    0,       -8192,    kMax,
                              kMax - 8191,  2958465, 2958466,     -693593, 3000000, -3000000, 46372,
                              46372 + 8192, 46372,   kMin + 8192, kMin,    1,       -1,       0};
    for (const ShortDateFormat& format : {kMdySlash, kYmdDash}) {
        ShortDateRenderer renderer(format);
        for (const DayNumber day : days) {
            char buffer[ShortDateRenderer::kRoom];
            const std::string rendered(buffer, renderer.Render(day, buffer));
            EXPECT_EQ(rendered, Render(static_cast<DateTime>(day), format)) << day;
        }
    }
}

// A day before the base date that carries a time is a value between two
// whole numbers, -1.5 for noon on 29 December 1899: it must not take the
// slot, nor the text, of the day after or before it.
TEST(ShortDateRenderer, TellsApartDaysBeforeTheBaseThatCarryATime) {
    ShortDateRenderer renderer(kMdySlash);
    auto render = [&renderer](DateTime value) {
        char buffer[ShortDateRenderer::kRoom];
        return std::string(buffer, renderer.Render(value, buffer));
    };
    EXPECT_EQ(render(-1.5), "12/29/1899");
    EXPECT_EQ(render(-2.0), "12/28/1899");
    EXPECT_EQ(render(-1.5), "12/29/1899");
    EXPECT_EQ(render(-0.5), "12/30/1899");
    EXPECT_EQ(render(-2.75), "12/28/1899");
    EXPECT_EQ(render(-3.0), "12/27/1899");
}

}  // namespace
}  // namespace linkdb2txt
