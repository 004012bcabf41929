// The user's short date format on POSIX systems: the LC_TIME locale's
// patterns.
#include "platform/user_locale.h"

#include <langinfo.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <new>
#include <string>
#include <string_view>
#include <utility>

#include "platform/locale_archive.h"

namespace linkdb2txt {
namespace {

// Where glibc looks for locales when LOCPATH is not set (Debian's and most
// distributions' build): the archive, then folders of one locale each.
constexpr const char* kLocaleArchive = "/usr/lib/locale/locale-archive";
constexpr const char* kLocaleFolder = "/usr/lib/locale";

// The setting that names the LC_TIME locale, by POSIX precedence, and its
// value: the first of LC_ALL, LC_TIME and LANG that is set and not empty.
// kNone and an empty name when none is (which gives the C locale).
std::pair<DateSetting, std::string> LocaleSetting() {
    constexpr std::pair<const char*, DateSetting> kVariables[] = {
        {"LC_ALL", DateSetting::kLcAll},
        {"LC_TIME", DateSetting::kLcTime},
        {"LANG", DateSetting::kLang},
    };
    for (const auto& [variable, setting] : kVariables) {
        const char* value = std::getenv(variable);
        if (value != nullptr && value[0] != '\0') return {setting, value};
    }
    return {DateSetting::kNone, {}};
}

// Whether folder holds the locale as a folder of its own with a readable
// LC_TIME, under its name as given or normalized.
bool FolderHolds(std::string_view folder, std::string_view name) {
    for (const std::string& form : {std::string(name), NormalizedLocaleName(name)}) {
        std::string path(folder);
        path += '/';
        path += form;
        path += "/LC_TIME";
        if (::access(path.c_str(), R_OK) == 0) return true;
    }
    return false;
}

// Whether the locale is installed where glibc looks: in the folders LOCPATH
// lists (glibc then ignores the archive), else in the archive or the
// default folder.  Names that glibc would find only through an alias
// (locale.alias: "deutsch") count as missing.
bool LocaleInstalled(std::string_view name) {
    if (name.empty()) return false;
    const char* locpath = std::getenv("LOCPATH");
    if (locpath != nullptr && locpath[0] != '\0') {
        std::string_view folders(locpath);
        while (true) {
            const std::size_t colon = folders.find(':');
            if (FolderHolds(folders.substr(0, colon), name)) return true;
            if (colon == std::string_view::npos) return false;
            folders.remove_prefix(colon + 1);
        }
    }
    return LocaleArchiveHolds(kLocaleArchive, NormalizedLocaleName(name)) ||
           FolderHolds(kLocaleFolder, name);
}

// The user's LC_TIME locale adopted and reduced.  LC_TIME alone: a locale
// the system lacks in another category (an LC_CTYPE forwarded by ssh, say)
// must not take the dates with it, as it would in setlocale(LC_ALL, "").
UserLocaleDates AdoptLcTime() {
    auto [setting, name] = LocaleSetting();
    errno = 0;
    if (std::setlocale(LC_TIME, "") == nullptr) {
        const int error = errno;
        std::setlocale(LC_TIME, "C");  // so that anything else reading LC_TIME agrees
        // A locale that is installed and still did not load could not be
        // mapped or copied: memory ran out (errno alone cannot tell, as the
        // failed mapping of the archive leaves ENOENT from the folders
        // glibc tries after it).  Its dates must not be read as C's.
        if (error == ENOMEM || LocaleInstalled(name)) throw std::bad_alloc();
        UserLocaleDates dates;  // the C locale, nothing to read
        dates.setting = setting;
        dates.readable = false;
        dates.locale = std::move(name);
        return dates;
    }
    const char* date_pattern = nl_langinfo(D_FMT);
    const char* time_pattern = nl_langinfo(T_FMT);
    const char* loaded = std::setlocale(LC_TIME, nullptr);
    UserLocaleDates dates;
    dates.setting = setting;
    dates.locale = loaded != nullptr ? loaded : "C";
    dates.syntax = DatePatternSyntax::kStrftime;
    dates.date_pattern = date_pattern != nullptr ? date_pattern : "";
    dates.time_pattern = time_pattern != nullptr ? time_pattern : "";
    return dates;
}

}  // namespace

UserLocaleDates CurrentUserLocaleDates() { return AdoptLcTime(); }

// No ANSI code page here.
std::optional<char> AnsiCodePageByte(std::string_view /*character*/) { return std::nullopt; }

}  // namespace linkdb2txt
