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

}  // namespace linkdb2txt
