// Thin wrappers over the system's files that turn failures into the
// program's exception classes.  Names are UTF-8 (on Windows they go to the
// system as UTF-16); the implementations are in file_io_posix.cpp and
// file_io_win32.cpp, the parts that are the same everywhere in file_io.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "support/exceptions.h"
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
    FileHandle(FileHandle&& other) noexcept : native_(std::exchange(other.native_, kNone)) {}
    // Closes this file, unreported, and takes over other's.
    FileHandle& operator=(FileHandle&& other) noexcept {
        if (this != &other) {
            Close();
            native_ = std::exchange(other.native_, kNone);
        }
        return *this;
    }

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

// OUTPUT, the file the export goes to, replaced whole or not at all.  The
// lines go to a new temporary file in OUTPUT's folder, named
// ".<OUTPUT's name>.linkdb2txt-XXXXXX" (hidden on POSIX), which Finish
// renames over OUTPUT once the last line is written and the file closed.
// Until then OUTPUT is as it was: absent, or its old contents.  Another run
// writing the same OUTPUT at the same time has a temporary file of its own,
// so OUTPUT ends as one run's export or the other's, never a mix.  When
// the object goes without Finish (a failure, memory that ran out), when a
// signal or console event stops the process, or when it ends in
// std::terminate, the temporary file is removed (exit_cleanup.h).  An
// existing OUTPUT's permission bits, and its owner and group where the
// system allows, carry over (Windows: its attributes); a new one is
// created as before (POSIX: mode 0666 less the umask).
//
// OUTPUT is written in place instead, opened and truncated as by a plain
// create, where a rename would do harm or cannot be done:
//  - it is not a regular file: a FIFO or pipe, a device (/dev/null,
//    /dev/stdout, NUL, CON), or a directory, whose open fails as before;
//  - it is a symbolic link (on Windows any reparse point): the link stays,
//    its target gets the lines;
//  - it has more than one hard link: every name sees the lines;
//  - POSIX: it is a mount point, or its folder's sticky bit keeps this
//    user from replacing it;
//  - the folder does not let a file be created but OUTPUT may be written;
//  - another OutputFile lives at the same time (there is one slot for the
//    name the handlers remove).
//
// Failures raise EInOutError with the message for the system error, the
// same message as a plain create of OUTPUT would give: an OUTPUT that may
// not be written (read-only, say) is "File access denied" and is left
// alone.
class OutputFile final : public TextWriter {
public:
    explicit OutputFile(const std::string& name);
    // Without Finish: closes the file and removes the temporary one, so
    // that OUTPUT stays as it was (in place, it keeps what was written).
    ~OutputFile() override;

    // Writes what is still buffered, closes the file and puts it in
    // OUTPUT's place.
    void Finish();

protected:
    void Drain(const char* data, std::size_t n) override;

private:
    // Opens OUTPUT itself for writing, truncated, or fails as that open does.
    void OpenInPlace();
    // Removes the temporary file, if there is one.
    void RemoveTemporary() noexcept;

    std::string name_;       // OUTPUT as given
    std::string temporary_;  // the temporary file while it exists, else empty
    FileHandle file_;        // open for writing until Finish
};

// The name of a temporary file beside output: in the same folder (the
// first leaf_start bytes of output), "." + output's last part + "." + tag
// + "-" + six letters and digits drawn from random.  The part taken from
// output is cut, at a UTF-8 character boundary, so that the name stays
// within 255 bytes, the longest file name most file systems take.
std::string TemporaryNameBeside(std::string_view output, std::size_t leaf_start,
                                std::uint64_t random);

// The tag temporary files carry in their names: "linkdb2txt".
inline constexpr std::string_view kTemporaryTag = "linkdb2txt";

// The EFOpenError of a name that cannot be opened for reading:
// "Cannot open file "<full path>". <system text>", control bytes in the
// path shown as '?' (PrintableName).
EFOpenError OpenError(const std::string& name, const std::string& system_text);

}  // namespace linkdb2txt
