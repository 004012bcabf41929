#include "support/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <new>
#include <memory>
#include <vector>

#include "support/byte_stream.h"
#include "support/exceptions.h"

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

InputFile::InputFile(const std::string& name) {
    fd_ = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) {
        const int error = errno;
        throw EFOpenError("Cannot open file \"" + ExpandFileName(name) + "\". " +
                          std::strerror(error));
    }
}

InputFile::~InputFile() {
    if (fd_ >= 0) ::close(fd_);
}

std::size_t InputFile::Read(void* destination, std::size_t n) {
    auto* out = static_cast<char*>(destination);
    std::size_t done = 0;
    while (done < n) {
        const ssize_t got = ::read(fd_, out + done, n - done);
        if (got < 0) {
            if (errno == EINTR) continue;
            throw EReadError(kStreamReadError);
        }
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

std::size_t InputFile::ReadAppend(ByteStream& stream, std::size_t n) {
    std::uint8_t* tail = stream.AppendSpace(n);
    const std::size_t got = Read(tail, n);
    stream.CommitAppend(got);
    return got;
}

void InputFile::ReadRest(ByteStream& stream) {
    // A regular file's size is known: the buffer is made that large once, so
    // the bytes are read straight into their final place, in one large read.
    // Buffers of 2 MiB and more come in huge pages (byte_stream.cpp): the
    // first touch of fresh memory, the main cost of reading a large file,
    // is then one fault per 2 MiB instead of one per 4 KiB page, and every
    // later pass over the bytes misses the TLB far less.  The spare byte
    // lets the read that finds the end happen without growing the buffer.
    // A file that changes size meanwhile is read to wherever its end is.
    struct stat st {};
    if (::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode)) {
        const off_t here = ::lseek(fd_, 0, SEEK_CUR);
        if (here >= 0 && st.st_size > here) {
            const auto expected = static_cast<std::uint64_t>(st.st_size - here);
            if (expected > ByteStream::kMaxSize - stream.Size()) throw std::bad_alloc();
            stream.Reserve(stream.Size() + static_cast<std::size_t>(expected) + 1);
        }
    }
    // Anything else (a pipe, a FIFO, a device, a file that grew) is read
    // into a buffer that doubles, starting at one pipe's worth.
    constexpr std::size_t kFirstRead = 64 * 1024;
    for (;;) {
        std::size_t room = stream.Capacity() - stream.Size();
        if (room == 0) {
            if (stream.Size() == ByteStream::kMaxSize) {
                // The stream is full: one more byte means the input is longer
                // than a stream can hold, and nothing more is read.
                std::uint8_t probe = 0;
                if (Read(&probe, 1) != 0) throw std::bad_alloc();
                return;
            }
            room = std::min(std::max(kFirstRead, stream.Size()),
                            ByteStream::kMaxSize - stream.Size());
        }
        if (ReadAppend(stream, room) < room) return;
    }
}

TextWriter::TextWriter() : buffer_(std::make_unique_for_overwrite<char[]>(kBufferSize)) {}

void TextWriter::WriteSlow(std::string_view text) {
    Flush();
    if (text.size() >= kBufferSize) {
        Drain(text.data(), text.size());
    } else {
        text.copy(buffer_.get(), text.size());
        used_ = text.size();
    }
}

void TextWriter::Flush() {
    if (used_ == 0) return;
    const std::size_t n = used_;
    used_ = 0;
    Drain(buffer_.get(), n);
}

OutputFile::OutputFile(const std::string& name) {
    fd_ = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0) throw InOutErrorFromErrno(errno);
}

OutputFile::~OutputFile() {
    if (fd_ >= 0) ::close(fd_);
}

void OutputFile::Drain(const char* data, std::size_t n) {
    while (n > 0) {
        const ssize_t put = ::write(fd_, data, n);
        if (put < 0) {
            if (errno == EINTR) continue;
            throw InOutErrorFromErrno(errno);
        }
        data += put;
        n -= static_cast<std::size_t>(put);
    }
}

void OutputFile::Close() {
    if (fd_ < 0) return;
    Flush();
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) throw InOutErrorFromErrno(errno);
}

}  // namespace linkdb2txt
