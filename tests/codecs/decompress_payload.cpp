// DecompressPayload: the stage's output appended to the caller's stream,
// which grows piece by piece as the bytes arrive.
#include "decompress_payload.h"

#include <algorithm>

#include "codecs/decompressing_source.h"

namespace linkdb2txt {
namespace {

// Output appended per read from the stage: the stream doubles as it grows,
// so this only bounds each step (and what a huge S in a short, corrupt
// payload makes it take before the fault).
constexpr std::size_t kAppendPiece = std::size_t{64} << 10;

// Appends the stage's bytes to the end of dest.
void AppendDecoded(std::span<const std::uint8_t> payload, ByteStream& dest) {
    MemorySource compressed(payload);
    DecompressingSource stage(compressed);
    const std::size_t total = stage.DeclaredSize();
    std::size_t done = 0;
    while (done < total) {
        const std::size_t want = std::min(total - done, kAppendPiece);
        // All of want arrives: S lies at or beyond its end.
        dest.CommitAppend(stage.Read(dest.AppendSpace(want), want));
        done += want;
    }
}

}  // namespace

void DecompressPayload(ByteStream& source, ByteStream& dest) {
    const std::size_t available =
        source.Position() < source.Size() ? source.Size() - source.Position() : 0;
    const std::span<const std::uint8_t> payload(
        available != 0 ? source.Data() + source.Position() : nullptr, available);
    if (&source == &dest || dest.Position() != dest.Size()) {
        // Decoding appends at the end, so a write into the middle (or into
        // the source) goes by a copy.
        ByteStream whole;
        AppendDecoded(payload, whole);
        source.SetPosition(source.Size());
        dest.Write(whole.Data(), whole.Size());
        return;
    }
    // A corrupt stream leaves dest as it was: what was decoded before the
    // fault is of no use to anyone.
    const std::size_t size = dest.Size();
    try {
        AppendDecoded(payload, dest);
    } catch (...) {
        dest.SetSize(size);
        dest.SetPosition(size);
        throw;
    }
    source.SetPosition(source.Size());
}

}  // namespace linkdb2txt
