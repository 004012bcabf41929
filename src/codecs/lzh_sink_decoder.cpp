#include "codecs/lzh_sink_decoder.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "codecs/lzh_block_decoder.h"
#include "codecs/lzh_decoder.h"

namespace linkdb2txt {
namespace {

// Piece size: large enough to make the sink calls rare, small enough to stay
// in the second-level cache.
constexpr std::size_t kStreamPiece = std::size_t{128} << 10;

}  // namespace

void DecompressPayloadTo(std::span<const std::uint8_t> payload, const PayloadSink& sink) {
    const std::size_t total = DeclaredPayloadSize(payload);
    if (total == 0) return;
    LzhDecoder decoder(payload.subspan(4));
    // The last 8 KiB of output stay in front of each new piece as the
    // window; before the first move, position 0 is the first output byte.
    std::vector<std::uint8_t> buffer(kLzhWindowSize + kStreamPiece + OutputCursor::kOverrun);
    std::size_t pos = 0;
    std::size_t done = 0;
    while (done < total) {
        const std::size_t begin = pos;
        const std::size_t want = std::min(total - done, kStreamPiece);
        const std::size_t end = std::min(pos + (total - done), buffer.size());
        OutputCursor out(buffer, 0, pos, end);
        decoder.DecodeUntil(out, pos + want);
        pos = out.Position();
        sink(std::span<const std::uint8_t>(buffer.data() + begin, pos - begin));
        done += pos - begin;
        if (pos > kLzhWindowSize) {
            std::memmove(buffer.data(), buffer.data() + pos - kLzhWindowSize, kLzhWindowSize);
            pos = kLzhWindowSize;
        }
    }
}

}  // namespace linkdb2txt
