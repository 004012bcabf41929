#include "platform/system_message.h"

#include <windows.h>

#include "platform/wide_string_win32.h"

namespace linkdb2txt {

std::string SystemMessage(int error_number) {
    wchar_t* text = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(error_number), 0, reinterpret_cast<wchar_t*>(&text), 0,
        nullptr);
    if (length == 0 || text == nullptr) return "System error " + std::to_string(error_number);
    std::wstring_view message(text, length);
    // The system's texts end in CR LF (some in a space before it); the
    // report line has its own line end.
    while (!message.empty() &&
           (message.back() == L'\r' || message.back() == L'\n' || message.back() == L' ')) {
        message.remove_suffix(1);
    }
    std::string result = Utf8FromWide(message);
    ::LocalFree(text);
    return result;
}

}  // namespace linkdb2txt
