#include "codecs/decompressing_source.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <span>

#include "codecs/codec_error.h"
#include "support/little_endian.h"

namespace linkdb2txt {
namespace {

// Bytes of the declared size in front of the bit stream.
constexpr std::size_t kSizeFieldBytes = 4;

// A buffer size as asked, but at least one byte.
std::size_t AtLeastOne(std::size_t size) { return std::max<std::size_t>(size, 1); }

}  // namespace

DecompressingSource::DecompressingSource(ByteSource& compressed, std::size_t input_buffer,
                                         std::size_t output_buffer)
    : room_(AtLeastOne(output_buffer)),
      output_size_(kLzhWindowSize + room_ + OutputCursor::kOverrun),
      input_(std::make_unique_for_overwrite<std::uint8_t[]>(AtLeastOne(input_buffer))),
      decoder_(compressed, std::span(input_.get(), AtLeastOne(input_buffer))) {
    std::uint8_t field[kSizeFieldBytes];
    if (compressed.Read(field, sizeof field) < sizeof field) {
        ThrowCompressedFileCorrupt(LzhFault::kSizeFieldCut);
    }
    const std::int32_t declared = ReadLE32Signed(field);
    declared_ = declared > 0 ? static_cast<std::size_t>(declared) : 0;
    // A small payload needs no more room than it declares: a conversion of
    // a few bytes then costs no large buffer.
    room_ = std::min(room_, std::max<std::size_t>(declared_, 1));
    output_size_ = kLzhWindowSize + room_ + OutputCursor::kOverrun;
    // Only the window needs its first contents: the zero bytes the format
    // starts from.  The rest is written before it is read.
    output_ = std::make_unique_for_overwrite<std::uint8_t[]>(output_size_);
    std::memset(output_.get(), 0, kLzhWindowSize);
}

void DecompressingSource::Decode(OutputCursor& out, std::size_t stop) {
    if (failed_) {
        if (fault_) ThrowCompressedFileCorrupt(*fault_);
        throw ECodecError(kCompressedFileCorrupt);  // the source below failed
    }
    failed_ = true;  // until the decoder returns
    try {
        decoder_.DecodeUntil(out, stop);
    } catch (const ECompressedStreamCorrupt& e) {
        fault_ = e.Fault();
        throw;
    }
    failed_ = false;
}

void DecompressingSource::DecodePiece(std::size_t most) {
    if (end_ >= kLzhWindowSize + room_) {
        // No room left: the last 8 KiB become the window in front of the
        // next piece.
        std::memmove(output_.get(), output_.get() + end_ - kLzhWindowSize, kLzhWindowSize);
        next_ = end_ = kLzhWindowSize;
    }
    const std::size_t left = declared_ - decoded_;
    // The piece stops at the end of the room, at S or after most bytes; the
    // last match may run up to 255 bytes past the room into the overrun,
    // but never past S.  The first piece is short: its bytes are enough for
    // the signature a collection must start with, and a stream that does
    // not is refused before more of it is decoded.
    const std::size_t piece = std::min(decoded_ == 0 ? kFirstPiece : most, left);
    const std::size_t stop = end_ + std::min(piece, kLzhWindowSize + room_ - end_);
    const std::size_t cut = end_ + std::min(left, output_size_ - end_);
    OutputCursor out(std::span(output_.get(), output_size_), end_, cut);
    Decode(out, stop);
    decoded_ += out.Position() - end_;
    end_ = out.Position();
}

std::size_t DecompressingSource::DecodeInto(std::uint8_t* destination, std::size_t n) {
    // First a window's worth through the output buffer, where the window is,
    // so that the destination holds the window for the rest.
    std::size_t done = 0;
    while (done < kLzhWindowSize) {
        if (next_ == end_) {
            if (decoded_ == declared_) return done;
            DecodePiece(kLzhWindowSize - done);
        }
        const std::size_t count = end_ - next_;
        std::memcpy(destination + done, output_.get() + next_, count);
        next_ += count;
        done += count;
    }
    // The rest up to S, or up to n less the room a match may run on into.
    const std::size_t left = declared_ - decoded_;
    if (left == 0) return done;
    const std::size_t end = left <= n - done ? done + left : n;
    const std::size_t stop = left <= n - done ? end : n - OutputCursor::kOverrun;
    OutputCursor out(std::span(destination, n), done, end);
    Decode(out, stop);
    decoded_ += out.Position() - done;
    done = out.Position();
    // The last 8 KiB become the window of what follows.
    std::memcpy(output_.get(), destination + done - kLzhWindowSize, kLzhWindowSize);
    next_ = end_ = kLzhWindowSize;
    return done;
}

std::size_t DecompressingSource::Read(std::uint8_t* destination, std::size_t n) {
    std::size_t done = 0;
    while (done < n) {
        if (next_ == end_) {
            if (decoded_ == declared_) break;
            const std::size_t want = n - done;
            if (want >= kDirectRead && decoded_ != 0) {
                done += DecodeInto(destination + done, want);
                continue;
            }
            // A large read takes no more than it asks for, so that the next
            // one starts straight into its destination again.
            DecodePiece(n >= kDirectRead ? want : room_);
        }
        const std::size_t count = std::min(n - done, end_ - next_);
        std::memcpy(destination + done, output_.get() + next_, count);
        next_ += count;
        done += count;
    }
    return done;
}

std::uint64_t DecompressingSource::Skip(std::uint64_t n) {
    std::uint64_t done = 0;
    while (done < n) {
        if (next_ == end_) {
            if (decoded_ == declared_) break;
            DecodePiece(room_);
        }
        const std::size_t count =
            static_cast<std::size_t>(std::min<std::uint64_t>(n - done, end_ - next_));
        next_ += count;
        done += count;
    }
    return done;
}

void DecompressingSource::DecodeToEnd() {
    while (decoded_ != declared_) {
        next_ = end_;
        DecodePiece(room_);
    }
    next_ = end_;
}

}  // namespace linkdb2txt
