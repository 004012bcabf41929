#include "support/file_io.h"

#include <algorithm>
#include <new>

#include "support/byte_stream.h"

namespace linkdb2txt {

std::size_t InputFile::ReadAppend(ByteStream& stream, std::size_t n) {
    std::uint8_t* tail = stream.AppendSpace(n);
    const std::size_t got = Read(tail, n);
    stream.CommitAppend(got);
    return got;
}

void InputFile::ReadRest(ByteStream& stream) {
    // A regular file's size is known: the buffer is made that large once, so
    // the bytes are read straight into their final place, in one large read.
    // Buffers of 2 MiB and more come in huge pages (large_buffer.h): the
    // first touch of fresh memory, the main cost of reading a large file,
    // is then one fault per 2 MiB instead of one per 4 KiB page, and every
    // later pass over the bytes misses the TLB far less.  The spare byte
    // lets the read that finds the end happen without growing the buffer.
    // A file that changes size meanwhile is read to wherever its end is.
    if (const std::int64_t left = BytesLeftInRegularFile(); left > 0) {
        const auto expected = static_cast<std::uint64_t>(left);
        if (expected > ByteStream::kMaxSize - stream.Size()) throw std::bad_alloc();
        stream.Reserve(stream.Size() + static_cast<std::size_t>(expected) + 1);
    }
    // Anything else (a pipe, a FIFO, a device, a file that grew) is read
    // into a buffer that doubles, starting at one pipe's worth.
    constexpr std::size_t kFirstRead = 64 * 1024;
    for (;;) {
        std::size_t room = stream.Capacity() - stream.Size();
        if (room == 0) {
            if (stream.Size() == ByteStream::kMaxSize) {
                // The stream is full: one more byte means the input is longer
                // than a stream can hold, and nothing more is read.
                std::uint8_t probe = 0;
                if (Read(&probe, 1) != 0) throw std::bad_alloc();
                return;
            }
            room = std::min(std::max(kFirstRead, stream.Size()),
                            ByteStream::kMaxSize - stream.Size());
        }
        if (ReadAppend(stream, room) < room) return;
    }
}

}  // namespace linkdb2txt
