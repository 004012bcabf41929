/*
 * Serves reads and skips straight from the source until kDirectBytes have passed, then from a ring
 * that a worker fills. Threaded picks the route; after the switch current_ shrinks as bytes are
 * taken, and NextBuffer replaces it once empty. The worker touches only source_ and ring_, so the
 * remaining state needs no lock.
 */
#include "collection/read_ahead_source.h"

#include <algorithm>
#include <cstring>

namespace linkdb2txt {

bool ReadAheadSource::Threaded() {
    if (direct_ < kDirectBytes || direct_only_) return false;
    // All ones marks the start as tried. The call that crosses the limit is still served directly;
    // the next one gets here.
    if (direct_ != ~std::uint64_t{0}) {
        // Once: from here on the source is the worker's.
        direct_ = ~std::uint64_t{0};
        ring_.emplace(kBufferCount, kBufferSize);
        direct_only_ = !worker_.Start([this] { ReadAhead(); });
        return !direct_only_;
    }
    return true;
}

void ReadAheadSource::ReadAhead() {
    for (;;) {
        std::uint8_t* const buffer = ring_->Acquire();
        if (buffer == nullptr) return;  // the caller stopped
        std::size_t got = 0;
        std::exception_ptr failure;
        try {
            got = source_.Read(buffer, ring_->BufferSize());
        } catch (...) {
            failure = std::current_exception();
        }
        // A short read means the end, so a source with exactly 65,536 bytes left takes a second,
        // empty buffer to say so.
        const bool last = failure || got < ring_->BufferSize();
        ring_->Publish(got, last, failure);
        if (last) return;
    }
}

bool ReadAheadSource::NextBuffer() {
    if (failure_) std::rethrow_exception(failure_);
    if (ended_ || stopped_) return false;
    if (holding_) ring_->Release();
    holding_ = ring_->Take(current_);
    if (!holding_) return false;
    if (current_.last) {
        ended_ = true;
        failure_ = current_.failure;
    }
    if (current_.size == 0) {
        if (failure_) std::rethrow_exception(failure_);
        return false;
    }
    return true;
}

std::size_t ReadAheadSource::Read(std::uint8_t* destination, std::size_t n) {
    if (stopped_) return 0;
    if (!Threaded()) {
        const std::size_t got = source_.Read(destination, n);
        if (!direct_only_) direct_ += got;
        return got;
    }
    return static_cast<std::size_t>(TakeFromBuffers(destination, n));
}

std::uint64_t ReadAheadSource::Skip(std::uint64_t n) {
    if (stopped_) return 0;
    if (!Threaded()) {
        const std::uint64_t got = source_.Skip(n);
        if (!direct_only_) direct_ += got;
        return got;
    }
    return TakeFromBuffers(nullptr, n);
}

std::uint64_t ReadAheadSource::TakeFromBuffers(std::uint8_t* destination, std::uint64_t n) {
    std::uint64_t done = 0;
    while (done < n) {
        // With a full buffer current, n = 100,000 takes 65,536 bytes, then 34,464 from the next,
        // which keeps 31,072.
        if (current_.size == 0 && !NextBuffer()) break;
        const auto count =
            static_cast<std::size_t>(std::min<std::uint64_t>(n - done, current_.size));
        if (destination != nullptr) std::memcpy(destination + done, current_.data, count);
        current_.data += count;
        current_.size -= count;
        done += count;
    }
    return done;
}

void ReadAheadSource::Stop() {
    stopped_ = true;
    // Closing comes before joining: a worker waiting in Acquire would otherwise never return.
    if (ring_) ring_->Close();
    worker_.Join();
}

}  // namespace linkdb2txt
