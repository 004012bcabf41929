#include "support/file_io.h"

#include <windows.h>

#include <algorithm>
#include <string>
#include <utility>

#include "support/exceptions.h"
#include "support/file_name_win32.h"
#include "support/long_path.h"
#include "support/system_message.h"
#include "support/wide_string_win32.h"

namespace linkdb2txt {
namespace {

// ReadFile and WriteFile count in 32-bit DWORDs: larger transfers go in
// pieces of this size.
constexpr std::size_t kMaxTransfer = std::size_t{1} << 30;

HANDLE Handle(const FileHandle& file) {
    return reinterpret_cast<HANDLE>(file.Native());
}

std::intptr_t Native(HANDLE handle) { return reinterpret_cast<std::intptr_t>(handle); }

// A handle for questions about a file (attributes, identity) that neither
// reads nor writes it, so any sharing mode the file is open with lets it
// open; folders open too.
FileHandle OpenForQuery(const std::string& name) {
    return FileHandle(Native(::CreateFileW(FileApiName(name).c_str(), 0,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                                           nullptr)));
}

// The system's full path name of a name (relative to the current folder,
// with "." and ".." resolved and either slash made a backslash); empty
// when it has none (an empty name).
std::wstring FullPathName(const std::wstring& name) {
    std::wstring full(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetFullPathNameW(name.c_str(), static_cast<DWORD>(full.size()),
                                                full.data(), nullptr);
        if (length == 0) return {};
        if (length < full.size()) {
            full.resize(length);
            return full;
        }
        full.resize(length);  // the size asked for, with its terminator
    }
}

}  // namespace

std::wstring FileApiName(const std::string& name) {
    std::wstring wide = WideFromUtf8(name);
    const std::wstring full = FullPathName(wide);
    if (full.size() < kMaxPlainPathUnits) return wide;
    const std::u16string extended = ExtendedLengthPath(std::u16string(full.begin(), full.end()));
    return std::wstring(extended.begin(), extended.end());
}

bool FileExists(const std::string& name) {
    const DWORD attributes = ::GetFileAttributesW(FileApiName(name).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = ::GetLastError();
        return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
    }
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool SameFile(const std::string& a, const std::string& b) {
    // The file index is the one identity that every Windows file system
    // keeps; the C library's stat gives every file inode 0.
    const FileHandle first = OpenForQuery(a);
    const FileHandle second = OpenForQuery(b);
    if (!first.IsOpen() || !second.IsOpen()) return false;
    BY_HANDLE_FILE_INFORMATION x {};
    BY_HANDLE_FILE_INFORMATION y {};
    return ::GetFileInformationByHandle(Handle(first), &x) != 0 &&
           ::GetFileInformationByHandle(Handle(second), &y) != 0 &&
           x.dwVolumeSerialNumber == y.dwVolumeSerialNumber &&
           x.nFileIndexHigh == y.nFileIndexHigh && x.nFileIndexLow == y.nFileIndexLow;
}

std::string ExpandFileName(const std::string& name) {
    const std::wstring full = FullPathName(WideFromUtf8(name));
    if (full.empty()) return name;  // no full form (an empty name): as given
    return Utf8FromWide(full);
}

bool FileHandle::Close() noexcept {
    if (!IsOpen()) return true;
    return ::CloseHandle(reinterpret_cast<HANDLE>(std::exchange(native_, kNone))) != 0;
}

// Shared for reading, writing and deleting, as Explorer's copy shares a
// file it reads: a database that its program still holds open for writing
// converts, where sharing reading only would fail with a sharing
// violation.
InputFile::InputFile(const std::string& name)
    : file_(Native(::CreateFileW(FileApiName(name).c_str(), GENERIC_READ,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr))) {
    if (!file_.IsOpen()) {
        const DWORD error = ::GetLastError();
        throw EFOpenError("Cannot open file \"" + ExpandFileName(name) + "\". " +
                          SystemMessage(static_cast<int>(error)));
    }
}

InputFile::~InputFile() = default;

std::size_t InputFile::Read(void* destination, std::size_t n) {
    auto* out = static_cast<char*>(destination);
    std::size_t done = 0;
    while (done < n) {
        const auto piece = static_cast<DWORD>(std::min(n - done, kMaxTransfer));
        DWORD got = 0;
        if (::ReadFile(Handle(file_), out + done, piece, &got, nullptr) == 0) {
            // A pipe whose writer has closed its end has simply ended.
            if (::GetLastError() == ERROR_BROKEN_PIPE) break;
            throw EReadError(kStreamReadError);
        }
        if (got == 0) break;
        done += got;
    }
    return done;
}

std::int64_t InputFile::BytesLeftInRegularFile() {
    if (::GetFileType(Handle(file_)) != FILE_TYPE_DISK) return -1;
    LARGE_INTEGER size {};
    LARGE_INTEGER here {};
    if (::GetFileSizeEx(Handle(file_), &size) == 0 ||
        ::SetFilePointerEx(Handle(file_), LARGE_INTEGER {}, &here, FILE_CURRENT) == 0 ||
        here.QuadPart > size.QuadPart) {
        return -1;
    }
    return size.QuadPart - here.QuadPart;
}

OutputFile::OutputFile(const std::string& name)
    : file_(Native(::CreateFileW(FileApiName(name).c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                 nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr))) {
    if (!file_.IsOpen()) throw InOutErrorFromWin32Error(::GetLastError());
}

void OutputFile::Drain(const char* data, std::size_t n) {
    while (n > 0) {
        const auto piece = static_cast<DWORD>(std::min(n, kMaxTransfer));
        DWORD put = 0;
        if (::WriteFile(Handle(file_), data, piece, &put, nullptr) == 0) {
            throw InOutErrorFromWin32Error(::GetLastError());
        }
        if (put == 0) throw InOutErrorFromWin32Error(ERROR_WRITE_FAULT);  // no progress
        data += put;
        n -= put;
    }
}

void OutputFile::Close() {
    if (!file_.IsOpen()) return;
    Flush();
    if (!file_.Close()) throw InOutErrorFromWin32Error(::GetLastError());
}

}  // namespace linkdb2txt
