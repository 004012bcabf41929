#include "support/text_writer.h"

namespace linkdb2txt {

TextWriter::TextWriter() = default;

void TextWriter::SwitchBuffer(char* buffer) {
    buffer_ = buffer != nullptr ? buffer : own_.get();
    capacity_ = buffer_ != nullptr ? kBufferSize : 0;
}

void TextWriter::MakeRoom() {
    Flush();
    if (buffer_ == nullptr) {
        own_ = std::make_unique_for_overwrite<char[]>(kBufferSize);
        SwitchBuffer(nullptr);
    }
}

void TextWriter::WriteSlow(std::string_view text) {
    if (text.size() >= kBufferSize) {
        Flush();
        Drain(text.data(), text.size());
    } else {
        MakeRoom();
        text.copy(buffer_, text.size());
        used_ = text.size();
    }
}

void TextWriter::Flush() {
    if (used_ == 0) return;
    const std::size_t n = used_;
    used_ = 0;
    Drain(buffer_, n);
}

}  // namespace linkdb2txt
