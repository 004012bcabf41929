// DecompressPayload: the stage's output appended to the caller's stream,
// which grows piece by piece as the bytes arrive.
#include "codecs/lzh_decoder.h"

#include <algorithm>
#include <cstring>

#include "codecs/codec_error.h"
#include "codecs/decompressing_source.h"

namespace linkdb2txt {
namespace {

// Output appended per read from the stage: the stream doubles as it grows,
// so this only bounds each step (and what a huge S in a short, corrupt
// payload makes it take before the fault).
constexpr std::size_t kAppendPiece = std::size_t{64} << 10;

// Appends the stage's bytes to the end of dest.  A non-empty start is read
// and compared first, so that a wrong one settles the outcome however large
// S is.
void AppendDecoded(std::span<const std::uint8_t> payload, std::span<const std::uint8_t> start,
                   ByteStream& dest) {
    MemorySource compressed(payload);
    DecompressingSource stage(compressed);
    const std::size_t total = stage.DeclaredSize();
    if (total < start.size()) throw ECodecError(kUnexpectedStart);
    std::size_t done = 0;
    while (done < total) {
        const std::size_t want = std::min(
            total - done, done < start.size() ? start.size() - done : kAppendPiece);
        const std::size_t at = dest.Size();
        // All of want arrives: S lies at or beyond its end.
        dest.CommitAppend(stage.Read(dest.AppendSpace(want), want));
        if (done < start.size() && std::memcmp(dest.Data() + at, start.data() + done, want) != 0) {
            throw ECodecError(kUnexpectedStart);
        }
        done += want;
    }
}

void Decompress(ByteStream& source, ByteStream& dest, std::span<const std::uint8_t> start) {
    const std::size_t available =
        source.Position() < source.Size() ? source.Size() - source.Position() : 0;
    const std::span<const std::uint8_t> payload(
        available != 0 ? source.Data() + source.Position() : nullptr, available);
    if (&source == &dest || dest.Position() != dest.Size()) {
        // Decoding appends at the end, so a write into the middle (or into
        // the source) goes by a copy.
        ByteStream whole;
        AppendDecoded(payload, start, whole);
        source.SetPosition(source.Size());
        dest.Write(whole.Data(), whole.Size());
        return;
    }
    // A corrupt stream leaves dest as it was: what was decoded before the
    // fault is of no use to anyone.
    const std::size_t size = dest.Size();
    try {
        AppendDecoded(payload, start, dest);
    } catch (...) {
        dest.SetSize(size);
        dest.SetPosition(size);
        throw;
    }
    source.SetPosition(source.Size());
}

}  // namespace

void DecompressPayload(ByteStream& source, ByteStream& dest) { Decompress(source, dest, {}); }

void DecompressPayload(ByteStream& source, ByteStream& dest,
                       std::span<const std::uint8_t> expected_start) {
    Decompress(source, dest, expected_start);
}

}  // namespace linkdb2txt
