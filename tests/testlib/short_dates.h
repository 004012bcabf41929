// Short date formats the date tests share, and the plain rendering their
// results are held against.
#pragma once

#include <string>

#include "dates/date_time.h"

namespace linkdb2txt::testlib {

inline constexpr ShortDateFormat kMdySlash{DateOrder::kMonthDayYear, '/'};
inline constexpr ShortDateFormat kDmyDot{DateOrder::kDayMonthYear, '.'};
inline constexpr ShortDateFormat kYmdDash{DateOrder::kYearMonthDay, '-'};

// FormatShortDate's text of value.
inline std::string Render(DateTime value, const ShortDateFormat& format) {
    char buffer[kShortDateLength];
    return {buffer, FormatShortDate(value, format, buffer)};
}

}  // namespace linkdb2txt::testlib
