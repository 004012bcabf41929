#include "platform/file_io.h"

#include <windows.h>

// After windows.h, whose types it uses.
#include <aclapi.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "platform/exit_cleanup.h"
#include "platform/file_name_win32.h"
#include "platform/long_path.h"
#include "platform/output_file_system.h"
#include "platform/system_message.h"
#include "platform/wide_string_win32.h"
#include "support/exceptions.h"

namespace linkdb2txt {
namespace {

// ReadFile and WriteFile count in 32-bit DWORDs: larger transfers go in
// pieces of this size.
constexpr std::size_t kMaxTransfer = std::size_t{1} << 30;

HANDLE Handle(const FileHandle& file) { return reinterpret_cast<HANDLE>(file.Native()); }

std::intptr_t Native(HANDLE handle) { return reinterpret_cast<std::intptr_t>(handle); }

// Reads n bytes into destination, in as many reads as it takes, from
// offset or, without one, from where the handle stands (a pipe, a device);
// done counts what came, fewer than n only at the end.  False on a
// failure, whose code is then the system's last error.
bool ReadAll(HANDLE handle, void* destination, std::size_t n, std::optional<std::uint64_t> offset,
             std::size_t& done) {
    auto* out = static_cast<char*>(destination);
    done = 0;
    while (done < n) {
        const auto piece = static_cast<DWORD>(std::min(n - done, kMaxTransfer));
        // On a handle opened for synchronous use the offset makes the read
        // a positioned one, which also leaves the handle's own position.
        OVERLAPPED at{};
        if (offset) {
            const std::uint64_t where = *offset + done;
            at.Offset = static_cast<DWORD>(where);
            at.OffsetHigh = static_cast<DWORD>(where >> 32);
        }
        DWORD got = 0;
        if (::ReadFile(handle, out + done, piece, &got, offset ? &at : nullptr) == 0) {
            // A positioned read at or past the end, or a pipe whose writer
            // has closed its end, has simply ended.
            const DWORD error = ::GetLastError();
            if (error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE) break;
            return false;
        }
        if (got == 0) break;
        done += got;
    }
    return true;
}

// A handle for questions about a file (attributes, identity) that neither
// reads nor writes it, so any sharing mode the file is open with lets it
// open; folders open too.
FileHandle OpenForQuery(const std::string& name) {
    return FileHandle(Native(::CreateFileW(
        FileApiName(name).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr)));
}

// The system's full path name of a name (relative to the current folder,
// with "." and ".." resolved and either slash made a backslash); empty
// when it has none (an empty name).
std::wstring FullPathName(const std::wstring& name) {
    std::wstring full(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            ::GetFullPathNameW(name.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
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
    BY_HANDLE_FILE_INFORMATION x{};
    BY_HANDLE_FILE_INFORMATION y{};
    return ::GetFileInformationByHandle(Handle(first), &x) != 0 &&
           ::GetFileInformationByHandle(Handle(second), &y) != 0 &&
           x.dwVolumeSerialNumber == y.dwVolumeSerialNumber &&
           x.nFileIndexHigh == y.nFileIndexHigh && x.nFileIndexLow == y.nFileIndexLow;
}

std::string FileStart(const std::string& name, std::size_t n) {
    const FileHandle file(
        Native(::CreateFileW(FileApiName(name).c_str(), GENERIC_READ,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)));
    if (!file.IsOpen() || ::GetFileType(Handle(file)) != FILE_TYPE_DISK) return {};
    std::string start(n, '\0');
    std::size_t got = 0;
    if (!ReadAll(Handle(file), start.data(), n, std::uint64_t{0}, got)) return {};
    start.resize(got);
    return start;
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
FileHandle InputFile::Open(const std::string& name) {
    FileHandle file(
        Native(::CreateFileW(FileApiName(name).c_str(), GENERIC_READ,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr)));
    if (!file.IsOpen()) {
        const DWORD error = ::GetLastError();
        throw OpenError(name, SystemMessage(static_cast<int>(error)));
    }
    return file;
}

std::optional<InputFile::Stamp> InputFile::CurrentStamp() const {
    BY_HANDLE_FILE_INFORMATION info{};
    // The change time, which SetFileTime's callers do not usually set back
    // (they set the last write time), is only in the basic information.
    FILE_BASIC_INFO basic{};
    if (::GetFileType(Handle(file_)) != FILE_TYPE_DISK ||
        ::GetFileInformationByHandle(Handle(file_), &info) == 0 ||
        ::GetFileInformationByHandleEx(Handle(file_), FileBasicInfo, &basic, sizeof basic) == 0 ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return std::nullopt;
    }
    Stamp stamp;
    stamp.device = info.dwVolumeSerialNumber;
    stamp.index = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
    stamp.size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
    stamp.modified =
        static_cast<std::int64_t>((std::uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32) |
                                  info.ftLastWriteTime.dwLowDateTime);
    stamp.changed = basic.ChangeTime.QuadPart;
    return stamp;
}

std::size_t InputFile::ReadFromOffset(std::uint64_t offset, std::uint8_t* destination,
                                      std::size_t n) {
    std::size_t got = 0;
    if (!ReadAll(Handle(file_), destination, n, offset, got)) throw EReadError(kStreamReadError);
    return got;
}

std::size_t InputFile::ReadOn(std::uint8_t* destination, std::size_t n) {
    std::size_t got = 0;
    if (!ReadAll(Handle(file_), destination, n, std::nullopt, got)) {
        throw EReadError(kStreamReadError);
    }
    return got;
}

namespace output_system {
namespace {

// The attributes a user sets on a file, which carry over to the new
// OUTPUT; the others say what kind of file it is or how it is stored.
// (Read-only is not among them: a read-only OUTPUT goes to the plain
// create, which refuses it, and is never replaced.)
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN |
                                  FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// Where the last part of a name starts: after its last slash of either
// kind, or after the drive of "C:name".
std::size_t LeafStart(const std::string& name) {
    const std::size_t slash = name.find_last_of("\\/");
    if (slash != std::string::npos) return slash + 1;
    return name.size() >= 2 && name[1] == ':' ? 2 : 0;
}

// A security descriptor the system allocated, freed with the object.
class SecurityDescriptor {
public:
    SecurityDescriptor() = default;
    ~SecurityDescriptor() { ::LocalFree(descriptor_); }
    SecurityDescriptor(const SecurityDescriptor&) = delete;
    SecurityDescriptor& operator=(const SecurityDescriptor&) = delete;

    // Reads what of file's descriptor what names; false when it cannot.
    bool Read(const FileHandle& file, SECURITY_INFORMATION what) {
        return ::GetSecurityInfo(Handle(file), SE_FILE_OBJECT, what, &owner_, nullptr, &dacl_,
                                 nullptr, &descriptor_) == ERROR_SUCCESS;
    }
    PSID Owner() const { return owner_; }
    PACL Dacl() const { return dacl_; }  // null for a descriptor without a list: no limits
    // Whether the list keeps out what the folder's list passes down.
    bool Protected() const {
        SECURITY_DESCRIPTOR_CONTROL control = 0;
        DWORD revision = 0;
        return ::GetSecurityDescriptorControl(descriptor_, &control, &revision) != 0 &&
               (control & SE_DACL_PROTECTED) != 0;
    }

private:
    PSECURITY_DESCRIPTOR descriptor_ = nullptr;  // the whole, which owner_ and dacl_ point into
    PSID owner_ = nullptr;                       // the owner, when read
    PACL dacl_ = nullptr;                        // the access list, when read
};

// Whether two access lists hold the same entries in the same order; a
// missing list (no limits) equals only another missing one.
bool SameAccessList(PACL a, PACL b) {
    if (a == nullptr || b == nullptr) return a == b;
    if (a->AceCount != b->AceCount) return false;
    for (DWORD i = 0; i < a->AceCount; ++i) {
        void* x = nullptr;
        void* y = nullptr;
        if (::GetAce(a, i, &x) == 0 || ::GetAce(b, i, &y) == 0) return false;
        const auto* header = static_cast<const ACE_HEADER*>(x);
        if (header->AceSize != static_cast<const ACE_HEADER*>(y)->AceSize ||
            std::memcmp(x, y, header->AceSize) != 0) {
            return false;
        }
    }
    return true;
}

}  // namespace

OutputKind LookAtOutput(const std::string& name, OutputPlace& place) {
    place.base = name;
    place.leaf_start = LeafStart(name);
    if (place.leaf_start == name.size()) return OutputKind::kInPlace;
    // The reparse point itself, not what it leads to.
    const FileHandle query(Native(::CreateFileW(
        FileApiName(name).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
        nullptr)));
    // A missing folder on the way makes the temporary file's create fail
    // at once, as the plain create would, instead of at the end of the run.
    if (!query.IsOpen()) {
        const DWORD error = ::GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
                   ? OutputKind::kMissing
                   : OutputKind::kInPlace;
    }
    // A device (NUL, CON) or a pipe; a reparse point counts as a file.
    place.stream = ::GetFileType(Handle(query)) != FILE_TYPE_DISK;
    BY_HANDLE_FILE_INFORMATION info{};
    if (place.stream || ::GetFileInformationByHandle(Handle(query), &info) == 0 ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY |
                                  FILE_ATTRIBUTE_READONLY)) != 0 ||
        info.nNumberOfLinks != 1) {
        return OutputKind::kInPlace;
    }
    return OutputKind::kReplaceable;
}

// Opened for writing and deleting, as a replacement needs, which a
// read-only attribute, the file's permissions, or another program holding
// it open without sharing those refuse: the plain create then reports it,
// or writes in place where only the deleting was refused.  Also for
// reading its security descriptor, which CarryOver gives the new file.
Outcome OpenModel(const OutputPlace& place, FileHandle& model, int& error) {
    model = FileHandle(Native(
        ::CreateFileW(FileApiName(place.base).c_str(), GENERIC_WRITE | DELETE | READ_CONTROL,
                      FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)));
    if (model.IsOpen()) return Outcome::kDone;
    error = static_cast<int>(::GetLastError());
    return Outcome::kInPlace;
}

Outcome CreateTemporary(const OutputPlace& /*place*/, const std::string& temporary,
                        const FileHandle& model, FileHandle& file, int& error) {
    DWORD attributes = 0;
    BY_HANDLE_FILE_INFORMATION info{};
    if (model.IsOpen() && ::GetFileInformationByHandle(Handle(model), &info) != 0) {
        attributes = info.dwFileAttributes & kKeptAttributes;
    }
    // A replacement is created with the old file's access list, so that
    // not even the empty new file is open to anyone the old one kept out.
    // (Without it the file gets the folder's list; CarryOver then finds
    // the old list cannot be read and OUTPUT is written in place.)
    SecurityDescriptor old_security;
    SECURITY_DESCRIPTOR carried{};
    SECURITY_ATTRIBUTES security{sizeof security, nullptr, FALSE};
    if (model.IsOpen() && old_security.Read(model, DACL_SECURITY_INFORMATION) &&
        ::InitializeSecurityDescriptor(&carried, SECURITY_DESCRIPTOR_REVISION) != 0 &&
        ::SetSecurityDescriptorDacl(&carried, TRUE, old_security.Dacl(), FALSE) != 0 &&
        ::SetSecurityDescriptorControl(&carried, SE_DACL_PROTECTED,
                                       old_security.Protected() ? SE_DACL_PROTECTED : 0) != 0) {
        security.lpSecurityDescriptor = &carried;
    }
    // Converted before the hold, inside which nothing may take memory.
    const std::wstring wide = FileApiName(temporary);
    // CREATE_NEW, so never another's file.  Shared for deleting, so that
    // the console handler can remove it while it is open.  A replacement
    // is also opened to read and set its access list (rights its creator,
    // who owns it, always has), for CarryOver.
    const DWORD access = model.IsOpen() ? GENERIC_WRITE | READ_CONTROL | WRITE_DAC : GENERIC_WRITE;
    CleanupHold hold;
    file = FileHandle(Native(
        ::CreateFileW(wide.c_str(), access, FILE_SHARE_READ | FILE_SHARE_DELETE, &security,
                      CREATE_NEW, attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL, nullptr)));
    if (file.IsOpen()) {
        ArmCleanup();
        return Outcome::kDone;
    }
    const DWORD code = ::GetLastError();
    error = static_cast<int>(code);
    if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS) return Outcome::kExists;
    return code == ERROR_ACCESS_DENIED || code == ERROR_WRITE_PROTECT ? Outcome::kInPlace
                                                                      : Outcome::kFailed;
}

// The attributes went with the create, and the access list too.  Where
// the list the new file ended up with is not the old one (the create may
// keep the entries the old file had inherited as its own, or leave them
// out), it is set again by the call that works out what the folder passes
// down: the old list's own entries, and, unless the old list was
// protected from that, the folder's inherited ones, as for any file of the
// folder.  The owner is not given away (that takes a privilege): where
// the old file's owner is not this user, OUTPUT is written in place
// instead, which keeps owner and list, as on POSIX.
Outcome CarryOver(const FileHandle& model, const FileHandle& file, int& /*error*/) {
    SecurityDescriptor old_file;
    SecurityDescriptor new_file;
    if (!old_file.Read(model, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION) ||
        !new_file.Read(file, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION) ||
        old_file.Owner() == nullptr || new_file.Owner() == nullptr ||
        ::EqualSid(old_file.Owner(), new_file.Owner()) == 0) {
        return Outcome::kInPlace;
    }
    if (old_file.Protected() == new_file.Protected() &&
        SameAccessList(old_file.Dacl(), new_file.Dacl())) {
        return Outcome::kDone;
    }
    const SECURITY_INFORMATION what =
        DACL_SECURITY_INFORMATION | (old_file.Protected() ? PROTECTED_DACL_SECURITY_INFORMATION
                                                          : UNPROTECTED_DACL_SECURITY_INFORMATION);
    if (::SetSecurityInfo(Handle(file), SE_FILE_OBJECT, what, nullptr, nullptr, old_file.Dacl(),
                          nullptr) != ERROR_SUCCESS) {
        return Outcome::kInPlace;
    }
    return Outcome::kDone;
}

Outcome RenameOver(const OutputPlace& place, const std::string& temporary, int& error) {
    // Converted before the hold, inside which nothing may take memory.
    const std::wstring from = FileApiName(temporary);
    const std::wstring to = FileApiName(place.base);
    CleanupHold hold;
    // Without MOVEFILE_COPY_ALLOWED the move is a rename within the
    // folder's volume, which either happens whole or not at all.
    if (::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0) {
        DisarmCleanup();
        return Outcome::kDone;
    }
    const DWORD code = ::GetLastError();
    error = static_cast<int>(code);
    // A program that opened OUTPUT sharing reading, writing and deleting
    // still keeps a move from replacing it, but not a write.
    return code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION ? Outcome::kInPlace
                                                                          : Outcome::kFailed;
}

Outcome OpenTemporary(const OutputPlace& /*place*/, const std::string& temporary, FileHandle& file,
                      int& error) {
    file = FileHandle(Native(::CreateFileW(FileApiName(temporary).c_str(), GENERIC_READ,
                                           FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                           OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr)));
    if (file.IsOpen()) return Outcome::kDone;
    error = static_cast<int>(::GetLastError());
    return Outcome::kFailed;
}

// Shared for reading, writing and deleting: a program that holds OUTPUT
// open for writing (an editor, a viewer that follows the file) has asked
// for write access, which an open sharing reading only would refuse.  Two
// runs that both open it so take turns through the lock.  OPEN_ALWAYS,
// not CREATE_ALWAYS: the file is truncated only once this run holds the lock.
Outcome OpenInPlace(const OutputPlace& place, FileHandle& file, int& error) {
    file = FileHandle(Native(::CreateFileW(FileApiName(place.base).c_str(), GENERIC_WRITE,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                           nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr)));
    if (!file.IsOpen()) {
        error = static_cast<int>(::GetLastError());
        return Outcome::kFailed;
    }
    // A device or pipe has nothing to lock or truncate.
    if (::GetFileType(Handle(file)) != FILE_TYPE_DISK) return Outcome::kDone;
    // The whole file, however long it grows: every byte from 0 on.  The
    // handle is synchronous, so the call waits until the lock is granted.
    OVERLAPPED from_start{};
    if (::LockFileEx(Handle(file), LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &from_start) ==
        0) {
        const DWORD code = ::GetLastError();
        // A file system without locks is written without.
        if (code != ERROR_NOT_SUPPORTED && code != ERROR_INVALID_FUNCTION) {
            error = static_cast<int>(code);
            file.Close();
            return Outcome::kFailed;
        }
    }
    if (::SetEndOfFile(Handle(file)) == 0) {  // the position is 0: cuts everything
        error = static_cast<int>(::GetLastError());
        file.Close();
        return Outcome::kFailed;
    }
    return Outcome::kDone;
}

std::uint64_t RandomSeed() {
    LARGE_INTEGER now{};
    ::QueryPerformanceCounter(&now);
    return (static_cast<std::uint64_t>(::GetCurrentProcessId()) << 32) ^
           static_cast<std::uint64_t>(now.QuadPart);
}

void ThrowOutputError(int error) {
    throw InOutErrorFromWin32Error(static_cast<std::uint32_t>(error));
}

}  // namespace output_system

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

void OutputFile::CloseFile() {
    if (!file_.Close()) throw InOutErrorFromWin32Error(::GetLastError());
}

FileHandle OutputFile::CreateSpool() {
    // The user's temporary folder (TMP, TEMP, the profile), with its
    // closing backslash; MAX_PATH + 1 units is the most the call gives.
    wchar_t folder[MAX_PATH + 1];
    const DWORD length = ::GetTempPathW(MAX_PATH + 1, folder);
    if (length == 0 || length > MAX_PATH) return FileHandle();
    const std::string folder_name = Utf8FromWide(std::wstring(folder, length));
    const std::string stem = folder_name + "spool";
    const std::uint64_t seed = output_system::RandomSeed();
    for (int attempt = 1; attempt <= output_system::kCreateAttempts; ++attempt) {
        // "<folder>.spool.linkdb2txt-XXXXXX", created new, shared with
        // nobody, and gone when this handle closes, at the latest when the
        // process ends however it ends.
        const std::string name = TemporaryNameBeside(stem, folder_name.size(),
                                                     seed + static_cast<std::uint64_t>(attempt));
        FileHandle spool(Native(::CreateFileW(
            FileApiName(name).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
            FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr)));
        if (spool.IsOpen()) return spool;
        const DWORD error = ::GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) break;
    }
    return FileHandle();
}

std::size_t OutputFile::ReadSpool(const FileHandle& spool, std::uint64_t offset, char* destination,
                                  std::size_t n) {
    std::size_t got = 0;
    if (!ReadAll(Handle(spool), destination, n, offset, got)) {
        throw InOutErrorFromWin32Error(::GetLastError());
    }
    return got;
}

}  // namespace linkdb2txt
