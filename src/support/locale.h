// What the program takes from the user's locale, and the single-byte text
// comparison that stream names use.
#pragma once

#include <string_view>

#include "support/date_time.h"

namespace linkdb2txt {

// Reduces a strftime-style date pattern (such as LC_TIME's D_FMT, "%m/%d/%y"
// in the C locale) to field order and separator.  A pattern that does not
// name day, month and year once each with one printable ASCII separator
// gives month/day/year with "/".
ShortDateFormat ShortDateFormatFromPattern(std::string_view pattern);

// The short date pattern of the current LC_TIME locale; the caller adopts the
// user's locale first (setlocale).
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
