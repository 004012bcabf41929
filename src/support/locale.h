// What the program takes from the user's locale, and the single-byte text
// comparison that stream names use.
#pragma once

#include <string_view>

#include "support/date_time.h"

namespace linkdb2txt {

// Reduces strftime-style patterns (LC_TIME's D_FMT and T_FMT, "%m/%d/%y"
// and "%H:%M:%S" in the C locale) to what dates are read and written with:
//  - the order of the day (%d, %e), month (%m) and year (%y, %Y)
//    conversions; %D is %m/%d/%y and %F is %Y-%m-%d.  Conversions may carry
//    flags, a width and an E or O modifier (%-d, %Od).  Without exactly one
//    of each, in one of the three orders, the whole result is the C
//    locale's month/day/year with "/";
//  - the separator: the text between the first and the second field with
//    blanks (bytes 0-32) removed, when that is one byte other than an ASCII
//    letter or digit; otherwise "/" (so "%Y<year>%m<month>%d<day>" in
//    Japanese, Chinese and Korean gives year/month/day with "/");
//  - the time separator: the same rule between the hour (%H, %I, %k, %l)
//    and the minute (%M) of the time pattern (%T is %H:%M:%S, %R %H:%M,
//    %r %I:%M:%S %p); otherwise ":".
ShortDateFormat ShortDateFormatFromPatterns(std::string_view date_pattern,
                                            std::string_view time_pattern);

// The reduction of the current LC_TIME locale's patterns; the caller adopts
// the user's locale first (setlocale) and reduces once per run.
ShortDateFormat CurrentShortDateFormat();

// Blanks of single-byte text: the control bytes and the space (0 to 32),
// which the file's texts are trimmed of wherever they are compared.
inline bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 32; }

inline std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

// Upper-case form of a single-byte Windows (Latin-1) letter: ASCII a-z, and
// 0xE0-0xFE except 0xF7 (the division sign) to 0xC0-0xDE.  Other bytes stay.
inline unsigned char FoldLatin1(unsigned char c) {
    if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 32);
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<unsigned char>(c - 32);
    return c;
}

// Case-insensitive ordering of two names under FoldLatin1: <0, 0 or >0.
int CompareText(std::string_view a, std::string_view b);

}  // namespace linkdb2txt
