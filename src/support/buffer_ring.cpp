/*
 * Passes fixed-size buffers in order from a producer to a consumer, which work in them directly.
 * The producer calls Acquire, fills the buffer and calls Publish; the consumer calls Take, reads
 * and calls Release. Running counts under one mutex tell free buffers from filled ones. Close ends
 * the waits on both sides.
 */
#include "support/buffer_ring.h"

#include <algorithm>

namespace linkdb2txt {

BufferRing::BufferRing(std::size_t count, std::size_t size)
    : size_(std::max<std::size_t>(size, 1)),
      storage_(
          std::make_unique_for_overwrite<std::uint8_t[]>(std::max<std::size_t>(count, 1) * size_)),
      slots_(std::max<std::size_t>(count, 1)) {}

// Buffers are used round the ring: the nth published is buffer n modulo
// the count, free again once released.
std::uint8_t* BufferRing::Acquire() {
    std::unique_lock lock(mutex_);
    // The difference counts buffers not yet released: with 3 slots, 5 published and 2 released,
    // the producer waits for a release.
    changed_.wait(lock, [&] { return closed_ || published_ - released_ < slots_.size(); });
    if (closed_) return nullptr;
    return storage_.get() + (published_ % slots_.size()) * size_;
}

void BufferRing::Publish(std::size_t size, bool last, std::exception_ptr failure) {
    {
        const std::lock_guard lock(mutex_);
        Slot& slot = slots_[published_ % slots_.size()];
        slot.size = size;
        slot.last = last;
        slot.failure = std::move(failure);
        ++published_;
    }
    changed_.notify_all();
}

bool BufferRing::Take(Filled& filled) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return closed_ || taken_ < published_; });
    // Closing wins over buffers still waiting, which are then not handed out.
    if (closed_) return false;
    const std::size_t index = taken_ % slots_.size();
    const Slot& slot = slots_[index];
    filled = {storage_.get() + index * size_, slot.size, slot.last, slot.failure};
    ++taken_;
    return true;
}

void BufferRing::Release() {
    {
        const std::lock_guard lock(mutex_);
        ++released_;
    }
    changed_.notify_all();
}

void BufferRing::Close() {
    {
        const std::lock_guard lock(mutex_);
        closed_ = true;
    }
    changed_.notify_all();
}

}  // namespace linkdb2txt
