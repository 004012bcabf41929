// The user's date format on Windows: the short date picture of the
// regional settings, with its separator in the ANSI code page.
#include "converter/user_date_format.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "platform/wide_string_win32.h"

namespace linkdb2txt {
namespace {

// The user's short date picture, or "" when Windows cannot give it.
std::wstring UserShortDate() {
    wchar_t picture[128] = {};
    const int length = ::GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SSHORTDATE, picture,
                                         static_cast<int>(std::size(picture)));
    return length > 0 ? std::wstring(picture) : std::wstring();
}

// Sets the user's short date picture for each row and reads the format the
// program would run with.  The picture is the user's own setting, which
// every run of the program reads: CMake runs this test alone.
TEST(CurrentShortDateFormat, FollowsTheRegionalSettingsInTheAnsiCodePage) {
    const std::wstring saved = UserShortDate();
    ASSERT_FALSE(saved.empty());
    const bool cp1252 = ::GetACP() == 1252;
    struct Case {
        const wchar_t* picture;  // LOCALE_SSHORTDATE
        const char* format;      // as DescribeShortDateFormat writes it
        bool warns;              // the C format stands in, with a warning
        bool needs_cp1252;       // the row holds where the ANSI code page is 1252
    };
    const Case cases[] = {
        {L"dd.MM.yyyy", "DD.MM.YYYY", false, false},
        {L"M/d/yyyy", "M/D/YYYY", false, false},
        {L"ddd dd.MM.yyyy", "DD.MM.YYYY", false, false},  // the weekday's name is skipped
        {L"dd\u00B7MM\u00B7yyyy", "DD\xB7MM\xB7YYYY", false, true},  // · is B7
        {L"d\u0142M\u0142yyyy", "D/M/YYYY", false, true},            // ł: not in code page 1252
        {L"dd-MMM-yy", "MM/DD/YYYY", true, false},                   // the month's name
    };
    for (const Case& c : cases) {
        if (c.needs_cp1252 && !cp1252) continue;
        ASSERT_NE(::SetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SSHORTDATE, c.picture), 0);
        const UserDateFormat user = CurrentShortDateFormat();
        const std::string picture = Utf8FromWide(c.picture);
        EXPECT_EQ(DescribeShortDateFormat(user.format), c.format) << picture;
        EXPECT_EQ(user.setting, DateSetting::kRegionalSettings) << picture;
        EXPECT_EQ(user.fallback, c.warns ? DateFallback::kNotNumeric : DateFallback::kNone)
            << picture;
        EXPECT_EQ(user.pattern, picture);
    }
    ::SetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SSHORTDATE, saved.c_str());
}

}  // namespace
}  // namespace linkdb2txt
