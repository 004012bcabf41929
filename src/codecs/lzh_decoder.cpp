// DecompressPayload: the decoded bytes go straight onto the end of the
// caller's stream, which grows as they arrive.
#include "codecs/lzh_decoder.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "codecs/codec_error.h"
#include "codecs/lzh_block_decoder.h"
#include "support/little_endian.h"

namespace linkdb2txt {
namespace {

// Output reserved up front at most: real data rarely expands more than
// 32-fold, and a declared size beyond that in a short payload is taken on
// trust only as the bytes arrive (S may claim 2 GiB in a 20-byte file).
constexpr std::size_t kReserveRatio = 32;
constexpr std::size_t kReserveExtra = std::size_t{1} << 20;
// Output produced between checks of the stream's room when the reserve is
// used up; the stream itself doubles, so this only bounds each step.
constexpr std::size_t kGrowthPiece = std::size_t{256} << 10;
constexpr std::size_t kOverrun = OutputCursor::kOverrun;

// Appends the total decoded bytes to dest.  A non-empty prefix is decoded
// and compared first, before the output is given room to grow: a wrong
// start settles the outcome however large total is.  The caller has made
// sure that total is at least prefix.size().
void DecodeToStream(std::span<const std::uint8_t> bits, std::size_t total,
                    std::span<const std::uint8_t> prefix, ByteStream& dest) {
    LzhDecoder decoder(bits);
    const std::size_t floor = dest.Size();
    std::size_t done = 0;
    // Decodes at least want more bytes (a match may run on past them) onto
    // the end of dest.
    auto step = [&](std::size_t want) {
        const std::size_t size = dest.Size();
        if (want > ByteStream::kMaxSize - size) throw std::bad_alloc();
        const std::size_t room = want + std::min(kOverrun, ByteStream::kMaxSize - size - want);
        dest.AppendSpace(room);
        const std::size_t limit = size + room;
        OutputCursor out(std::span<std::uint8_t>(dest.Data(), limit), floor, size,
                         std::min(floor + total, limit));
        decoder.DecodeUntil(out, size + want);
        dest.CommitAppend(out.Position() - size);
        done += out.Position() - size;
    };
    if (!prefix.empty()) {
        step(prefix.size());
        if (std::memcmp(dest.Data() + floor, prefix.data(), prefix.size()) != 0) {
            throw ECodecError(kUnexpectedStart);
        }
    }
    const std::size_t expected = std::min(total, bits.size() * kReserveRatio + kReserveExtra);
    dest.Reserve(floor + expected + kOverrun);
    while (done < total) {
        const std::size_t size = dest.Size();
        const std::size_t spare =
            dest.Capacity() > size + kOverrun ? dest.Capacity() - size - kOverrun : 0;
        step(std::min(total - done, std::max(spare, kGrowthPiece)));
    }
}

}  // namespace

std::size_t DeclaredPayloadSize(std::span<const std::uint8_t> payload) {
    if (payload.size() < 4) ThrowCompressedFileCorrupt();
    const std::int32_t declared = ReadLE32Signed(payload.data());
    return declared > 0 ? static_cast<std::size_t>(declared) : 0;
}

void DecompressPayload(ByteStream& source, ByteStream& dest,
                       std::span<const std::uint8_t> expected_prefix) {
    const std::size_t available =
        source.Position() < source.Size() ? source.Size() - source.Position() : 0;
    const std::span<const std::uint8_t> payload(
        available != 0 ? source.Data() + source.Position() : nullptr, available);
    const std::size_t total = DeclaredPayloadSize(payload);
    // Output too short to hold the prefix is refused before any decoding.
    if (total < expected_prefix.size()) throw ECodecError(kUnexpectedStart);
    if (total != 0) {
        const auto bits = payload.subspan(4);
        if (&source == &dest || dest.Position() != dest.Size()) {
            // Decoding appends at the end and reads earlier output back, so
            // a write into the middle (or into the source) goes by a copy.
            ByteStream whole;
            DecodeToStream(bits, total, expected_prefix, whole);
            source.SetPosition(source.Size());
            dest.Write(whole.Data(), whole.Size());
            return;
        }
        // A corrupt stream leaves dest as it was: what was decoded before
        // the fault is of no use to anyone.
        const std::size_t size = dest.Size();
        try {
            DecodeToStream(bits, total, expected_prefix, dest);
        } catch (...) {
            dest.SetSize(size);
            dest.SetPosition(size);
            throw;
        }
    }
    source.SetPosition(source.Size());
}

}  // namespace linkdb2txt
