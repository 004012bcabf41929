// The user's short date format on POSIX systems: the LC_TIME locale's
// patterns.
#include "support/locale.h"

#include <langinfo.h>

#include <clocale>
#include <cstdlib>
#include <string>
#include <utility>

namespace linkdb2txt {
namespace {

// The variable that names the LC_TIME locale, by POSIX precedence, and its
// value: the first of LC_ALL, LC_TIME and LANG that is set and not empty.
// Empty names when none is (which gives the C locale).
std::pair<std::string, std::string> LocaleVariable() {
    for (const char* variable : {"LC_ALL", "LC_TIME", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && value[0] != '\0') return {variable, value};
    }
    return {};
}

// The user's LC_TIME locale adopted and reduced.  LC_TIME alone: a locale
// the system lacks in another category (an LC_CTYPE forwarded by ssh, say)
// must not take the dates with it, as it would in setlocale(LC_ALL, "").
UserDateFormat AdoptLcTime() {
    if (std::setlocale(LC_TIME, "") == nullptr) {
        std::setlocale(LC_TIME, "C");  // so that anything else reading LC_TIME agrees
        const auto [variable, name] = LocaleVariable();
        UserDateFormat user;  // the C format
        user.source = "C";
        user.warning =
            FallbackWarning("cannot load the locale \"" + name + "\" that " + variable + " names");
        return user;
    }
    const char* date_pattern = nl_langinfo(D_FMT);
    const char* time_pattern = nl_langinfo(T_FMT);
    const char* name = std::setlocale(LC_TIME, nullptr);
    if (date_pattern == nullptr) date_pattern = "";
    return UserDateFormatFrom(
        ShortDateFormatFromPatterns(date_pattern, time_pattern != nullptr ? time_pattern : ""),
        date_pattern, name != nullptr ? name : "C");
}

}  // namespace

UserDateFormat CurrentShortDateFormat() {
    UserDateFormat user = AdoptLcTime();
    user.remedy = "set LC_TIME to the locale the file's dates were written in";
    return user;
}

}  // namespace linkdb2txt
