// Thin wrappers over the system's files that turn failures into the
// program's exception classes.  Names are UTF-8 (on Windows they go to the
// system as UTF-16); the implementations are in file_io_posix.cpp and
// file_io_win32.cpp, the parts that are the same everywhere in file_io.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "support/text_writer.h"

namespace linkdb2txt {

class ByteStream;

// False when name leads to nothing (POSIX ENOENT or ENOTDIR; Windows "file
// not found" or "path not found") or to a directory: the converter treats a
// missing input as nothing to do, and a directory as missing.  True
// otherwise, also when the test itself fails for another reason (a folder
// on the way that may not be searched, say): opening the file then reports
// that failure instead of it passing for a missing file.
bool FileExists(const std::string& name);

// True when both names exist and are the same file (POSIX: same device and
// inode; Windows: same volume serial number and file index), whatever path,
// link or "./" leads to them.
bool SameFile(const std::string& a, const std::string& b);

// The absolute form of a name, with "." and ".." steps resolved lexically,
// as it appears in open-failure messages.  On Windows this is the system's
// full path name: drive letters, "\\server\share" names and either slash.
std::string ExpandFileName(const std::string& name);

// An open file of the system: a descriptor on POSIX, a HANDLE on Windows,
// kept as a number so that this header is the same everywhere.  The file
// is closed with the object.
class FileHandle {
public:
    FileHandle() = default;
    explicit FileHandle(std::intptr_t native) : native_(native) {}
    ~FileHandle() { Close(); }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    bool IsOpen() const { return native_ != kNone; }
    std::intptr_t Native() const { return native_; }
    // Closes the file when open.  False when the system reports a failure,
    // whose error number is then the system's last error.
    bool Close() noexcept;

private:
    // No file: -1 is an invalid descriptor and also INVALID_HANDLE_VALUE.
    static constexpr std::intptr_t kNone = -1;
    std::intptr_t native_ = kNone;  // the descriptor or HANDLE
};

// A file opened read-only (on Windows sharing reading, writing and
// deleting, so that a file another program holds open for writing can be
// read): a regular file, or anything else that can be read to its end (a
// pipe, a FIFO, a device).  Opening fails with
// EFOpenError "Cannot open file "<full path>". <system text>"; a read error
// fails with EReadError "Stream read error".
//
// The bytes are always read into memory, never mapped: the loaded copy then
// cannot change, or vanish, when another program rewrites or shortens the
// file meanwhile.
class InputFile {
public:
    explicit InputFile(const std::string& name);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // Reads up to n bytes; fewer only at the end of the input.
    std::size_t Read(void* destination, std::size_t n);
    // Appends up to n bytes to stream; fewer only at the end of the input.
    std::size_t ReadAppend(ByteStream& stream, std::size_t n);
    // Appends everything up to the end of the input to stream.  When the
    // stream would grow past ByteStream::kMaxSize it fails with
    // std::bad_alloc, before reading any further.
    void ReadRest(ByteStream& stream);

private:
    // The bytes from the read position to the end when the input is a
    // regular file whose size the system knows; -1 for anything else.
    std::int64_t BytesLeftInRegularFile();

    FileHandle file_;  // open for reading
};

// A file created (or truncated) for writing.  Every write and the close are
// checked; failures raise EInOutError with the message for the system error.
class OutputFile final : public TextWriter {
public:
    explicit OutputFile(const std::string& name);
    // Closes without reporting when Close was not called.
    ~OutputFile() override = default;

    void Close();

protected:
    void Drain(const char* data, std::size_t n) override;

private:
    FileHandle file_;  // open for writing until Close
};

}  // namespace linkdb2txt
