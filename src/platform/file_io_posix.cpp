#include "platform/file_io.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#ifdef __linux__
#include <sys/xattr.h>
#endif
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/exit_cleanup.h"
#include "platform/output_file_system.h"
#include "platform/system_message.h"
#include "support/exceptions.h"

namespace linkdb2txt {

bool FileExists(const std::string& name) {
    struct stat st {};
    if (::stat(name.c_str(), &st) == 0) return !S_ISDIR(st.st_mode);
    return errno != ENOENT && errno != ENOTDIR;
}

bool SameFile(const std::string& a, const std::string& b) {
    struct stat sa {
    }, sb{};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

std::string FileStart(const std::string& name, std::size_t n) {
    // O_NONBLOCK: a FIFO without a writer opens at once, and is then
    // passed by as not regular.
    const FileHandle file(::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (!file.IsOpen() || ::fstat(static_cast<int>(file.Native()), &st) != 0 ||
        !S_ISREG(st.st_mode)) {
        return {};
    }
    std::string start(n, '\0');
    const ssize_t got = ::pread(static_cast<int>(file.Native()), start.data(), n, 0);
    start.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return start;
}

std::string ExpandFileName(const std::string& name) {
    std::string path;
    if (name.empty() || name[0] != '/') {
        std::vector<char> cwd(4096);
        while (::getcwd(cwd.data(), cwd.size()) == nullptr) {
            if (errno != ERANGE) break;
            cwd.resize(cwd.size() * 2);
        }
        path = cwd.data();
        path += '/';
    }
    path += name;

    // Resolve "." and ".." steps without touching the file system.
    std::vector<std::string_view> parts;
    std::string_view rest(path);
    while (!rest.empty()) {
        const std::size_t slash = rest.find('/');
        const std::string_view part = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    std::string result;
    for (const std::string_view part : parts) {
        result += '/';
        result += part;
    }
    return result.empty() ? "/" : result;
}

bool FileHandle::Close() noexcept {
    if (!IsOpen()) return true;
    const int fd = static_cast<int>(std::exchange(native_, kNone));
    return ::close(fd) == 0;
}

namespace {

int Descriptor(const FileHandle& file) { return static_cast<int>(file.Native()); }

// Reads n bytes, in as many reads as it takes, from offset (pread) or,
// without one, from where the descriptor stands.  Returns how many came,
// fewer only at the end, or -1 with errno set.
ssize_t ReadAll(int fd, void* destination, std::size_t n, std::optional<std::uint64_t> offset) {
    auto* out = static_cast<char*>(destination);
    std::size_t done = 0;
    while (done < n) {
        const ssize_t got =
            offset ? ::pread(fd, out + done, n - done, static_cast<off_t>(*offset + done))
                   : ::read(fd, out + done, n - done);
        if (got < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    return static_cast<ssize_t>(done);
}

}  // namespace

FileHandle InputFile::Open(const std::string& name) {
    FileHandle file(::open(name.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.IsOpen()) {
        const int error = errno;
        throw OpenError(name, SystemMessage(error));
    }
    return file;
}

std::optional<InputFile::Stamp> InputFile::CurrentStamp() const {
    struct stat st {};
    if (::fstat(Descriptor(file_), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) {
        return std::nullopt;
    }
    Stamp stamp;
    stamp.device = static_cast<std::uint64_t>(st.st_dev);
    stamp.index = static_cast<std::uint64_t>(st.st_ino);
    stamp.size = static_cast<std::uint64_t>(st.st_size);
    stamp.modified = static_cast<std::int64_t>(st.st_mtim.tv_sec);
    stamp.modified_fraction = static_cast<std::int64_t>(st.st_mtim.tv_nsec);
    stamp.changed = static_cast<std::int64_t>(st.st_ctim.tv_sec);
    stamp.changed_fraction = static_cast<std::int64_t>(st.st_ctim.tv_nsec);
    return stamp;
}

std::size_t InputFile::ReadFromOffset(std::uint64_t offset, std::uint8_t* destination,
                                      std::size_t n) {
    // offset + n is within the size that fstat gave as an off_t.
    const ssize_t got = ReadAll(Descriptor(file_), destination, n, offset);
    if (got < 0) throw EReadError(kStreamReadError);
    return static_cast<std::size_t>(got);
}

std::size_t InputFile::ReadOn(std::uint8_t* destination, std::size_t n) {
    const ssize_t got = ReadAll(Descriptor(file_), destination, n, std::nullopt);
    if (got < 0) throw EReadError(kStreamReadError);
    return static_cast<std::size_t>(got);
}

namespace output_system {
namespace {

// What the *at calls take for OUTPUT's folder: the folder opened, or the
// current folder that a name as given starts from.
int FolderOf(const OutputPlace& place) {
    return place.folder.IsOpen() ? Descriptor(place.folder) : AT_FDCWD;
}

// Where the last part of a name starts: after its last '/'.
std::size_t LeafStart(const std::string& name) {
    const std::size_t slash = name.rfind('/');
    return slash == std::string::npos ? 0 : slash + 1;
}

// Whether a file and the folder that holds it are on the same mount.  A
// file mounted over another (a bind mount) is a mount of its own, and a
// rename over it fails with EBUSY.  The mount's identity tells; device
// numbers do not: every file of an overlay mount whose layers are on
// different file systems has a device number other than its folder's,
// while a file bind-mounted from the same file system has its folder's.
// Where the kernel cannot say (before Linux 5.8), device numbers stand in.
// (folder and leaf are unused on systems without statx.)
bool OnTheFoldersMount([[maybe_unused]] int folder, [[maybe_unused]] const char* leaf,
                       const struct stat& dir, const struct stat& file) {
#ifdef STATX_MNT_ID
    struct statx dir_x {};
    struct statx file_x {};
    if (::statx(folder, "", AT_EMPTY_PATH, STATX_MNT_ID, &dir_x) == 0 &&
        ::statx(folder, leaf, AT_SYMLINK_NOFOLLOW, STATX_MNT_ID, &file_x) == 0 &&
        (dir_x.stx_mask & file_x.stx_mask & STATX_MNT_ID) != 0) {
        return dir_x.stx_mnt_id == file_x.stx_mnt_id;
    }
#endif
    return dir.st_dev == file.st_dev;
}

// Whether an existing OUTPUT may be replaced by a rename (see OutputFile).
bool Replaceable(const struct stat& output, const OutputPlace& place) {
    if (!S_ISREG(output.st_mode) || output.st_nlink != 1) return false;
    struct stat dir {};
    if (::fstat(Descriptor(place.folder), &dir) != 0) return false;
    if (!OnTheFoldersMount(Descriptor(place.folder), place.base.c_str(), dir, output)) {
        return false;
    }
    // In a folder with the sticky bit (/tmp) only the owner of a file, the
    // folder's owner and root may replace it.
    const uid_t user = ::geteuid();
    return (dir.st_mode & S_ISVTX) == 0 || user == 0 || output.st_uid == user || dir.st_uid == user;
}

// The refusals of a create that mean the folder takes no new file.
bool FolderRefuses(int error) { return error == EACCES || error == EPERM || error == EROFS; }

// Opens a folder for the *at calls only: O_PATH needs no right to read
// the folder's list, only to search it, as the names in it need anyway.
FileHandle OpenFolder(const std::string& name) {
#ifdef O_PATH
    constexpr int kFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
    constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif
    return FileHandle(::open(name.c_str(), kFlags));
}

}  // namespace

OutputKind LookAtOutput(const std::string& name, OutputPlace& place) {
    place.base = name;
    place.leaf_start = LeafStart(name);
    // A name that ends in '/' goes to the plain open, which fails as
    // before.
    if (place.leaf_start == name.size()) return OutputKind::kInPlace;
    // From here on everything is relative to the folder as it is now, so
    // that a folder renamed during the run neither keeps the temporary
    // file nor gets the export under another name.  A folder that cannot
    // be opened (missing, or not searchable) is left to the calls by name,
    // which fail as the plain create would.
    place.folder = OpenFolder(place.leaf_start == 0 ? "." : name.substr(0, place.leaf_start));
    if (place.folder.IsOpen()) {
        place.base = name.substr(place.leaf_start);
        place.leaf_start = 0;
    }
    struct stat existing {};
    const bool exists =
        ::fstatat(FolderOf(place), place.base.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0;
    // A name that cannot be looked at (a folder on the way that may not be
    // searched, say) goes to the plain open too.
    if (!exists && errno != ENOENT) return OutputKind::kInPlace;
    if (!exists) return OutputKind::kMissing;
    // What a link leads to decides whether the lines may go straight.
    struct stat target {};
    place.stream = ::fstatat(FolderOf(place), place.base.c_str(), &target, 0) == 0 &&
                   !S_ISREG(target.st_mode) && !S_ISDIR(target.st_mode);
    return place.folder.IsOpen() && Replaceable(existing, place) ? OutputKind::kReplaceable
                                                                 : OutputKind::kInPlace;
}

Outcome OpenModel(const OutputPlace& place, FileHandle& model, int& error) {
    model = FileHandle(::openat(FolderOf(place), place.base.c_str(),
                                O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    if (model.IsOpen()) return Outcome::kDone;
    error = errno;
    return Outcome::kFailed;
}

Outcome CreateTemporary(const OutputPlace& place, const std::string& temporary,
                        const FileHandle& model, FileHandle& file, int& error) {
    // O_EXCL, so never another's file; 0666 less the umask is what a new
    // OUTPUT gets.  A replacement is this user's alone until CarryOver has
    // given it the old file's access: nobody else may open it meanwhile.
    const mode_t mode = model.IsOpen() ? 0600 : 0666;
    CleanupHold hold;
    file = FileHandle(::openat(FolderOf(place), temporary.c_str(),
                               O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
    if (file.IsOpen()) {
        ArmCleanup();
        return Outcome::kDone;
    }
    error = errno;
    if (error == EEXIST) return Outcome::kExists;
    return FolderRefuses(error) ? Outcome::kInPlace : Outcome::kFailed;
}

namespace {

#ifdef __linux__
// The extended attribute that holds a file's access ACL.
constexpr const char* kAccessAcl = "system.posix_acl_access";
#endif

// Gives file every extended attribute model has, the access ACL
// (system.posix_acl_access, which also sets the group bits of the mode to
// the ACL's mask) among them, as `cp -a` does.  kInPlace when one cannot
// be read or given (a security label this user may not set, say).
Outcome CopyExtendedAttributes(int model, int file) {
#ifdef __linux__
    std::vector<char> names(256);
    for (;;) {
        const ssize_t length = ::flistxattr(model, names.data(), names.size());
        if (length >= 0) {
            names.resize(static_cast<std::size_t>(length));
            break;
        }
        // A file system without extended attributes has none to carry.
        if (errno == ENOTSUP) return Outcome::kDone;
        if (errno != ERANGE) return Outcome::kInPlace;
        // Too small: sized as the list is now (at least one byte, so that
        // the next call fills rather than measures), and asked again, which
        // also catches a list that grew meanwhile.
        const ssize_t needed = ::flistxattr(model, nullptr, 0);
        if (needed < 0) return Outcome::kInPlace;
        names.resize(std::max<std::size_t>(static_cast<std::size_t>(needed), 1));
    }
    std::vector<char> value;
    // The list is names, each ending in NUL.
    for (std::size_t at = 0; at < names.size();) {
        const char* const name = names.data() + at;
        at += std::char_traits<char>::length(name) + 1;
        const ssize_t size = ::fgetxattr(model, name, nullptr, 0);
        if (size < 0) return Outcome::kInPlace;
        value.resize(static_cast<std::size_t>(size));
        const ssize_t got = ::fgetxattr(model, name, value.data(), value.size());
        if (got < 0 ||
            ::fsetxattr(file, name, value.data(), static_cast<std::size_t>(got), 0) != 0) {
            return Outcome::kInPlace;
        }
    }
#else
    (void)model;
    (void)file;
#endif
    return Outcome::kDone;
}

// Removes file's access ACL, if it has one; false when it stays.
bool DropAccessAcl(int file) {
#ifdef __linux__
    return ::fremovexattr(file, kAccessAcl) == 0 || errno == ENODATA || errno == ENOTSUP;
#else
    (void)file;
    return true;
#endif
}

}  // namespace

// The new file takes the old one's owner and group, its permission bits
// and sticky bit, and its extended attributes with the ACL, so that the
// replacement gives nobody access the old file did not, and takes none
// away.  Where one of them cannot be given (a file of another owner that
// this user may write but not give away), the caller writes OUTPUT in
// place instead, which keeps them all.  The set-user-ID and set-group-ID
// bits are not carried: an export is no program, and a write by the owner
// clears them as well.
Outcome CarryOver(const FileHandle& model, const FileHandle& file, int& error) {
    struct stat existing {};
    struct stat made {};
    if (::fstat(Descriptor(model), &existing) != 0) {
        error = errno;
        return Outcome::kFailed;
    }
    // Owner and group first: a change of owner would clear bits the mode
    // sets.  Allowed to root, and to the owner for a group of theirs.
    if (::fchown(Descriptor(file), existing.st_uid, existing.st_gid) != 0 &&
        (::fstat(Descriptor(file), &made) != 0 || made.st_uid != existing.st_uid ||
         made.st_gid != existing.st_gid)) {
        return Outcome::kInPlace;
    }
    // An access ACL the new file inherited from the folder's default ACL
    // is not the old file's: it goes, and the old file's, if any, comes
    // with the other attributes.
    if (!DropAccessAcl(Descriptor(file))) return Outcome::kInPlace;
    if (::fchmod(Descriptor(file), existing.st_mode & (S_ISVTX | 0777)) != 0) {
        error = errno;
        return Outcome::kFailed;
    }
    return CopyExtendedAttributes(Descriptor(model), Descriptor(file));
}

Outcome RenameOver(const OutputPlace& place, const std::string& temporary, int& error) {
    CleanupHold hold;
    if (::renameat(FolderOf(place), temporary.c_str(), FolderOf(place), place.base.c_str()) == 0) {
        DisarmCleanup();
        return Outcome::kDone;
    }
    error = errno;
    return Outcome::kFailed;
}

Outcome OpenTemporary(const OutputPlace& place, const std::string& temporary, FileHandle& file,
                      int& error) {
    file = FileHandle(::openat(FolderOf(place), temporary.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.IsOpen()) return Outcome::kDone;
    error = errno;
    return Outcome::kFailed;
}

namespace {

// Takes the exclusive lock on an open regular file, waiting while another
// run holds it.  flock, not fcntl's record locks: those go with the first
// close of any descriptor of the file in the process, and flock's are
// what the flock(1) tool takes, so that scripts can join in.  False only
// on a failure other than a file system that has no locks.
bool LockForWriting(int fd) {
    for (;;) {
        if (::flock(fd, LOCK_EX) == 0) return true;
        if (errno == EINTR) continue;
        // No locks here (some FUSE and network file systems): the file is
        // written without, as every program that does not lock writes it.
        return errno == ENOLCK || errno == EOPNOTSUPP || errno == ENOSYS || errno == EINVAL;
    }
}

}  // namespace

Outcome OpenInPlace(const OutputPlace& place, FileHandle& file, int& error) {
    // Not O_TRUNC: another run may be writing the file, and it is truncated only
    // once this run holds the lock.  A device or FIFO has nothing to truncate
    // and no lock to take (every run to /dev/null would wait in line).
    file = FileHandle(
        ::openat(FolderOf(place), place.base.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666));
    if (!file.IsOpen()) {
        error = errno;
        return Outcome::kFailed;
    }
    struct stat opened {};
    if (::fstat(Descriptor(file), &opened) != 0) {
        error = errno;
        file.Close();
        return Outcome::kFailed;
    }
    if (!S_ISREG(opened.st_mode)) return Outcome::kDone;
    if (!LockForWriting(Descriptor(file)) || ::ftruncate(Descriptor(file), 0) != 0) {
        error = errno;
        file.Close();
        return Outcome::kFailed;
    }
    return Outcome::kDone;
}

std::uint64_t RandomSeed() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    return (static_cast<std::uint64_t>(::getpid()) << 32) ^ static_cast<std::uint64_t>(now);
}

void ThrowOutputError(int error) { throw InOutErrorFromErrno(error); }

}  // namespace output_system

void OutputFile::Drain(const char* data, std::size_t n) {
    while (n > 0) {
        const ssize_t put = ::write(Descriptor(file_), data, n);
        if (put < 0) {
            if (errno == EINTR) continue;
            throw InOutErrorFromErrno(errno);
        }
        data += put;
        n -= static_cast<std::size_t>(put);
    }
}

void OutputFile::CloseFile() {
    if (!file_.Close()) throw InOutErrorFromErrno(errno);
}

namespace {

// The folder spools go to: $TMPDIR when set, else /tmp.
std::string SpoolFolder() {
    const char* folder = std::getenv("TMPDIR");
    return folder != nullptr && folder[0] != '\0' ? folder : "/tmp";
}

}  // namespace

FileHandle OutputFile::CreateSpool() {
    const std::string folder = SpoolFolder();
#ifdef O_TMPFILE
    // A file without a name from the start (Linux, on most file systems).
    FileHandle spool(::open(folder.c_str(), O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600));
    if (spool.IsOpen()) return spool;
#endif
    // Elsewhere a file of a fresh name, ".spool.linkdb2txt-" and the six
    // letters mkstemp draws, removed as soon as it exists.  The stop
    // signals wait meanwhile, so that none leaves the name behind.
    std::string pattern = folder + "/.spool." + std::string(kTemporaryTag) + "-XXXXXX";
    FileHandle named;
    {
        CleanupHold hold;
        named = FileHandle(::mkstemp(pattern.data()));
        if (named.IsOpen() && ::unlink(pattern.c_str()) != 0) named.Close();
    }
    if (named.IsOpen()) ::fcntl(Descriptor(named), F_SETFD, FD_CLOEXEC);
    return named;
}

std::size_t OutputFile::ReadSpool(const FileHandle& spool, std::uint64_t offset, char* destination,
                                  std::size_t n) {
    const ssize_t got = ReadAll(Descriptor(spool), destination, n, offset);
    if (got < 0) throw InOutErrorFromErrno(errno);
    return static_cast<std::size_t>(got);
}

}  // namespace linkdb2txt
