// Windows tests only: folders whose names are too long for the plain file
// API.
#pragma once

#include <windows.h>

#include <filesystem>
#include <string>

#include "support/file_io.h"
#include "support/wide_string_win32.h"
#include "testlib/paths.h"

namespace linkdb2txt::testlib {

// Makes folders of 60 letters each below base until the full path is at
// least 300 UTF-16 units, past MAX_PATH (260), and returns that path in
// UTF-8.  They are made through the "\\?\" form: a plain CreateDirectoryW
// stops at 248 units.  Empty when a folder cannot be made.
inline std::string MakeLongFolder(const std::filesystem::path& base) {
    std::wstring folder = WideFromUtf8(ExpandFileName(Utf8FromPath(base)));
    while (folder.size() < 300) {
        folder += L"\\" + std::wstring(60, L'd');
        if (::CreateDirectoryW((L"\\\\?\\" + folder).c_str(), nullptr) == 0) return {};
    }
    return Utf8FromWide(folder);
}

}  // namespace linkdb2txt::testlib
