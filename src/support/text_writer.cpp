#include "support/text_writer.h"

namespace linkdb2txt {

TextWriter::TextWriter()
    : own_(std::make_unique_for_overwrite<char[]>(kBufferSize)), buffer_(own_.get()) {}

void TextWriter::WriteSlow(std::string_view text) {
    Flush();
    if (text.size() >= kBufferSize) {
        Drain(text.data(), text.size());
    } else {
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
