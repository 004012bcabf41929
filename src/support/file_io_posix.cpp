#include "support/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <utility>
#include <vector>

#include "support/exceptions.h"
#include "support/exit_cleanup.h"
#include "support/system_message.h"

namespace linkdb2txt {

bool FileExists(const std::string& name) {
    struct stat st {};
    if (::stat(name.c_str(), &st) == 0) return !S_ISDIR(st.st_mode);
    return errno != ENOENT && errno != ENOTDIR;
}

bool SameFile(const std::string& a, const std::string& b) {
    struct stat sa {}, sb {};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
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

}  // namespace

InputFile::InputFile(const std::string& name)
    : file_(::open(name.c_str(), O_RDONLY | O_CLOEXEC)) {
    if (!file_.IsOpen()) {
        const int error = errno;
        throw OpenError(name, SystemMessage(error));
    }
}

InputFile::~InputFile() = default;

std::size_t InputFile::Read(void* destination, std::size_t n) {
    auto* out = static_cast<char*>(destination);
    std::size_t done = 0;
    while (done < n) {
        const ssize_t got = ::read(Descriptor(file_), out + done, n - done);
        if (got < 0) {
            if (errno == EINTR) continue;
            throw EReadError(kStreamReadError);
        }
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

std::int64_t InputFile::BytesLeftInRegularFile() {
    struct stat st {};
    if (::fstat(Descriptor(file_), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    const off_t here = ::lseek(Descriptor(file_), 0, SEEK_CUR);
    if (here < 0 || here > st.st_size) return -1;
    return static_cast<std::int64_t>(st.st_size - here);
}

namespace {

// A few tries at a free temporary name before giving up: a collision needs
// another file of the same random name in the folder.
constexpr int kCreateAttempts = 100;

// Where the last part of a name starts: after its last '/'.
std::size_t LeafStart(const std::string& name) {
    const std::size_t slash = name.rfind('/');
    return slash == std::string::npos ? 0 : slash + 1;
}

// Whether an existing OUTPUT may be replaced by a rename (see OutputFile).
bool Replaceable(const struct stat& output, const std::string& name, std::size_t leaf_start) {
    if (!S_ISREG(output.st_mode) || output.st_nlink != 1) return false;
    const std::string folder = leaf_start == 0 ? "." : name.substr(0, leaf_start);
    struct stat dir {};
    if (::stat(folder.c_str(), &dir) != 0) return false;
    // A file mounted over another (a bind mount) lives on another device
    // than its folder; a rename over it fails with EBUSY.
    if (dir.st_dev != output.st_dev) return false;
    // In a folder with the sticky bit (/tmp) only the owner of a file, the
    // folder's owner and root may replace it.
    const uid_t user = ::geteuid();
    return (dir.st_mode & S_ISVTX) == 0 || user == 0 || output.st_uid == user ||
           dir.st_uid == user;
}

// A different start for each process and moment; the attempt is added.
std::uint64_t RandomSeed() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    return (static_cast<std::uint64_t>(::getpid()) << 32) ^ static_cast<std::uint64_t>(now);
}

}  // namespace

OutputFile::OutputFile(const std::string& name) : name_(name) {
    const std::size_t leaf_start = LeafStart(name);
    struct stat existing {};
    const bool exists = ::lstat(name.c_str(), &existing) == 0;
    const int look_error = exists ? 0 : errno;
    // A name that ends in '/', or that cannot be looked at (a folder on the
    // way that may not be searched, say), goes to the plain open, which
    // fails as before.
    if (leaf_start == name.size() || (!exists && look_error != ENOENT) ||
        (exists && !Replaceable(existing, name, leaf_start))) {
        OpenInPlace();
        return;
    }
    if (exists) {
        // A file this user may not write is refused as the plain open
        // refuses it, not replaced.  The mode and owner to carry over come
        // from this open file, whatever happened to the name meanwhile.
        const FileHandle probe(::open(name.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
        if (!probe.IsOpen()) throw InOutErrorFromErrno(errno);
        ::fstat(Descriptor(probe), &existing);
    }

    const std::uint64_t seed = RandomSeed();
    for (int attempt = 1;; ++attempt) {
        std::string temporary =
            TemporaryNameBeside(name, leaf_start, seed + static_cast<std::uint64_t>(attempt));
        // A name longer than any path the system takes (or a second
        // OutputFile at once) is written in place.
        if (!PrepareCleanup(temporary)) {
            OpenInPlace();
            return;
        }
        // Created with O_EXCL, so never another's file; 0666 less the
        // umask is what a new OUTPUT gets.
        int error = 0;
        {
            CleanupHold hold;
            file_ = FileHandle(
                ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
            if (file_.IsOpen()) {
                ArmCleanup();
            } else {
                error = errno;
            }
        }
        if (file_.IsOpen()) {
            temporary_ = std::move(temporary);
            break;
        }
        if (error == EEXIST && attempt < kCreateAttempts) continue;
        // The folder refuses new files: OUTPUT itself may still be open to
        // writing.
        if (error == EACCES || error == EPERM || error == EROFS) {
            OpenInPlace();
            return;
        }
        throw InOutErrorFromErrno(error);
    }

    if (exists) {
        // Owner and group first, where allowed (root; or a group of this
        // user's): a change of owner clears the set-ID bits, which the mode
        // then puts back.
        [[maybe_unused]] const int owned =
            ::fchown(Descriptor(file_), existing.st_uid, existing.st_gid);
        if (::fchmod(Descriptor(file_), existing.st_mode & 07777) != 0) {
            const int error = errno;
            file_.Close();
            RemoveTemporary();
            throw InOutErrorFromErrno(error);
        }
    }
}

void OutputFile::OpenInPlace() {
    file_ = FileHandle(::open(name_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (!file_.IsOpen()) throw InOutErrorFromErrno(errno);
}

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

void OutputFile::Finish() {
    if (!file_.IsOpen()) return;
    Flush();
    if (!file_.Close()) throw InOutErrorFromErrno(errno);
    if (temporary_.empty()) return;  // written in place
    int error = 0;
    {
        CleanupHold hold;
        if (::rename(temporary_.c_str(), name_.c_str()) == 0) {
            DisarmCleanup();
            temporary_.clear();
        } else {
            error = errno;
        }
    }
    if (error != 0) {
        RemoveTemporary();
        throw InOutErrorFromErrno(error);
    }
}

}  // namespace linkdb2txt
