// The user's short date format on Windows: the short date picture and the
// time separator of the regional settings.
#include "support/locale.h"

#include <windows.h>

#include <string>
#include <string_view>

#include "support/wide_string_win32.h"

namespace linkdb2txt {
namespace {

// One value of the user's locale as UTF-8; false when Windows cannot give
// it.  Each buffer is sized by a first call that only measures.
bool ReadUserLocaleText(LCTYPE type, std::string& out) {
    const int wide_size = GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, type, nullptr, 0);
    if (wide_size <= 0) return false;
    std::wstring wide(static_cast<std::size_t>(wide_size), L'\0');
    // The count includes the terminating null; 0 when the value grew since
    // the first call (the user changed it), which counts as a failure.
    const int written = GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, type, wide.data(), wide_size);
    if (written <= 0) return false;
    out = Utf8FromWide(std::wstring_view(wide.data(), static_cast<std::size_t>(written - 1)));
    return true;
}

}  // namespace

UserDateFormat CurrentShortDateFormat() {
    UserDateFormat user;
    user.source = "the regional settings";
    user.remedy =
        "set the short date format in the regional settings to the one the file's dates "
        "were written in";
    std::string date_pattern;
    std::string time_separator;
    if (!ReadUserLocaleText(LOCALE_SSHORTDATE, date_pattern) ||
        !ReadUserLocaleText(LOCALE_STIME, time_separator)) {
        return user;  // the C format
    }
    user.format = ShortDateFormatFromWindowsPattern(date_pattern, time_separator);
    return user;
}

}  // namespace linkdb2txt
