// TextWriter: the buffer every export line is written through.  Where a
// full buffer goes is up to the subclass: OutputFile (file_io.h) writes it
// to a file.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

namespace linkdb2txt {

// Buffered text output.  Appending to the buffer is inline and
// non-virtual; only a full buffer goes to the subclass's Drain, so a file
// and an in-memory string share the same fast path.
class TextWriter {
public:
    // Buffer size: large enough that system calls cost nothing next to the
    // formatting, small enough to stay in cache.
    static constexpr std::size_t kBufferSize = 256 * 1024;
    // The first buffer of the writer's own: a short export fits it whole;
    // one that fills it gets the full size at once.
    static constexpr std::size_t kFirstBufferSize = 16 * 1024;

    TextWriter();
    virtual ~TextWriter() = default;
    TextWriter(const TextWriter&) = delete;
    TextWriter& operator=(const TextWriter&) = delete;

    void Write(std::string_view text) {
        if (text.size() <= capacity_ - used_) {
            text.copy(buffer_ + used_, text.size());
            used_ += text.size();
        } else {
            WriteSlow(text);
        }
    }
    // Room for at least n bytes at the end of the buffer, to be committed
    // with Commit; n must not exceed kBufferSize.
    char* Reserve(std::size_t n) {
        if (n > capacity_ - used_) MakeRoom(n);
        return buffer_ + used_;
    }
    void Commit(std::size_t n) { used_ += n; }
    // Hands everything buffered to Drain.
    void Flush();
    // Hands everything buffered on to where the text goes and waits until
    // it is there; raises what that raised.  A writer that hands its
    // buffers to another thread (BackgroundWriter) waits for it.
    virtual void FlushAndWait() { Flush(); }
    // Hands text to Drain at once, after what is buffered, without copying
    // it into the buffer: for a writer in front of this one that has
    // buffered it already.
    void WriteThrough(std::string_view text) {
        Flush();
        if (!text.empty()) Drain(text.data(), text.size());
    }

protected:
    // Takes n bytes that leave the buffer; raises on failure.
    virtual void Drain(const char* data, std::size_t n) = 0;
    // For a subclass that hands full buffers on instead of copying them
    // (BackgroundWriter): the writer fills buffer, of kBufferSize bytes,
    // from now on, or its own again when buffer is null.  Called from
    // Drain, when nothing is pending.
    void SwitchBuffer(char* buffer);

private:
    void WriteSlow(std::string_view text);
    // Flushes, and makes the own buffer, when it is the one in use, large
    // enough for n bytes: taken at the first byte to buffer, and grown to
    // kBufferSize once it has filled.
    void MakeRoom(std::size_t n);

    // The writer's own buffer: a writer that never buffers anything (a
    // short run's inner writer, which gets everything in one piece) costs
    // no memory, and a short export little.
    std::unique_ptr<char[]> own_;
    std::size_t own_size_ = 0;  // own_'s size: 0, kFirstBufferSize or kBufferSize
    char* buffer_ = nullptr;    // pending output: own_, or the subclass's buffer
    std::size_t capacity_ = 0;  // buffer_'s size
    std::size_t used_ = 0;      // bytes pending in buffer_
};

}  // namespace linkdb2txt
