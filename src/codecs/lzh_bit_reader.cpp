// The bit reader's way back to the source when its buffer runs low.
#include "codecs/lzh_bit_reader.h"

namespace linkdb2txt {

const std::uint8_t* LzhBitReader::ReadMore(LzhInput& input, const std::uint8_t* next,
                                           const std::uint8_t* end) {
    const auto kept = static_cast<std::size_t>(end - next);
    if (kept != 0 && next != input.buffer) std::memmove(input.buffer, next, kept);
    const std::size_t want = input.size - kept;
    const std::size_t got = input.source->Read(input.buffer + kept, want);
    // A short count is the source's true end; it is never asked again.
    if (got < want) input.ended = true;
    return input.buffer + kept + got;
}

}  // namespace linkdb2txt
