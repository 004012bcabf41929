// The -lh5- symbol decoder: block headers, symbols and matches, written
// through an output cursor.  The stage that frames a payload (its declared
// size, the window and the buffers) is DecompressingSource
// (decompressing_source.h).
//
// The bit stream is a sequence of blocks.  Each block starts with its symbol
// count and three canonical Huffman codes, given as code lengths: first the
// code-length code, then (coded with it) the main code over literals and
// match lengths, then the distance code.  Every symbol of the block then
// comes from the main code; a match symbol is followed by a distance class
// from the distance code and the class's extra bits.
//
// Decoded bytes go straight into the caller's output buffer, whose last
// 8 KiB before the write position serve as the window.  The historical
// decoder worked in 8 KiB chunks of a circular window; a match source
// r - d - 1 modulo 8192 is, in linear output, simply the byte d + 1
// positions back, and positions before the start read as the zero bytes the
// window began with, which the caller therefore puts before the first byte.
//
// Most symbols are decoded in runs that check only where the run ends: the
// input buffer holds a word for every refill of the run, the block holds
// its symbols, and the output has room for the longest match and its word
// copies (OutputCursor::FastLimit).  The rest, near those edges, go one by
// one with every check.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "codecs/huffman_table.h"
#include "codecs/lzh_bit_reader.h"

namespace linkdb2txt {

// Distances are 13 bits: a match reaches at most 8192 bytes back.
constexpr std::size_t kLzhWindowSize = 8192;

// Where the decoder writes, in the manner of a byte-array writer: a buffer
// whose first bytes are earlier output, a position, and the two bounds that
// writing respects.
//   buffer[pos - 8192, pos)  the window, which matches copy from: earlier
//                            output, or before the first byte the zero
//                            bytes the window starts with; the caller keeps
//                            it in front of every start position;
//   end                      where the decoded size ends: a match is cut
//                            there;
//   buffer.size()            no byte at or past it is written.
// A chunk decodes until pos reaches the stop its caller names, so a match
// may carry on up to kMaxMatch - 1 bytes past that stop, and a word copy
// writes up to kCopyWord - 1 bytes past the match: callers keep kOverrun
// bytes of buffer after every stop, and then matches stay fast.
class OutputCursor {
public:
    // Longest match: length symbols cover 3..256 bytes.
    static constexpr std::size_t kMaxMatch = 256;
    // Bytes per step of the fast match copy, one vector register.
    static constexpr std::size_t kCopyWord = 16;
    // Room a caller keeps past each stop.
    static constexpr std::size_t kOverrun = kMaxMatch + kCopyWord;

    // kLzhWindowSize <= pos <= end <= buffer.size().
    OutputCursor(std::span<std::uint8_t> buffer, std::size_t pos, std::size_t end)
        : begin_(buffer.data()),
          pos_(begin_ + pos),
          end_(begin_ + end),
          limit_(begin_ + buffer.size()) {}

    // Bytes decoded up to now, as a position in the buffer.
    std::size_t Position() const { return static_cast<std::size_t>(pos_ - begin_); }
    // The buffer's byte at a position up to its size, for comparing with
    // the write position.
    const std::uint8_t* At(std::size_t position) const { return begin_ + position; }
    // Whether the write position is before p.
    bool Before(const std::uint8_t* p) const { return pos_ < p; }
    // Below this position a match needs neither bound: it ends before end,
    // and its word copies stay inside the buffer.
    std::size_t FastLimit() const {
        const auto end = static_cast<std::size_t>(end_ - begin_);
        const auto limit = static_cast<std::size_t>(limit_ - begin_);
        const std::size_t before_end = end >= kMaxMatch ? end - kMaxMatch : 0;
        const std::size_t before_limit = limit >= kOverrun ? limit - kOverrun : 0;
        return std::min(before_end, before_limit);
    }

    void PutLiteral(std::uint8_t byte) { *pos_++ = byte; }

    // Copies length bytes from distance <= kLzhWindowSize bytes back, at a
    // position below FastLimit().
    [[gnu::always_inline]] void CopyMatchFast(std::size_t distance, std::size_t length) {
        if (distance < kCopyWord) [[unlikely]] {
            CopyNearMatch(pos_, distance, length);
        } else {
            // Each word is read from bytes written before it.  Most matches
            // are one word long.
            const std::uint8_t* src = pos_ - distance;
            CopyWord(pos_, src);
            for (std::size_t i = kCopyWord; i < length; i += kCopyWord) CopyWord(pos_ + i, src + i);
        }
        pos_ += length;
    }

    // Copies length bytes (cut at end) from distance <= kLzhWindowSize
    // bytes back, anywhere in the buffer.
    void CopyMatch(std::size_t distance, std::size_t length) {
        length = std::min(length, static_cast<std::size_t>(end_ - pos_));
        if (static_cast<std::size_t>(limit_ - pos_) >= length + kCopyWord) {
            CopyMatchFast(distance, length);
            return;
        }
        const std::uint8_t* src = pos_ - distance;
        for (std::size_t i = 0; i < length; ++i) pos_[i] = src[i];
        pos_ += length;
    }

private:
    // Copies kCopyWord bytes as two 8-byte halves, both read before either
    // is written: the compiler makes it one vector move, and a sanitizer
    // build checks it inline (a 16-byte memcpy would be a call there).
    static void CopyWord(std::uint8_t* dst, const std::uint8_t* src) {
        std::uint64_t low;
        std::uint64_t high;
        std::memcpy(&low, src, sizeof low);
        std::memcpy(&high, src + sizeof low, sizeof high);
        std::memcpy(dst, &low, sizeof low);
        std::memcpy(dst + sizeof low, &high, sizeof high);
    }

    // Copies in 8-byte words with room for kCopyWord bytes past the match.
    // A distance under a word repeats a pattern of that many bytes, and so
    // does any multiple of it: the first bytes go one by one up to the
    // smallest multiple of at least a word, and the rest in words from that
    // far back.
    static void CopyNearMatch(std::uint8_t* dst, std::size_t distance, std::size_t length) {
        const std::uint8_t* src = dst - distance;
        if (distance >= kNearWord) {
            for (std::size_t i = 0; i < length; i += kNearWord) {
                std::memcpy(dst + i, src + i, kNearWord);
            }
            return;
        }
        const std::size_t back = kWordPeriod[distance];
        std::size_t i = 0;
        for (const std::size_t head = std::min(length, back); i < head; ++i) dst[i] = src[i];
        for (; i < length; i += kNearWord) std::memcpy(dst + i, dst + i - back, kNearWord);
    }

    // Bytes per word of the copies of CopyNearMatch.
    static constexpr std::size_t kNearWord = 8;
    // For a distance d under a word: the smallest multiple of d that is at
    // least a word.
    static constexpr std::size_t kWordPeriod[kNearWord] = {0, 8, 8, 9, 8, 10, 12, 14};

    std::uint8_t* begin_;  // the buffer's first byte
    std::uint8_t* pos_;    // next byte to write
    std::uint8_t* end_;    // end of the decoded size; matches stop there
    std::uint8_t* limit_;  // end of the buffer
};

// Decodes one -lh5- bit stream chunk by chunk, keeping the codes of the
// current block between chunks.
class LzhDecoder {
public:
    // Reads the bit stream from source through input_buffer (at least one
    // byte), which must outlive the decoder.
    LzhDecoder(ByteSource& source, std::span<std::uint8_t> input_buffer)
        : input_{&source, input_buffer.data(), input_buffer.size()}, in_(input_) {}
    // The reader points into the decoder: it stays where it was made.
    LzhDecoder(const LzhDecoder&) = delete;
    LzhDecoder& operator=(const LzhDecoder&) = delete;

    // Decodes symbols through out until its position reaches stop (at most
    // end; a match may carry it past stop).  Raises the corrupt-stream
    // error for a stream no encoder makes, including one that has run out.
    void DecodeUntil(OutputCursor& out, std::size_t stop);

private:
    void ReadBlockHeader();
    template <class SmallCode>
    void ReadSmallLengths(SmallCode code, unsigned count_bits, unsigned zero_run_after);
    void ReadMainLengths();

    // The codes, as views over the shared tables.
    CodeLengthCode CodeLengthCodeView() { return {small_, tree_}; }
    MainCode MainCodeView() { return {main_, tree_}; }
    DistanceCode DistanceCodeView() { return {small_, tree_}; }

    LzhInput input_;                // the source and the input buffer
    LzhBitReader in_;               // the compressed bits, read through input_
    MainTable main_;                // the main code of the current block
    SmallTable small_;              // its code-length code, then its distance code
    DistanceTable distances_;       // the distance code as the symbol loop reads it
    HuffmanTree tree_;              // the trees below all three tables
    std::uint32_t block_left_ = 0;  // symbols left in the block
};

}  // namespace linkdb2txt
