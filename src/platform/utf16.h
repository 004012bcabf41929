// Conversion between the program's UTF-8 strings and the UTF-16 that the
// Windows interfaces take and give (command-line arguments, file names,
// system messages).
#pragma once

#include <string>
#include <string_view>

namespace linkdb2txt {

// Windows file names are sequences of 16-bit units that need not be valid
// UTF-16: a lone surrogate is a legal character of a name.  Such a unit is
// carried through as its 3-byte UTF-8 form (the "WTF-8" generalisation),
// so every name that comes in goes back out to the system unchanged.
std::string Utf8FromUtf16(std::u16string_view text);

// The reverse.  Encoded lone surrogates come back as the units they were;
// bytes that are not UTF-8 (a stray continuation byte, a cut or overlong
// sequence, a value past U+10FFFF) each become U+FFFD.
std::u16string Utf16FromUtf8(std::string_view text);

}  // namespace linkdb2txt
