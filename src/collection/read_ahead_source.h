// ReadAheadSource: a stage that reads the stage below it on a second
// thread, so that decoding the next bytes overlaps with whatever the
// caller does with the last ones.  The conversion puts it on top of a
// payload's layers (decryption, decompression), which cost as much as
// everything after them.
//
// The first kDirectBytes are read on the caller's thread, straight through:
// a small payload, or one refused by its first bytes, never starts a
// thread.  From then on a worker reads the source ahead, a buffer at a
// time, into a BufferRing of kBufferCount buffers, so the stage holds the
// same memory whatever the payload's size, and the worker never gets more
// than that far ahead.
//
// The caller sees the source's bytes and its failure exactly where they
// come: a failure the worker meets waits behind the bytes it read before
// it, and is raised by the call that reaches it, and again by every later
// call.  Once the worker has started, the source belongs to it until the
// stage is destroyed or Stop returns: only then may the caller use the
// source again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>

#include "platform/worker_thread.h"
#include "support/buffer_ring.h"
#include "support/byte_source.h"

namespace linkdb2txt {

class ReadAheadSource final : public ByteSource {
public:
    // Bytes read before the worker starts: a thread costs about as much as
    // decoding a few KiB, and a conversion of a smaller payload gains
    // nothing from one.
    static constexpr std::uint64_t kDirectBytes = std::uint64_t{1} << 20;
    // Buffers of the ring and their size: enough that the worker rarely
    // waits for the caller to give one back, few enough to stay in the
    // second-level cache.
    static constexpr std::size_t kBufferCount = 4;
    static constexpr std::size_t kBufferSize = std::size_t{64} << 10;

    explicit ReadAheadSource(ByteSource& source) : source_(source) {}
    // Stops the worker: whatever it read ahead is dropped.
    ~ReadAheadSource() override { Stop(); }

    std::size_t Read(std::uint8_t* destination, std::size_t n) override;
    std::uint64_t Skip(std::uint64_t n) override;
    // Stops the worker and waits for it, dropping what it read ahead; the
    // source is the caller's again.  Later calls read nothing more.
    void Stop();

private:
    // Starts the worker once the direct bytes have been read; false while
    // the caller still reads straight through (also when no thread could
    // be made).
    bool Threaded();
    // The worker: reads the source into the ring until its end or failure,
    // or until the ring is closed.
    void ReadAhead();
    // Makes the next buffer current; false at the source's end.  Raises
    // the failure the worker met once its bytes are used up.
    bool NextBuffer();
    // Takes up to n bytes from the worker's buffers, copied to destination
    // unless it is null (a skip); fewer only at the source's end.
    std::uint64_t TakeFromBuffers(std::uint8_t* destination, std::uint64_t n);

    ByteSource& source_;              // the stage below
    std::uint64_t direct_ = 0;        // bytes read straight through so far
    bool direct_only_ = false;        // no thread could be made: always straight through
    bool stopped_ = false;            // Stop was called
    std::optional<BufferRing> ring_;  // the hand-over between the threads, made with the worker
    BufferRing::Filled current_{};    // the buffer being read: its unread bytes
    bool holding_ = false;            // current_ is taken and not yet given back
    bool ended_ = false;              // current_ is the worker's last buffer
    std::exception_ptr failure_;      // the worker's failure, once reached
    WorkerThread worker_;             // the reading ahead, once started
};

}  // namespace linkdb2txt
