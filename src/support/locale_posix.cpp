// The user's short date format on POSIX systems: the LC_TIME locale's
// patterns.
#include "support/locale.h"

#include <langinfo.h>

namespace linkdb2txt {

ShortDateFormat CurrentShortDateFormat() {
    const char* date_pattern = nl_langinfo(D_FMT);
    const char* time_pattern = nl_langinfo(T_FMT);
    return ShortDateFormatFromPatterns(date_pattern != nullptr ? date_pattern : "",
                                       time_pattern != nullptr ? time_pattern : "");
}

}  // namespace linkdb2txt
