// The MSB-first bit reader of the -lh5- decoder.
//
// An -lh5- stream is read most significant bit first: the first bit of the
// stream is bit 7 of its first byte.  Header fields and codes are read by
// looking at the next bits (a code's length is known only after its lookup)
// and then consuming as many as were used.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "codecs/codec_error.h"
#include "support/byte_source.h"

namespace linkdb2txt {

// Where the reader's bytes come from: the source and a fixed buffer that
// the caller owns.  The reader only points to it, so that the reader itself
// stays a small value that the decoder copies into locals for its hot loop.
struct LzhInput {
    ByteSource* source;    // the compressed bytes
    std::uint8_t* buffer;  // the buffer, at least one byte
    std::size_t size;      // its size
    bool ended = false;    // the source has delivered its last byte
};

// bits_ holds the next stream bits at its top.  While 8 or more bytes wait
// in the buffer, a refill loads a whole word from it.  Closer to the buffer's
// end the slow refill moves the last bytes to the buffer's front and reads
// more from the source.  Only once the source has ended (a read delivered
// fewer bytes than asked) does it hand out zero bits past the last byte, so
// that a lookup may peek further ahead than the code it finds; consuming one
// of them, though, means the stream was cut, since an encoder flushes its
// last partial byte and a whole stream never needs a bit past its end.  The
// slow refill counts those zero bits and checks on every call, and the
// decoder at the end of every block header and chunk, so decoding stops
// within a symbol of the end while the fast path stays one load and a shift.
class LzhBitReader {
public:
    // The reader keeps at least this many bits after a refill: enough for one
    // main symbol (16), a distance class (16) and its extra bits (12).
    static constexpr unsigned kRefillBits = 56;
    // Bytes of one word load.
    static constexpr std::size_t kWordBytes = 8;
    // Most bytes a word load moves on: 63 bits at most are loaded past the
    // valid ones, 7 whole bytes.
    static constexpr std::size_t kMaxWordStep = kWordBytes - 1;

    // Reads through input, which must outlive the reader and its copies.
    // Nothing is read before the first refill.
    explicit LzhBitReader(LzhInput& input)
        : next_(input.buffer), end_(input.buffer), input_(&input) {}

    // Tops the buffer up to at least kRefillBits valid bits.
    void Refill() {
        if (static_cast<std::size_t>(end_ - next_) >= kWordBytes) {
            LoadWord();
        } else {
            RefillSlow();
        }
    }
    // How many refills in a row RefillFromBuffer may make: each loads a
    // word where 8 bytes remain, and moves on by at most 7 bytes (the
    // whole bytes consumed since the one before), so the k-th of them
    // starts at most 7 (k - 1) bytes further on.
    std::size_t BufferRefills() const {
        const auto left = static_cast<std::size_t>(end_ - next_);
        return left < kWordBytes ? 0 : (left - kWordBytes) / kMaxWordStep + 1;
    }
    // Refill for one of the BufferRefills() in a row: a word from the
    // buffer, never the source.
    void RefillFromBuffer() { LoadWord(); }
    // The next n bits, 1 <= n <= 32, without consuming them.
    std::uint32_t Peek(unsigned n) const { return static_cast<std::uint32_t>(bits_ >> (64 - n)); }
    // The same for 0 <= n <= 32 (0 gives 0).
    std::uint32_t PeekUpTo(unsigned n) const {
        return static_cast<std::uint32_t>((bits_ >> 1) >> (63 - n));
    }
    // The next 64 - shift bits, 32 <= shift <= 63, without consuming them.
    std::uint32_t PeekShifted(unsigned shift) const {
        return static_cast<std::uint32_t>(bits_ >> shift);
    }
    // The next 64 bits, of which the first kRefillBits are valid after a
    // refill; the rest are zero or the bits that follow.
    std::uint64_t Bits() const { return bits_; }
    // How many of them are valid: at least kRefillBits after a refill.
    unsigned ValidBits() const { return count_; }
    // Consumes n <= count bits.
    void Skip(unsigned n) {
        bits_ <<= n;
        count_ -= n;
    }
    // Reads n <= 16 bits (0 gives 0).
    std::uint32_t Get(unsigned n) {
        Refill();
        const std::uint32_t value = PeekUpTo(n);
        Skip(n);
        return value;
    }
    // Raises the corrupt-stream error once a bit past the end of the input
    // has been consumed.  The made-up zero bits are the last phantom_ of the
    // count_ valid ones, so some were consumed exactly when fewer remain.
    void CheckWithinInput() const {
        if (phantom_ > count_) ThrowCompressedFileCorrupt(LzhFault::kStreamCut);
    }

private:
    // Loads 8 bytes and keeps the whole bytes that fit; bits below the count
    // are the following stream bits, so reloading them later ORs in the same
    // values.
    void LoadWord() {
        std::uint64_t word;
        std::memcpy(&word, next_, sizeof word);
        if constexpr (std::endian::native == std::endian::little) {
            word = __builtin_bswap64(word);
        }
        bits_ |= word >> count_;
        next_ += (63 - count_) >> 3;
        count_ |= kRefillBits;
    }
    // Within 8 bytes of the buffer's end: reads on from the source, and at
    // its true end adds zero bits.
    void RefillSlow() {
        // The bits consumed since the last refill may have run past the end.
        CheckWithinInput();
        if (!input_->ended && static_cast<std::size_t>(end_ - next_) < input_->size) {
            Fill();
            if (static_cast<std::size_t>(end_ - next_) >= kWordBytes) {
                LoadWord();
                return;
            }
        }
        // A buffer of fewer than 8 bytes, or the last bytes of the input:
        // byte by byte, reading again whenever the buffer is empty.
        while (count_ < kRefillBits) {
            if (next_ == end_ && !input_->ended) Fill();
            if (next_ != end_) {
                bits_ |= std::uint64_t{*next_++} << (kRefillBits - count_);
            } else {
                phantom_ += 8;  // past the end: the bits are already zero
            }
            count_ += 8;
        }
    }
    void Fill() {
        end_ = ReadMore(*input_, next_, end_);
        next_ = input_->buffer;
    }
    // Moves the unread bytes [next, end) to the front of input's buffer and
    // fills the rest from its source; returns the new end.  A short read
    // marks the source's end.  Not inlined, and given no pointer to the
    // reader, so that the decoder's local copy stays in registers.
    static const std::uint8_t* ReadMore(LzhInput& input, const std::uint8_t* next,
                                        const std::uint8_t* end);

    const std::uint8_t* next_;  // next byte not yet in bits_
    const std::uint8_t* end_;   // end of the bytes read into the buffer
    std::uint64_t bits_ = 0;    // pending bits, next one at bit 63
    unsigned count_ = 0;        // valid bits at the top of bits_
    // Zero bits added past the end of the input; at most count_ after every
    // refill that did not throw, so it never exceeds 64.
    unsigned phantom_ = 0;
    LzhInput* input_;  // the source and the buffer
};

}  // namespace linkdb2txt
