// SourceWindow: a fixed buffer over a ByteSource that a parser looks into
// and consumes from.  The parser asks for at least n bytes in a row
// (Ensure), reads its fields where they lie (Data), and says how many it
// used (Consume); when the buffer runs low, the refill moves the bytes not
// yet used to the buffer's front and reads on behind them.  This one class
// is how the collection's directory and the link database's reader get
// their bytes, so their refill is written once, here.  (The -lh5- bit
// reader keeps a refill of its own, a few lines long: it refills every few
// bytes when its buffer is small, as the fuzzing of the decoder makes it,
// and this class's limit and counts cost it a quarter of its speed there.)
//
// A window may have a limit: the most bytes it will ever read from its
// source (a record's length, a payload's known size).  It never reads past
// it, so that a stored file's next record can still be seeked to, and a
// source that ends before the limit is told apart from one that reaches it
// (CutShort).  Long reads and skips go straight through to the source
// without passing through the buffer.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>

#include "support/byte_source.h"

namespace linkdb2txt {

class SourceWindow final : public ByteSource {
public:
    // Refill asks for as much as fits unless told less.
    static constexpr std::size_t kAsMuchAsFits = ~std::size_t{0};
    // A read of this many bytes or more (or of the buffer's size, if that
    // is smaller) goes straight into the caller's memory: copying it
    // through the buffer would cost more than the extra call to the source.
    static constexpr std::size_t kDirectReadFrom = 64 * 1024;

    // capacity: the buffer's size; a window with a limit below it gets a
    // buffer of the limit's size.  limit: the most bytes to read from
    // source in all, when known.
    SourceWindow(ByteSource& source, std::size_t capacity,
                 std::optional<std::uint64_t> limit = std::nullopt);

    // The bytes read and not yet consumed.
    // The accessors are always inline: the parsers call them for every
    // field, and a build with sanitizers would otherwise call them.
    [[gnu::always_inline]] const std::uint8_t* Data() const { return buffer_.get() + begin_; }
    [[gnu::always_inline]] std::size_t Size() const { return end_ - begin_; }
    std::span<const std::uint8_t> Bytes() const { return {Data(), Size()}; }
    // Marks the first n <= Size() bytes as used.
    [[gnu::always_inline]] void Consume(std::size_t n) {
        begin_ += n;
        consumed_ += n;
    }
    // Bytes consumed (or read or skipped through this window) since the start.
    [[gnu::always_inline]] std::uint64_t Consumed() const { return consumed_; }
    // The buffer's size: the most Ensure can ask for.
    std::size_t Capacity() const { return capacity_; }

    // Moves the bytes not yet consumed to the buffer's front and reads up
    // to `most` more behind them, never past the buffer or the limit.
    // False when no byte came (the source or the limit has ended, or the
    // buffer is full).  Inline: a parser over a small buffer comes here
    // for every few bytes.
    bool Refill(std::size_t most = kAsMuchAsFits);
    // Makes at least n <= Capacity() bytes readable at Data(), refilling
    // as needed; false when the source ends first (what did arrive stays
    // readable).
    [[gnu::always_inline]] bool Ensure(std::size_t n) { return Size() >= n || EnsureSlow(n); }

    // The source has nothing more for this window: it ended, or the limit
    // has been read.
    bool Ended() const { return ended_; }
    // The source ended before the limit.
    bool CutShort() const { return cut_short_; }
    // Bytes of the limit not yet consumed (buffered ones included).
    [[gnu::always_inline]] std::optional<std::uint64_t> Left() const {
        if (!limited_) return std::nullopt;
        return unread_ + Size();
    }

    // Up to n bytes to destination, the buffered ones first; fewer only at
    // the end.
    std::size_t Read(std::uint8_t* destination, std::size_t n) override;
    // Passes over up to n bytes: the buffered ones, then the source's own
    // skip (a seek in a regular file); fewer only at the end.
    std::uint64_t Skip(std::uint64_t n) override;

private:
    bool EnsureSlow(std::size_t n);
    // Counts bytes the source delivered of `wanted`: a short count is its end.
    void Delivered(std::uint64_t got, std::uint64_t wanted) {
        unread_ -= got;
        if (got < wanted) {
            ended_ = true;
            cut_short_ = limited_;
        } else if (unread_ == 0) {
            ended_ = true;
        }
    }

    ByteSource& source_;  // where the bytes come from
    bool limited_;        // the window has a limit
    // Bytes the limit still allows to be read from the source (all there
    // are, without one): a plain count, so that a refill makes few
    // comparisons.
    std::uint64_t unread_;
    std::size_t capacity_;                    // the buffer's size
    std::unique_ptr<std::uint8_t[]> buffer_;  // capacity_ bytes
    std::size_t begin_ = 0;                   // first byte not consumed
    std::size_t end_ = 0;                     // end of the bytes read into the buffer
    std::uint64_t consumed_ = 0;              // bytes consumed since the start
    bool ended_ = false;                      // the source or the limit has ended
    bool cut_short_ = false;                  // the source ended before the limit
};

inline bool SourceWindow::Refill(std::size_t most) {
    if (ended_) return false;
    if (begin_ != 0) {
        const std::size_t kept = end_ - begin_;
        if (kept != 0) std::memmove(buffer_.get(), buffer_.get() + begin_, kept);
        begin_ = 0;
        end_ = kept;
    }
    const auto want = static_cast<std::size_t>(
        std::min<std::uint64_t>(std::min(most, capacity_ - end_), unread_));
    if (want == 0) return false;
    const std::size_t got = source_.Read(buffer_.get() + end_, want);
    end_ += got;
    Delivered(got, want);
    return got != 0;
}

}  // namespace linkdb2txt
