/*
 * Moves bytes out of a source in bounded pieces, dropping them or appending them to a stream, and
 * lets a span in memory act as a source. Both loops rely on a short Read meaning the end, so they
 * stop there and return the total. The span source's Read, Skip and SeekTo share one offset and
 * clamp it to the span's size; ReadAt leaves it alone.
 */
#include "support/byte_source.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "support/byte_stream.h"

namespace linkdb2txt {

std::uint64_t ByteSource::Skip(std::uint64_t n) {
    // Small enough for the stack, large enough that a long skip through a
    // decoder costs few calls.
    std::array<std::uint8_t, 16 * 1024> scratch;
    std::uint64_t done = 0;
    while (done < n) {
        // The minimum is taken in 64 bits before narrowing: skipping 40000 bytes asks for 16384,
        // 16384 and 7232.
        const auto want =
            static_cast<std::size_t>(std::min<std::uint64_t>(n - done, scratch.size()));
        const std::size_t got = Read(scratch.data(), want);
        done += got;
        if (got < want) break;
    }
    return done;
}

std::uint64_t AppendFrom(ByteSource& source, ByteStream& stream, std::uint64_t n) {
    // Appended a piece at a time; the stream's capacity doubles as it grows.
    constexpr std::size_t kPiece = std::size_t{1} << 20;
    std::uint64_t done = 0;
    while (done < n) {
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(n - done, kPiece));
        const std::size_t got = source.Read(stream.AppendSpace(want), want);
        // Committed before the short-count test, so a partial last piece stays in the stream.
        stream.CommitAppend(got);
        done += got;
        if (got < want) break;
    }
    return done;
}

std::size_t MemorySource::Read(std::uint8_t* destination, std::size_t n) {
    n = std::min(n, Remaining());
    if (n != 0) std::memcpy(destination, bytes_.data() + offset_, n);
    offset_ += n;
    return n;
}

std::uint64_t MemorySource::Skip(std::uint64_t n) {
    const std::size_t done = static_cast<std::size_t>(std::min<std::uint64_t>(n, Remaining()));
    offset_ += done;
    return done;
}

std::optional<std::uint64_t> MemorySource::Size() const {
    if (once_only_) return std::nullopt;
    return bytes_.size();
}

std::size_t MemorySource::ReadAt(std::uint64_t offset, std::uint8_t* destination, std::size_t n) {
    // Tested in 64 bits before the cast, which also keeps the subtraction below from wrapping.
    if (offset >= bytes_.size()) return 0;
    const auto start = static_cast<std::size_t>(offset);
    n = std::min(n, bytes_.size() - start);
    if (n != 0) std::memcpy(destination, bytes_.data() + start, n);
    return n;
}

void MemorySource::SeekTo(std::uint64_t offset) {
    offset_ = static_cast<std::size_t>(std::min<std::uint64_t>(offset, bytes_.size()));
}

}  // namespace linkdb2txt
