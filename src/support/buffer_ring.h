// BufferRing: a fixed set of equal buffers handed from one thread to
// another in order.  The producer fills a free buffer and publishes it; the
// consumer takes the buffers in the order published and gives each back
// once it has read it.  The memory is allocated once, so a stage that runs
// on a second thread costs the same whatever the size of the data.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <vector>

namespace linkdb2txt {

class BufferRing {
public:
    // What the consumer gets: a buffer's bytes and how the producer ended.
    struct Filled {
        const std::uint8_t* data;    // the published bytes
        std::size_t size;            // how many
        bool last;                   // nothing is published after them
        std::exception_ptr failure;  // with last: what ended the producer, if it failed
    };

    // count buffers of size bytes each (both at least 1).
    BufferRing(std::size_t count, std::size_t size);

    std::size_t BufferSize() const { return size_; }

    // Producer: a free buffer of BufferSize() bytes, waiting until the
    // consumer gives one back; nullptr once the ring is closed.
    std::uint8_t* Acquire();
    // Producer: publishes the buffer from the last Acquire with size bytes
    // in it.  After last, the producer publishes nothing more.
    void Publish(std::size_t size, bool last, std::exception_ptr failure = nullptr);

    // Consumer: the next published buffer, waiting until there is one;
    // false once the ring is closed.
    bool Take(Filled& filled);
    // Consumer: gives back the buffer of the last Take.
    void Release();

    // Either side: nothing more is published or taken, and a side that
    // waits stops waiting.  For a side that gives up or has failed.
    void Close();

private:
    // One buffer's state, set by the producer and read by the consumer.
    struct Slot {
        std::size_t size = 0;        // bytes published
        bool last = false;           // the producer's last buffer
        std::exception_ptr failure;  // what ended the producer
    };

    std::size_t size_;                         // bytes per buffer
    std::unique_ptr<std::uint8_t[]> storage_;  // all buffers, one after another
    std::vector<Slot> slots_;                  // one per buffer
    std::mutex mutex_;                         // guards everything below
    std::condition_variable changed_;  // a buffer was published or given back, or the ring closed
    std::size_t published_ = 0;        // buffers published so far
    std::size_t released_ = 0;         // buffers given back so far
    std::size_t taken_ = 0;            // buffers taken so far
    bool closed_ = false;              // Close was called
};

}  // namespace linkdb2txt
