// The bit reader's way back to the source when its buffer runs low.
#include "codecs/lzh_bit_reader.h"

namespace linkdb2txt {

const std::uint8_t* LzhBitReader::ReadMore(LzhInput& input, const std::uint8_t* next) {
    SourceWindow& window = input.window;
    window.Consume(static_cast<std::size_t>(next - window.Data()));
    window.Refill();
    // A short count is the source's end; it is never asked again.
    input.ended = window.Ended();
    return window.Data() + window.Size();
}

}  // namespace linkdb2txt
