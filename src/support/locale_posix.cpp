// The user's short date format on POSIX systems: the LC_TIME locale's
// patterns.
#include "support/locale.h"

#include <langinfo.h>

#include <clocale>

namespace linkdb2txt {

UserDateFormat CurrentShortDateFormat() {
    const char* date_pattern = nl_langinfo(D_FMT);
    const char* time_pattern = nl_langinfo(T_FMT);
    const char* name = std::setlocale(LC_TIME, nullptr);
    UserDateFormat user;
    user.format = ShortDateFormatFromPatterns(date_pattern != nullptr ? date_pattern : "",
                                              time_pattern != nullptr ? time_pattern : "");
    user.source = name != nullptr ? name : "C";
    user.remedy = "set LC_TIME to the locale the file's dates were written in";
    return user;
}

}  // namespace linkdb2txt
