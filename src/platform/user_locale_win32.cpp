// The user's date settings on Windows: the short date picture and the
// time separator of the regional settings.
#include "platform/user_locale.h"

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

#include "platform/wide_string_win32.h"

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

// The character's one byte in the ANSI code page.  WC_NO_BEST_FIT_CHARS
// keeps Windows from putting a look-alike in its place (an "l" for "ł"),
// and a character the code page lacks comes back as the default character
// with used_default set.  Where the ANSI code page is UTF-8 the call fails
// (it takes no used_default there), and no character outside ASCII has
// one byte anyway.
std::optional<char> AnsiCodePageByte(std::string_view character) {
    const std::wstring wide = WideFromUtf8(character);
    char bytes[4] = {};  // more than one byte is no answer either
    BOOL used_default = FALSE;
    const int length = ::WideCharToMultiByte(
        CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()), bytes,
        static_cast<int>(sizeof bytes), nullptr, &used_default);
    if (length != 1 || used_default) return std::nullopt;
    return bytes[0];
}

UserLocaleDates CurrentUserLocaleDates() {
    UserLocaleDates dates;
    dates.setting = DateSetting::kRegionalSettings;
    dates.syntax = DatePatternSyntax::kWindowsPicture;
    if (!ReadUserLocaleText(LOCALE_SSHORTDATE, dates.date_pattern) ||
        !ReadUserLocaleText(LOCALE_STIME, dates.time_pattern)) {
        dates.readable = false;
        dates.date_pattern.clear();
        dates.time_pattern.clear();
    }
    return dates;
}

}  // namespace linkdb2txt
