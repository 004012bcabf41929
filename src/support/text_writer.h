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

    TextWriter();
    virtual ~TextWriter() = default;
    TextWriter(const TextWriter&) = delete;
    TextWriter& operator=(const TextWriter&) = delete;

    void Write(std::string_view text) {
        if (text.size() <= kBufferSize - used_) {
            text.copy(buffer_ + used_, text.size());
            used_ += text.size();
        } else {
            WriteSlow(text);
        }
    }
    // Room for at least n bytes at the end of the buffer, to be committed
    // with Commit; n must not exceed kBufferSize.
    char* Reserve(std::size_t n) {
        if (n > kBufferSize - used_) Flush();
        return buffer_ + used_;
    }
    void Commit(std::size_t n) { used_ += n; }
    // Hands everything buffered to Drain.
    void Flush();

protected:
    // Takes n bytes that leave the buffer; raises on failure.
    virtual void Drain(const char* data, std::size_t n) = 0;
    // For a subclass that hands full buffers on instead of copying them
    // (BackgroundWriter): the writer fills buffer, of kBufferSize bytes,
    // from now on, or its own again when buffer is null.  Called from
    // Drain, when nothing is pending.
    void SwitchBuffer(char* buffer) { buffer_ = buffer != nullptr ? buffer : own_.get(); }

private:
    void WriteSlow(std::string_view text);

    std::unique_ptr<char[]> own_;     // the writer's own buffer
    char* buffer_;                    // pending output: own_, or the subclass's buffer
    std::size_t used_ = 0;            // bytes pending in buffer_
};

}  // namespace linkdb2txt
