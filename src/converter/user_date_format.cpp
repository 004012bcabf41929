/*
 * Turns the system's date settings into the one format a run uses, with the facts its warnings
 * need. CurrentShortDateFormat fetches the settings; the overload for UserLocaleDates reduces
 * their patterns, or keeps the C format when they could not be read; the other overload packs the
 * result.
 */
#include "converter/user_date_format.h"

#include <utility>

namespace linkdb2txt {

UserDateFormat UserDateFormatFrom(const ReducedDateFormat& reduced, std::string_view pattern,
                                  DateSetting setting, std::string locale) {
    UserDateFormat user;
    user.format = reduced.format;
    user.setting = setting;
    // reduced.format already holds the C date then, though a time separator that was found stays
    // in it.
    if (reduced.fallback) user.fallback = DateFallback::kNotNumeric;
    user.locale = std::move(locale);
    user.pattern = pattern;
    return user;
}

UserDateFormat UserDateFormatFrom(const UserLocaleDates& dates) {
    if (!dates.readable) {
        UserDateFormat user;  // the C format
        user.setting = dates.setting;
        // Only POSIX names a locale that can be missing; the regional
        // settings and the browser's can only fail to be read.
        const bool posix =
            dates.setting == DateSetting::kNone || dates.setting == DateSetting::kLcAll ||
            dates.setting == DateSetting::kLcTime || dates.setting == DateSetting::kLang;
        user.fallback = posix ? DateFallback::kLocaleMissing : DateFallback::kSettingsUnreadable;
        // Kept although it gave no format, because the warning names it.
        user.locale = dates.locale;
        return user;
    }
    // The syntax decides what time_pattern means: for a Windows picture it is the bare time
    // separator, otherwise a whole strftime pattern from which the separator is taken.
    const ReducedDateFormat reduced =
        dates.syntax == DatePatternSyntax::kWindowsPicture
            ? ShortDateFormatFromWindowsPattern(dates.date_pattern, dates.time_pattern,
                                                AnsiCodePageByte)
            : ShortDateFormatFromPatterns(dates.date_pattern, dates.time_pattern);
    return UserDateFormatFrom(reduced, dates.date_pattern, dates.setting, dates.locale);
}

UserDateFormat CurrentShortDateFormat() { return UserDateFormatFrom(CurrentUserLocaleDates()); }

}  // namespace linkdb2txt
