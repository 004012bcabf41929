// The user's short date format, for a run: what the system says of it
// (platform/user_locale.h) reduced by the dates' rules
// (dates/date_pattern.h), with the facts a warning about it needs.
#pragma once

#include <string>
#include <string_view>

#include "dates/date_pattern.h"
#include "platform/user_locale.h"

namespace linkdb2txt {

// Why the C locale's format stands in for the user's, if it does.
enum class DateFallback {
    kNone,                // the user's format is used
    kLocaleMissing,       // POSIX: the locale the setting names is not installed
                          // (or misspelt)
    kNotNumeric,          // the pattern has no numeric date in a usable order
    kSettingsUnreadable,  // Windows: the regional settings could not be read; the
                          // page: the browser gave no short date style
};

// The user's short date format and the facts a message about it needs; the
// converter words them.
struct UserDateFormat {
    ShortDateFormat format;                       // what dates are read and written with
    DateSetting setting = DateSetting::kNone;     // what decided the format
    DateFallback fallback = DateFallback::kNone;  // why the C format stands in, if it does
    std::string locale;   // POSIX: the locale the format came from ("de_DE.UTF-8",
                          // "C"), or the one that is missing (kLocaleMissing);
                          // empty on Windows
    std::string pattern;  // the short date pattern as the system gives it (UTF-8 on
                          // Windows); empty when none was read
};

// The user's format from a reduction of `pattern`, as `setting` gave it
// (`locale`: the locale's name, empty on Windows): kNotNumeric when the
// reduction fell back.
UserDateFormat UserDateFormatFrom(const ReducedDateFormat& reduced, std::string_view pattern,
                                  DateSetting setting, std::string locale);

// The user's format from the system's date settings: their patterns
// reduced, or the C locale's format when there were none to read.
UserDateFormat UserDateFormatFrom(const UserLocaleDates& dates);

// The user's short date format (CurrentUserLocaleDates, reduced).  The
// caller reduces once per run.
UserDateFormat CurrentShortDateFormat();

}  // namespace linkdb2txt
