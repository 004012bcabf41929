/*
 * Writes that don't fit drain the pending bytes first, which keeps the output in order; text of
 * kBufferSize or more then skips the buffer.
 */
#include "support/text_writer.h"

namespace linkdb2txt {

TextWriter::TextWriter() = default;

void TextWriter::SwitchBuffer(char* buffer) {
    buffer_ = buffer != nullptr ? buffer : own_.get();
    capacity_ = buffer != nullptr ? kBufferSize : own_size_;
}

void TextWriter::MakeRoom(std::size_t n) {
    Flush();
    if (buffer_ == own_.get() && own_size_ < kBufferSize) {
        // 16 KiB when nothing was allocated yet and n fits; otherwise 256 KiB, so growth happens
        // once.
        own_size_ = own_ == nullptr && n <= kFirstBufferSize ? kFirstBufferSize : kBufferSize;
        own_ = std::make_unique_for_overwrite<char[]>(own_size_);
        SwitchBuffer(nullptr);
    }
}

void TextWriter::WriteSlow(std::string_view text) {
    if (text.size() >= kBufferSize) {
        Flush();
        Drain(text.data(), text.size());
    } else {
        MakeRoom(text.size());
        text.copy(buffer_, text.size());
        used_ = text.size();
    }
}

void TextWriter::Flush() {
    if (used_ == 0) return;
    const std::size_t n = used_;
    // Cleared before the call, because Drain may call SwitchBuffer, which expects nothing pending.
    used_ = 0;
    Drain(buffer_, n);
}

}  // namespace linkdb2txt
