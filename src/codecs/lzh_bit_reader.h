// The MSB-first bit reader of the -lh5- decoder.
//
// An -lh5- stream is read most significant bit first: the first bit of the
// stream is bit 7 of its first byte.  Header fields and codes are read by
// looking at the next bits (a code's length is known only after its lookup)
// and then consuming as many as were used.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <span>

#include "codecs/codec_error.h"

namespace linkdb2txt {

// bits_ holds the next stream bits at its top.  Past the end of the input it
// hands out zero bits, so that a lookup may peek further ahead than the code
// it finds; consuming one of them, though, means the stream was cut, since an
// encoder flushes its last partial byte and a whole stream never needs a bit
// past its end.  Only the slow refill runs within 8 bytes of the end, so it
// alone hands out (and counts) those zero bits.  It checks on every call, and
// the decoder at the end of every block header and chunk, so decoding stops
// within a symbol of the end while the fast path stays as it was.
class LzhBitReader {
public:
    // The reader keeps at least this many bits after a refill: enough for one
    // main symbol (16), a distance class (16) and its extra bits (12).
    static constexpr unsigned kRefillBits = 56;

    explicit LzhBitReader(std::span<const std::uint8_t> input)
        : next_(input.data()), end_(input.data() + input.size()) {}

    // Tops the buffer up to at least kRefillBits valid bits.
    void Refill() {
        if (end_ - next_ >= 8) {
            // Loads 8 bytes and keeps the whole bytes that fit; bits below
            // the count are the following stream bits, so reloading them
            // later ORs in the same values.
            std::uint64_t word;
            std::memcpy(&word, next_, sizeof word);
            if constexpr (std::endian::native == std::endian::little) {
                word = __builtin_bswap64(word);
            }
            bits_ |= word >> count_;
            next_ += (63 - count_) >> 3;
            count_ |= kRefillBits;
        } else {
            RefillSlow();
        }
    }
    // The next n bits, 1 <= n <= 32, without consuming them.
    std::uint32_t Peek(unsigned n) const { return static_cast<std::uint32_t>(bits_ >> (64 - n)); }
    // The same for 0 <= n <= 32 (0 gives 0).
    std::uint32_t PeekUpTo(unsigned n) const {
        return static_cast<std::uint32_t>((bits_ >> 1) >> (63 - n));
    }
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
        if (phantom_ > count_) ThrowCompressedFileCorrupt();
    }

private:
    void RefillSlow() {
        // The bits consumed since the last refill may have run past the end.
        CheckWithinInput();
        while (count_ < kRefillBits) {
            if (next_ != end_) {
                bits_ |= std::uint64_t{*next_++} << (kRefillBits - count_);
            } else {
                phantom_ += 8;  // past the end: the bits are already zero
            }
            count_ += 8;
        }
    }

    const std::uint8_t* next_;  // next byte not yet in bits_
    const std::uint8_t* end_;   // end of the compressed bytes
    std::uint64_t bits_ = 0;    // pending bits, next one at bit 63
    unsigned count_ = 0;        // valid bits at the top of bits_
    // Zero bits added past the end of the input; at most count_ after every
    // refill that did not throw, so it never exceeds 64.
    unsigned phantom_ = 0;
};

}  // namespace linkdb2txt
