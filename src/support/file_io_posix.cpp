#include "support/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <utility>
#include <vector>

#include "support/exceptions.h"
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
        throw EFOpenError("Cannot open file \"" + ExpandFileName(name) + "\". " +
                          SystemMessage(error));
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

OutputFile::OutputFile(const std::string& name)
    : file_(::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)) {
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

void OutputFile::Close() {
    if (!file_.IsOpen()) return;
    Flush();
    if (!file_.Close()) throw InOutErrorFromErrno(errno);
}

}  // namespace linkdb2txt
