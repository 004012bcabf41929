// Windows' wide strings (wchar_t is a UTF-16 unit there) to and from the
// program's UTF-8, for the Windows implementation files only.
#pragma once

#include <string>
#include <string_view>

#include "platform/utf16.h"

namespace linkdb2txt {

inline std::wstring WideFromUtf8(std::string_view text) {
    const std::u16string units = Utf16FromUtf8(text);
    return std::wstring(units.begin(), units.end());
}

inline std::string Utf8FromWide(std::wstring_view text) {
    return Utf8FromUtf16(std::u16string(text.begin(), text.end()));
}

}  // namespace linkdb2txt
