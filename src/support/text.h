// Single-byte text as the file stores it (names, dates, status texts):
// blanks, digits, letters and the case-insensitive comparison of stream
// names.  Bytes are Windows-1252 as written; no locale takes part.
#pragma once

#include <string>
#include <string_view>

namespace linkdb2txt {

// Blanks of single-byte text: the control bytes and the space (0 to 32),
// which the file's texts are trimmed of wherever they are compared.
inline bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 32; }

inline std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

// ASCII digits and letters only: the numbers of dates and the letters of
// date patterns are ASCII whatever the code page.
inline bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }
inline bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Upper-case form of a single-byte Windows (Latin-1) letter: ASCII a-z, and
// 0xE0-0xFE except 0xF7 (the division sign) to 0xC0-0xDE.  Other bytes stay.
inline unsigned char FoldLatin1(unsigned char c) {
    if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 32);
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<unsigned char>(c - 32);
    return c;
}

// How much of text's first limit bytes to keep so that no UTF-8 character
// is split: back over the continuation bytes (10xxxxxx) of the character the
// limit falls into, at most the three a character has, so that bytes of a
// single-byte code page never take more.
std::size_t Utf8PrefixLength(std::string_view text, std::size_t limit);

// Case-insensitive ordering of two names under FoldLatin1: <0, 0 or >0.
// The fold is fixed, not the user's locale's, so that a file converts the
// same for every user.  The two names the converter looks for, "Version"
// and "Data", fold alike in every locale but those with a dotted and a
// dotless i (Turkish, Azerbaijani): there "VERSION" lowercases to "versıon"
// and "Version" uppercases to "VERSİON", so a comparison by that locale
// would not find a stream called "VERSION".  The fixed fold finds
// "VERSION", "version" and "Version" whatever the locale, and a name with
// a dotted capital İ or a dotless ı (Windows-1254 0xDD and 0xFD, which it
// folds as Latin-1's Ý and ý; or UTF-8 bytes) is no "Version" anywhere.
int CompareText(std::string_view a, std::string_view b);

// Text as a report or a warning shows it: each control byte (0 to 31, and
// 127) becomes '?', and so does each C1 control in its UTF-8 form (C2 80 to
// C2 9F, one '?' for the two bytes), so that a name, a locale's name or
// pattern or a date text holding a line break cannot start a second line,
// nor an escape sequence (ESC, or CSI as C2 9B) act on the terminal.  Other
// bytes stay, the rest of UTF-8 included.
std::string PrintableText(std::string_view text);

// A file name as a report shows it: PrintableText.
inline std::string PrintableName(std::string_view name) { return PrintableText(name); }

}  // namespace linkdb2txt
