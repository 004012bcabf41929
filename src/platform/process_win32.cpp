#include "platform/process.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/wide_string_win32.h"

namespace linkdb2txt {

void PrepareProcess() {
    ::_setmode(::_fileno(stdout), _O_BINARY);
    ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
}

namespace {

// Writes all of bytes to a file or pipe; false once the handle takes none.
bool WriteAll(HANDLE out, std::string_view bytes) noexcept {
    while (!bytes.empty()) {
        DWORD written = 0;
        const auto piece = static_cast<DWORD>(bytes.size());
        if (::WriteFile(out, bytes.data(), piece, &written, nullptr) == 0 || written == 0) {
            return false;
        }
        bytes.remove_prefix(written);
    }
    return true;
}

// Writes text, whose lines already end in CR LF, to a standard handle: as
// characters on a console, which shows UTF-16 whatever its code page; as
// bytes to a file or pipe.  False when not all of it could be written.
bool WriteToHandle(DWORD which, std::string_view text) {
    // What the C library holds goes first, and nothing of it comes after.
    std::fflush(stdout);
    std::fflush(stderr);
    const HANDLE out = ::GetStdHandle(which);
    if (out == nullptr || out == INVALID_HANDLE_VALUE) return false;  // no such handle at all
    DWORD mode = 0;
    if (::GetConsoleMode(out, &mode) != 0) {
        const std::wstring wide = WideFromUtf8(text);
        DWORD written = 0;
        return ::WriteConsoleW(out, wide.data(), static_cast<DWORD>(wide.size()), &written,
                               nullptr) != 0 &&
               written == wide.size();
    }
    return WriteAll(out, text);
}

}  // namespace

void WriteReportLine(std::string_view line) {
    std::string text(line);
    text += "\r\n";
    // When the channel is gone, the exit status still tells.
    WriteToHandle(STD_OUTPUT_HANDLE, text);
}

bool WriteText(Channel channel, std::string_view text) {
    std::string lines;
    for (const char c : text) {
        if (c == '\n') lines += '\r';
        lines += c;
    }
    return WriteToHandle(channel == Channel::kOutput ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE, lines);
}

void WriteReportLineWithoutMemory(std::string_view line) noexcept {
    // Bytes even on a console: the line is ASCII, the same in every code
    // page, and WriteConsoleW would need it converted.
    const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
    if (out == nullptr || out == INVALID_HANDLE_VALUE) return;
    if (WriteAll(out, line)) WriteAll(out, "\r\n");
}

std::string Utf8FromSystemText(std::string_view text) {
    if (text.empty()) return std::string();
    const int length = static_cast<int>(text.size());
    const int wide_length = ::MultiByteToWideChar(CP_ACP, 0, text.data(), length, nullptr, 0);
    if (wide_length <= 0) return std::string(text);
    std::wstring wide(static_cast<std::size_t>(wide_length), L'\0');
    ::MultiByteToWideChar(CP_ACP, 0, text.data(), length, wide.data(), wide_length);
    return Utf8FromWide(wide);
}

std::optional<std::string> EnvironmentBytes(const char* name) {
    const wchar_t* value = ::_wgetenv(WideFromUtf8(name).c_str());
    if (value == nullptr) return std::nullopt;
    const int wide_length = static_cast<int>(std::wcslen(value));
    if (wide_length == 0) return std::string();
    const int length =
        ::WideCharToMultiByte(CP_ACP, 0, value, wide_length, nullptr, 0, nullptr, nullptr);
    if (length <= 0) return std::string();
    std::string bytes(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(CP_ACP, 0, value, wide_length, bytes.data(), length, nullptr, nullptr);
    return bytes;
}

}  // namespace linkdb2txt
