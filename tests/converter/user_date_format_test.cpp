// The user's date format from what the system said of it: the patterns
// reduced by the syntax they are written in, or the C format with the
// reason when there was nothing to read.
#include "converter/user_date_format.h"

#include <gtest/gtest.h>

#include <string>

#include "dates/date_time.h"

namespace linkdb2txt {
namespace {

UserLocaleDates Settings(DateSetting setting, DatePatternSyntax syntax, std::string date,
                         std::string time, std::string locale) {
    UserLocaleDates dates;
    dates.setting = setting;
    dates.syntax = syntax;
    dates.date_pattern = std::move(date);
    dates.time_pattern = std::move(time);
    dates.locale = std::move(locale);
    return dates;
}

// A pattern that does not reduce is kept for the warning, with the setting
// and the locale it came from; one that reduces falls back to nothing.
// Each syntax goes to its own reducer: "%d.%m.%Y" is no Windows picture,
// "d.M.yyyy" no strftime pattern.
TEST(UserDateFormat, KeepsThePatternAndWhereItCameFrom) {
    const UserDateFormat fell = UserDateFormatFrom(Settings(
        DateSetting::kLang, DatePatternSyntax::kStrftime, "%d. %b %Y", "%H.%M.%S", "nb_NO.UTF-8"));
    EXPECT_EQ(fell.fallback, DateFallback::kNotNumeric);
    EXPECT_EQ(fell.pattern, "%d. %b %Y");
    EXPECT_EQ(fell.setting, DateSetting::kLang);
    EXPECT_EQ(fell.locale, "nb_NO.UTF-8");
    EXPECT_EQ(fell.format.time_separator, '.');

    const UserDateFormat strftime = UserDateFormatFrom(
        Settings(DateSetting::kLcAll, DatePatternSyntax::kStrftime, "%d.%m.%Y", "%T", "de_DE"));
    EXPECT_EQ(strftime.fallback, DateFallback::kNone);
    EXPECT_EQ(DescribeShortDateFormat(strftime.format), "DD.MM.YYYY");

    const UserDateFormat picture = UserDateFormatFrom(Settings(
        DateSetting::kRegionalSettings, DatePatternSyntax::kWindowsPicture, "d.M.yyyy", ":", ""));
    EXPECT_EQ(picture.fallback, DateFallback::kNone);
    EXPECT_EQ(picture.setting, DateSetting::kRegionalSettings);
    EXPECT_EQ(DescribeShortDateFormat(picture.format), "D.M.YYYY");
}

// Nothing to read: the C format, and why, by the setting that named it.
TEST(UserDateFormat, UnreadableSettingsGiveTheCFormatAndTheReason) {
    UserLocaleDates missing =
        Settings(DateSetting::kLcTime, DatePatternSyntax::kStrftime, "", "", "xx_XX.UTF-8");
    missing.readable = false;
    const UserDateFormat posix = UserDateFormatFrom(missing);
    EXPECT_EQ(posix.fallback, DateFallback::kLocaleMissing);
    EXPECT_EQ(posix.locale, "xx_XX.UTF-8");
    EXPECT_EQ(DescribeShortDateFormat(posix.format), DescribeShortDateFormat(ShortDateFormat{}));

    UserLocaleDates unreadable =
        Settings(DateSetting::kRegionalSettings, DatePatternSyntax::kWindowsPicture, "", "", "");
    unreadable.readable = false;
    EXPECT_EQ(UserDateFormatFrom(unreadable).fallback, DateFallback::kSettingsUnreadable);
    // A browser without a short date style names no locale that could be
    // missing: its settings could not be read.
    unreadable.setting = DateSetting::kBrowser;
    EXPECT_EQ(UserDateFormatFrom(unreadable).fallback, DateFallback::kSettingsUnreadable);
}

}  // namespace
}  // namespace linkdb2txt
