// What the system says of the user's short date format, as it says it: the
// pattern, which setting named it, and whether there was one to read.  The
// reduction of the pattern to the format dates are read and written with is
// the dates' own business (dates/date_pattern.h).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace linkdb2txt {

// The setting that decides the user's date format.
enum class DateSetting {
    kNone,              // POSIX: none of the variables below is set: the C locale
    kLcAll,             // POSIX: LC_ALL, which overrides LC_TIME and LANG
    kLcTime,            // POSIX: LC_TIME, with LC_ALL unset or empty
    kLang,              // POSIX: LANG, with LC_ALL and LC_TIME unset or empty
    kRegionalSettings,  // Windows: the regional settings' short date format
    kBrowser,           // the page: the browser's language, its short date style
    kPageChoice,        // the page: the format its user chose there
};

// How the system writes its date patterns.
enum class DatePatternSyntax {
    kStrftime,        // POSIX: LC_TIME's D_FMT and T_FMT
    kWindowsPicture,  // Windows: LOCALE_SSHORTDATE and the LOCALE_STIME separator;
                      // the page: the browser's short date style, or the chosen
                      // format, written as such a picture
};

// The user's date settings as the system gives them.
struct UserLocaleDates {
    DateSetting setting = DateSetting::kNone;  // what decided them
    bool readable = true;  // false: the locale the setting names is not installed
                           // (POSIX), or the regional settings could not be read
                           // (Windows); the patterns are then empty
    std::string locale;    // POSIX: the locale loaded ("de_DE.UTF-8", "C"), or the
                           // one that is missing; the page: the browser's language
                           // ("de-DE"); empty on Windows
    DatePatternSyntax syntax = DatePatternSyntax::kStrftime;  // how the patterns are written
    std::string date_pattern;  // the short date pattern (UTF-8 on Windows)
    std::string time_pattern;  // POSIX: the time pattern; Windows: the time separator
};

// The user's date settings.  On POSIX systems it adopts the user's LC_TIME
// locale (LC_ALL, LC_TIME, LANG: setlocale(LC_TIME, "")) for the process,
// whatever the other categories hold; when that locale is not installed,
// the C locale, and not readable.  A locale that is installed but could not
// be loaded because memory ran out raises std::bad_alloc: its dates must not
// be read in another format.  On Windows the user's regional settings; in
// the page the browser's (Intl.DateTimeFormat's short date style).
UserLocaleDates CurrentUserLocaleDates();

// The byte a character outside ASCII has in the ANSI code page, or nothing
// when it has no exact one-byte form there; `character` is its UTF-8.
// Windows pictures take their separators through this, as the dates they
// describe were stored in that code page.  On POSIX systems, which have no
// such code page, and in the page, always nothing.
std::optional<char> AnsiCodePageByte(std::string_view character);

}  // namespace linkdb2txt
