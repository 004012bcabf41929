#include "converter/user_date_format.h"

#include <utility>

namespace linkdb2txt {

UserDateFormat UserDateFormatFrom(const ReducedDateFormat& reduced, std::string_view pattern,
                                  DateSetting setting, std::string locale) {
    UserDateFormat user;
    user.format = reduced.format;
    user.setting = setting;
    if (reduced.fallback) user.fallback = DateFallback::kNotNumeric;
    user.locale = std::move(locale);
    user.pattern = pattern;
    return user;
}

UserDateFormat UserDateFormatFrom(const UserLocaleDates& dates) {
    if (!dates.readable) {
        UserDateFormat user;  // the C format
        user.setting = dates.setting;
        user.fallback = dates.setting == DateSetting::kRegionalSettings
                            ? DateFallback::kSettingsUnreadable
                            : DateFallback::kLocaleMissing;
        user.locale = dates.locale;
        return user;
    }
    const ReducedDateFormat reduced =
        dates.syntax == DatePatternSyntax::kWindowsPicture
            ? ShortDateFormatFromWindowsPattern(dates.date_pattern, dates.time_pattern,
                                                AnsiCodePageByte)
            : ShortDateFormatFromPatterns(dates.date_pattern, dates.time_pattern);
    return UserDateFormatFrom(reduced, dates.date_pattern, dates.setting, dates.locale);
}

UserDateFormat CurrentShortDateFormat() { return UserDateFormatFrom(CurrentUserLocaleDates()); }

}  // namespace linkdb2txt
