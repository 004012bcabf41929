/*
 * Serves bytes from a fixed buffer first, so their order holds, then takes large reads and skips
 * directly from the source. Both routes report to Delivered, which keeps the remaining limit and
 * the end state current.
 */
#include "support/source_window.h"

#include <algorithm>
#include <cstring>

namespace linkdb2txt {

// capacity_ is declared before buffer_, so it is set by the time it sizes the allocation.
SourceWindow::SourceWindow(ByteSource& source, std::size_t capacity,
                           std::optional<std::uint64_t> limit)
    : source_(source),
      limited_(limit.has_value()),
      unread_(limit.value_or(~std::uint64_t{0})),
      capacity_(limit && *limit < capacity ? static_cast<std::size_t>(*limit) : capacity),
      buffer_(std::make_unique_for_overwrite<std::uint8_t[]>(capacity_)),
      ended_(limit && *limit == 0) {}

bool SourceWindow::EnsureSlow(std::size_t n) {
    while (Size() < n) {
        if (!Refill()) return false;
    }
    return true;
}

std::size_t SourceWindow::Read(std::uint8_t* destination, std::size_t n) {
    std::size_t done = std::min(n, Size());
    if (done != 0) std::memcpy(destination, Data(), done);
    Consume(done);
    while (done < n && !ended_) {
        const std::size_t want = n - done;
        // The buffer is empty here, so bypassing it loses nothing; a smaller want is below
        // capacity_, so Ensure can hold it.
        if (want >= std::min(kDirectReadFrom, capacity_)) {
            const auto direct = static_cast<std::size_t>(std::min<std::uint64_t>(want, unread_));
            const std::size_t got = source_.Read(destination + done, direct);
            Delivered(got, direct);
            done += got;
            consumed_ += got;
        } else {
            // A failed Ensure may leave some bytes, which are still copied before ended_ stops the
            // loop.
            if (!Ensure(want) && Size() == 0) break;
            const std::size_t part = std::min(want, Size());
            std::memcpy(destination + done, Data(), part);
            Consume(part);
            done += part;
        }
    }
    return done;
}

std::uint64_t SourceWindow::Skip(std::uint64_t n) {
    const auto buffered = static_cast<std::size_t>(std::min<std::uint64_t>(n, Size()));
    Consume(buffered);
    std::uint64_t done = buffered;
    if (done < n && !ended_) {
        // With 10 bytes unread, skipping 25 asks for 10, so a short count means the source itself
        // ended.
        const std::uint64_t want = std::min(n - done, unread_);
        const std::uint64_t got = source_.Skip(want);
        Delivered(got, want);
        done += got;
        consumed_ += got;
    }
    return done;
}

}  // namespace linkdb2txt
