// Thin wrappers over POSIX files that turn failures into the program's
// exception classes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace linkdb2txt {

class ByteStream;

// False when name leads to nothing (ENOENT, ENOTDIR) or to a directory: the
// converter treats a missing input as nothing to do, and a directory as
// missing.  True otherwise, also when the test itself fails for another
// reason (a folder on the way that may not be searched, say): opening the
// file then reports that failure instead of it passing for a missing file.
bool FileExists(const std::string& name);

// True when both names exist and are the same file (same device and inode),
// whatever path, link or "./" leads to them.
bool SameFile(const std::string& a, const std::string& b);

// The absolute form of a name, with "." and ".." steps resolved lexically,
// as it appears in open-failure messages.
std::string ExpandFileName(const std::string& name);

// A file opened read-only: a regular file, or anything else that can be
// read to its end (a pipe, a FIFO, a device).  Opening fails with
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
    int fd_ = -1;  // open descriptor
};

// Buffered text output.  Appending to the buffer is inline and
// non-virtual; only a full buffer goes to the subclass's Drain, so a file
// and an in-memory string share the same fast path.
class TextWriter {
public:
    // Buffer size: large enough that system calls cost nothing next to the
    // formatting, small enough to stay in cache.
    static constexpr std::size_t kBufferSize = 256 * 1024;

    TextWriter();
    virtual ~TextWriter() = default;
    TextWriter(const TextWriter&) = delete;
    TextWriter& operator=(const TextWriter&) = delete;

    void Write(std::string_view text) {
        if (text.size() <= kBufferSize - used_) {
            text.copy(buffer_.get() + used_, text.size());
            used_ += text.size();
        } else {
            WriteSlow(text);
        }
    }
    // Room for at least n bytes at the end of the buffer, to be committed
    // with Commit; n must not exceed kBufferSize.
    char* Reserve(std::size_t n) {
        if (n > kBufferSize - used_) Flush();
        return buffer_.get() + used_;
    }
    void Commit(std::size_t n) { used_ += n; }
    // Hands everything buffered to Drain.
    void Flush();

protected:
    // Takes n bytes that leave the buffer; raises on failure.
    virtual void Drain(const char* data, std::size_t n) = 0;

private:
    void WriteSlow(std::string_view text);

    std::unique_ptr<char[]> buffer_;  // pending output
    std::size_t used_ = 0;            // bytes pending in buffer_
};

// A file created (or truncated) for writing.  Every write and the close are
// checked; failures raise EInOutError with the message for the system error.
class OutputFile final : public TextWriter {
public:
    explicit OutputFile(const std::string& name);
    ~OutputFile() override;  // closes without reporting when Close was not called

    void Close();

protected:
    void Drain(const char* data, std::size_t n) override;

private:
    int fd_ = -1;  // open descriptor, -1 once closed
};

// Text collected in memory, for tests and fuzzing.
class StringWriter final : public TextWriter {
public:
    // Everything written so far, once flushed.
    const std::string& Text() {
        Flush();
        return text_;
    }

protected:
    void Drain(const char* data, std::size_t n) override { text_.append(data, n); }

private:
    std::string text_;  // drained output
};

}  // namespace linkdb2txt
