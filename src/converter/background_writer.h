// BackgroundWriter: a TextWriter that hands its full buffers to a second
// thread, which writes them to the writer underneath (OUTPUT), so that
// writing the file overlaps with making the next lines.
//
// Its buffers are those of a BufferRing: a full one is published to the
// worker as it is, and the lines go on into the next free one, so no byte
// is copied on the way and the memory stays fixed.  Until the first buffer
// is full nothing runs on a second thread (a short export never starts
// one), and whatever is pending when FlushAndWait comes is written by the
// caller's thread.
//
// A failure of the writer underneath stops the worker; the caller's next
// hand-over, or FlushAndWait, raises it, and every one after that again.  The
// writer underneath is the worker's while it runs: the caller may use it
// again once FlushAndWait has returned or the BackgroundWriter is gone.
#pragma once

#include <cstddef>
#include <exception>
#include <optional>

#include "platform/worker_thread.h"
#include "support/buffer_ring.h"
#include "support/text_writer.h"

namespace linkdb2txt {

class BackgroundWriter final : public TextWriter {
public:
    // Buffers of the ring: one being filled, one being written, and one
    // spare so that neither side waits on a short stall of the other.
    static constexpr std::size_t kBufferCount = 3;

    explicit BackgroundWriter(TextWriter& target) : target_(target) {}
    // Stops the worker; lines not yet written are dropped.
    ~BackgroundWriter() override;

    // Hands every line to the writer underneath and waits until it has
    // them; raises what it raised.  Lines written after it go straight to
    // the writer underneath.
    void FlushAndWait() override;

protected:
    void Drain(const char* data, std::size_t n) override;

private:
    // Starts the worker, on the first full buffer; false when no thread
    // could be made.
    bool Threaded();
    // The worker: writes each published buffer to target_.
    void WriteBuffers();
    // Publishes the buffer being filled and moves the writer on to the
    // next one; raises the worker's failure when it has stopped.
    void HandOver(std::size_t size, bool last);
    // Waits for the worker and raises its failure, if any.
    [[noreturn]] void RaiseFailure();

    TextWriter& target_;              // where the lines go
    std::optional<BufferRing> ring_;  // the buffers, made when the worker starts
    char* filling_ = nullptr;         // the ring buffer being filled, not yet published
    bool direct_ = false;             // no worker could be made: straight to target_
    bool finishing_ = false;          // FlushAndWait was called: no worker starts any more
    std::exception_ptr failure_;      // what target_ raised on the worker; read after joining
    bool failed_ = false;             // failure_ has been raised here
    WorkerThread worker_;             // the writing, once started
};

}  // namespace linkdb2txt
