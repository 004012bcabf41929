// Windows tests only: folders whose names are too long for the plain file
// API.
#pragma once

#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/file_io.h"
#include "platform/wide_string_win32.h"
#include "testlib/paths.h"

namespace linkdb2txt::testlib {

// Folders of 60 letters each, one inside the other below base, until the
// full path is at least 300 UTF-16 units, past MAX_PATH (260).  They are
// made and removed through the "\\?\" form: the plain file API, and with
// it std::filesystem, stops at MAX_PATH.  Files may be put in the deepest
// folder only; they go with it.
class LongFolder {
public:
    explicit LongFolder(const std::filesystem::path& base) {
        std::wstring folder = WideFromUtf8(ExpandFileName(Utf8FromPath(base)));
        while (folder.size() < 300) {
            folder += L"\\" + std::wstring(60, L'd');
            if (::CreateDirectoryW(Long(folder).c_str(), nullptr) == 0) return;
            made_.push_back(folder);
        }
        path_ = Utf8FromWide(folder);
    }
    ~LongFolder() {
        for (auto folder = made_.rbegin(); folder != made_.rend(); ++folder) {
            WIN32_FIND_DATAW entry;
            const HANDLE find = ::FindFirstFileW(Long(*folder + L"\\*").c_str(), &entry);
            if (find != INVALID_HANDLE_VALUE) {
                do {
                    if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
                        ::DeleteFileW(Long(*folder + L"\\" + entry.cFileName).c_str());
                    }
                } while (::FindNextFileW(find, &entry) != 0);
                ::FindClose(find);
            }
            ::RemoveDirectoryW(Long(*folder).c_str());
        }
    }
    LongFolder(const LongFolder&) = delete;
    LongFolder& operator=(const LongFolder&) = delete;

    // The deepest folder's full path in UTF-8; empty when a folder could
    // not be made.
    const std::string& Path() const { return path_; }

private:
    static std::wstring Long(const std::wstring& full) { return L"\\\\?\\" + full; }

    std::vector<std::wstring> made_;  // the folders made, outermost first
    std::string path_;                // the deepest one, or empty
};

}  // namespace linkdb2txt::testlib
