#include "converter/background_writer.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace linkdb2txt {

BackgroundWriter::~BackgroundWriter() {
    if (ring_) ring_->Close();
    worker_.Join();
}

bool BackgroundWriter::Threaded() {
    ring_.emplace(kBufferCount, kBufferSize);
    if (!worker_.Start([this] { WriteBuffers(); })) {
        ring_.reset();
        direct_ = true;
        return false;
    }
    filling_ = reinterpret_cast<char*>(ring_->Acquire());
    return true;
}

void BackgroundWriter::WriteBuffers() {
    BufferRing::Filled filled{};
    try {
        while (ring_->Take(filled)) {
            if (filled.size != 0) {
                target_.WriteThrough(
                    std::string_view(reinterpret_cast<const char*>(filled.data), filled.size));
            }
            ring_->Release();
            if (filled.last) return;
        }
    } catch (...) {
        // Stored before the ring closes, because a null from Acquire sends the caller to
        // RaiseFailure, which rethrows it.
        failure_ = std::current_exception();
        ring_->Close();
    }
}

void BackgroundWriter::RaiseFailure() {
    failed_ = true;
    filling_ = nullptr;
    SwitchBuffer(nullptr);
    // The worker closed the ring after it stored its failure.
    worker_.Join();
    std::rethrow_exception(failure_);
}

void BackgroundWriter::HandOver(std::size_t size, bool last) {
    ring_->Publish(size, last);
    if (last) {
        filling_ = nullptr;
        SwitchBuffer(nullptr);
        return;
    }
    auto* const next = ring_->Acquire();
    if (next == nullptr) RaiseFailure();
    filling_ = reinterpret_cast<char*>(next);
    SwitchBuffer(filling_);
}

void BackgroundWriter::Drain(const char* data, std::size_t n) {
    if (failed_) std::rethrow_exception(failure_);
    // Threaded is tried last, so it runs at most once, and never after Finish has begun.
    if (filling_ == nullptr && (ring_ || direct_ || finishing_ || !Threaded())) {
        // No worker (yet, or any more): straight through.
        target_.WriteThrough(std::string_view(data, n));
        return;
    }
    if (data == filling_) {
        // The lines were made in the ring's buffer: handed over as they are.
        HandOver(n, false);
        return;
    }
    // The writer's own first buffer, or a text longer than a buffer: copied.
    while (n != 0) {
        // Each piece is published even when partly full: two and a half buffers of text make three
        // hand-overs, and filling_ moves on after each.
        const std::size_t count = std::min(n, kBufferSize);
        std::memcpy(filling_, data, count);
        HandOver(count, false);
        data += count;
        n -= count;
    }
}

void BackgroundWriter::FlushAndWait() {
    finishing_ = true;
    Flush();
    if (filling_ == nullptr) return;
    HandOver(0, true);
    worker_.Join();
    if (failure_) {
        failed_ = true;
        std::rethrow_exception(failure_);
    }
}

}  // namespace linkdb2txt
