// Thin wrappers over the system's files that turn failures into the
// program's exception classes.  Names are UTF-8 (on Windows they go to the
// system as UTF-16); the implementations are in file_io_posix.cpp and
// file_io_win32.cpp, the parts that are the same everywhere in file_io.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "support/byte_source.h"
#include "support/exceptions.h"
#include "support/text_writer.h"

namespace linkdb2txt {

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

// The first n bytes (all of a shorter file) of the regular file that name
// leads to, links followed; empty for anything else (a FIFO, whose open
// would wait for a writer, or a device) and for a file that cannot be
// read.  Never waits.
std::string FileStart(const std::string& name, std::size_t n);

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
// The conversion reads it once, in order, as the first ByteSource of its
// pipeline; a regular file can also be read at an offset and passed over a
// second time.  The bytes are read, never mapped: a mapped file that
// another program shortens meanwhile raises a signal on the next touch,
// where a read simply ends.  A regular file's size is pinned at open, and
// no read goes past it: a file that grows meanwhile is read to the size it
// had, one that shrinks ends early, which is then its end of file.
class InputFile final : public InputSource {
public:
    explicit InputFile(const std::string& name);

    // Reads up to n bytes; all n unless the input has reached its end.
    std::size_t Read(std::uint8_t* destination, std::size_t n) override;
    // A regular file moves its position, never past the pinned size;
    // anything else reads the bytes through and throws them away.
    std::uint64_t Skip(std::uint64_t n) override;

    // A regular file's size as it was at open; nothing for a pipe, a FIFO
    // or a device, whose length shows only at its end.
    std::optional<std::uint64_t> Size() const override;
    // The offset of the next byte: the bytes read or passed over since open,
    // or since the last SeekTo counted from the offset it moved to.
    std::uint64_t Position() const override { return position_; }

    // Regular files only (anything else fails with EReadError): reads up
    // to n bytes at offset, never past the pinned size, and leaves Position
    // and the end alone.  The last block of an encrypted payload, which
    // holds the pad count, is read this way before the first.
    std::size_t ReadAt(std::uint64_t offset, std::uint8_t* destination, std::size_t n) override;
    // Regular files only (anything else fails with EReadError): a second
    // pass, from offset.  When the file is no longer the one opened
    // (Unchanged() false) it reads as ended from here on, so that the pass
    // ends as a truncated file does, never with bytes of another version.
    void SeekTo(std::uint64_t offset) override;
    // True while the open file has the size, modification time, change
    // time and identity (POSIX: device and inode; Windows: volume serial
    // number and file index) it had at open, asked through the open file,
    // not its name.  The change time is the one a writer cannot set back
    // (`touch -r`, `cp -p` and `rsync -t` set the modification time only),
    // so a file rewritten at the same size with its old modification time
    // still shows as changed.  Always false for anything but a regular file.
    bool Unchanged() const override;

private:
    // What tells the file opened from a rewritten or replaced one.
    struct Stamp {
        std::uint64_t device = 0;            // POSIX st_dev; Windows volume serial number
        std::uint64_t index = 0;             // POSIX inode; Windows file index
        std::uint64_t size = 0;              // bytes
        std::int64_t modified = 0;           // POSIX seconds; Windows FILETIME units
        std::int64_t modified_fraction = 0;  // POSIX nanoseconds; Windows 0
        std::int64_t changed = 0;  // change time: POSIX st_ctim seconds; Windows FILETIME units
        std::int64_t changed_fraction = 0;  // POSIX nanoseconds; Windows 0
        bool operator==(const Stamp&) const = default;
    };

    // Opens name for reading, or fails with the open error.
    static FileHandle Open(const std::string& name);
    // The open file's stamp; nothing when it is not a regular file or the
    // system cannot tell.
    std::optional<Stamp> CurrentStamp() const;
    // Reads up to n bytes from offset of a regular file, offset + n within
    // the pinned size; fewer only where the file ends earlier.
    std::size_t ReadFromOffset(std::uint64_t offset, std::uint8_t* destination, std::size_t n);
    // Reads up to n bytes from a pipe, FIFO or device; fewer only at its end.
    std::size_t ReadOn(std::uint8_t* destination, std::size_t n);

    FileHandle file_;              // open for reading
    std::optional<Stamp> opened_;  // a regular file's stamp at open (its size pinned)
    std::uint64_t position_ = 0;   // the next byte; may pass a shrunk file's end
    bool ended_ = false;           // a read came short: every later read gives 0
};

// Where OutputFile's system calls are aimed: at base, relative to folder
// where folder is open (POSIX: OUTPUT's folder, opened once, so that the
// run ends in the folder the user named even when it is renamed
// meanwhile), else at base as it is.
struct OutputPlace {
    FileHandle folder;           // OUTPUT's folder, or not open
    std::string base;            // OUTPUT's name, relative to folder when that is open
    std::size_t leaf_start = 0;  // where base's last part starts
    bool stream = false;         // OUTPUT, or what it leads to, is a device, FIFO or pipe
};

// How the lines reach an OUTPUT that is a device, a FIFO or a pipe.
enum class StreamOutput {
    kSpool,     // through a spool that Finish copies in: the input is read only once
    kStraight,  // straight, opened by OpenStraight once a first pass has checked the input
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
//  - its name ends in a slash, or cannot be looked at (a folder on the way
//    that may not be searched);
//  - the temporary name would be longer than any path the system takes,
//    or another OutputFile lives at the same time (there is one slot for
//    the name the handlers remove).
// OUTPUT is then not even opened before Finish: a conversion knows whether
// it succeeded only at its end, when its lines are written, and a FIFO
// without a reader would block the run from its start, a failed run would
// leave a link's target truncated.  Until Finish the lines go to a spool, an
// anonymous temporary file that no name leads to (POSIX: O_TMPFILE in
// $TMPDIR or /tmp, else a file made there and removed at once; Windows: a
// file in the temporary folder that goes when it is closed).  Finish opens
// OUTPUT, with the failures that open has, and copies the spool into it; a
// failure during the copy leaves part of the lines there.  Without Finish
// the spool is closed and OUTPUT is not touched.  Only where no spool can
// be made (no temporary folder that takes a file) is OUTPUT opened at
// once, as it was before spools.
//
// A device, FIFO or pipe (Straight(), asked for by StreamOutput::kStraight)
// takes no spool: the caller checks its input in a first pass, then opens
// OUTPUT with OpenStraight and writes the lines of a second pass straight
// into it.  A spool would hold the whole export in the temporary folder,
// which a small file system or a file size limit refuses, for the sake of
// a reader that cannot take lines back anyway.
//
// An in-place open of a regular file is not truncated by the open itself:
// OUTPUT is locked for writing first (POSIX flock, Windows LockFileEx over
// the whole file), waiting while another run holds it, and only then truncated
// to nothing; the lock goes with the close.  Two runs writing the same
// file in place (a link's target, a file of several hard links) so take
// turns, and it ends as one complete export or the other.  A file system
// that has no locks is written without one.  On Windows the open shares
// reading, writing and deleting, so that a program holding OUTPUT open for
// writing does not keep the export out.
//
// Failures raise EInOutError with the message for the system error, the
// same message as a plain create of OUTPUT would give: an OUTPUT that may
// not be written (read-only, say) is "File access denied" and is left
// alone.
class OutputFile final : public TextWriter {
public:
    // Replaced files: creates the temporary file, or fails.  In place:
    // creates the spool; fails only where there is none and the open of
    // OUTPUT fails.
    explicit OutputFile(const std::string& name, StreamOutput stream = StreamOutput::kSpool);
    // Without Finish: closes the file and removes the temporary one, or
    // closes the spool, so that OUTPUT stays as it was.  (Only when OUTPUT
    // had to be opened at once does it keep what was written.)
    ~OutputFile() override;

    // Writes what is still buffered, closes the file and puts it in
    // OUTPUT's place; in place, opens OUTPUT now and copies the spool into
    // it.
    void Finish();

    // True when OUTPUT is a device, FIFO or pipe that is to get its lines
    // straight: nothing is open yet, and no line may be written before
    // OpenStraight.
    bool Straight() const { return straight_; }
    // Opens a straight OUTPUT for writing, with the failures a plain create
    // has.
    void OpenStraight() { OpenInPlace(); }

protected:
    void Drain(const char* data, std::size_t n) override;

private:
    // For an OUTPUT written in place: nothing yet for a straight stream,
    // else a spool to take the lines until Finish, or OUTPUT opened now
    // where no spool can be made.
    void StartInPlace();
    // Opens OUTPUT itself for writing, truncated, as file_, or fails as
    // that open does.
    void OpenInPlace();
    // Opens OUTPUT in place and copies the spool, all of its lines, to it.
    void CopySpoolToOutput();
    // Opens OUTPUT in place and copies all of source to it.
    void CopyToOutput(const FileHandle& source);
    // Closes file_; fails with the system's report of the close.
    void CloseFile();
    // Renames the closed temporary file over OUTPUT, or, where OUTPUT may
    // be written but not replaced, copies the file into it.
    void ReplaceOutput();
    // Removes the temporary file, if there is one.
    void RemoveTemporary() noexcept;

    // An anonymous temporary file, open for reading and writing, that no
    // name leads to (on Windows, none once it is closed); not open when the
    // system's temporary folder takes no file.
    static FileHandle CreateSpool();
    // Reads up to n bytes of the spool from offset; fewer only at its end.
    static std::size_t ReadSpool(const FileHandle& spool, std::uint64_t offset, char* destination,
                                 std::size_t n);

    OutputPlace place_;      // where OUTPUT and the temporary file are
    std::string temporary_;  // the temporary file while it exists (as place_.base), else empty
    FileHandle file_;        // the temporary file, the spool or OUTPUT, open until Finish
    bool spooled_ = false;   // file_ is the spool, to be copied to OUTPUT by Finish
    StreamOutput stream_;    // how a device, FIFO or pipe OUTPUT gets its lines
    bool straight_ = false;  // OUTPUT is such a stream, opened by OpenStraight, no spool
};

// The name of a temporary file beside output: in the same folder (the
// first leaf_start bytes of output), "." + output's last part + "." + tag
// + "-" + six letters and digits drawn from random.  The part taken from
// output is shortened, at a UTF-8 character boundary, so that the name stays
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
