// DecompressingSource: the decompression stage of a conversion, reading a
// compressed payload from the stage below it and delivering the decoded
// bytes.
//
// A compressed payload is a 4-byte little-endian decoded size S, then an
// -lh5- bit stream (LZ77 over an 8 KiB window with static Huffman codes sent
// anew in every block; lzh_block_decoder.h).  The stage delivers exactly S
// bytes and then reports its end.  It reads the source one input buffer at
// a time and never again once S is reached, so of what follows the bits
// that made the S bytes, at most one input buffer is taken from the source;
// the rest is left for the caller.
//
// What it keeps, whatever S is: the decoder's code tables (about 24 KiB), an
// input buffer that the bit reader refills from the source, and an output
// buffer of the 8 KiB window plus the room a piece is decoded into.  The
// last 8 KiB of output move to the front of the output buffer before each
// new piece, so matches always find their source just before the write
// position; before the first byte the window holds the zero bytes the
// format starts from.  A large read (kDirectRead) is decoded into the
// caller's destination instead, which then holds the window itself: its
// first 8 KiB go through the output buffer, and its last 8 KiB are copied
// back there as the window of what follows.
//
// Where each failure is found, always as ECompressedStreamCorrupt (an
// ECodecError kCompressedFileCorrupt) naming the rule (codec_error.h):
//   - a payload shorter than its size field: in the constructor;
//   - a code, a code length or a count the format does not allow: while the
//     block header that holds it is read, before any symbol of the block;
//   - a lookup that reaches no symbol (only possible through a table that a
//     code of all-zero lengths kept from an earlier code; huffman_table.h):
//     at the symbol;
//   - a stream cut short: "the end" is the source's true end (a read that
//     delivered fewer bytes than asked), never the edge of the input buffer.
//     Past it the bit reader hands out zero bits so that lookups can peek
//     ahead; a header that took any of them is refused when it ends, and a
//     symbol that did at the next refill or at the end of the piece, so the
//     failure comes within a symbol of the cut and S is only ever reached
//     with real bits.
// Bytes delivered before a failure are the stream's true first bytes; the
// failure itself comes from the Read, Skip or DecodeToEnd that needed the
// bad part.  After a failure the stage is spent: every later call raises the
// same error (never a short count, which would read as the end).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "codecs/codec_error.h"
#include "codecs/lzh_block_decoder.h"
#include "support/byte_source.h"

namespace linkdb2txt {

class DecompressingSource final : public ByteSource {
public:
    // Input buffer: the bit reader loads 8 bytes at a time from it and reads
    // the source again when fewer are left, so a few dozen KiB make those
    // reads rare.
    static constexpr std::size_t kDefaultInputBuffer = std::size_t{64} << 10;
    // Room for one piece of output after the window: large enough to make
    // the window moves rare, small enough to stay in the second-level cache.
    static constexpr std::size_t kDefaultOutputBuffer = std::size_t{128} << 10;
    // Bytes of the first piece: a collection's signature and then some, so
    // that a payload whose start is wrong costs little to refuse.
    static constexpr std::size_t kFirstPiece = 256;
    // Reads of at least this many bytes are decoded straight into the
    // destination, after a first window's worth through the output buffer;
    // the last window is then kept back in the output buffer.  Those two
    // copies of 8 KiB pay for themselves from two windows on.
    static constexpr std::size_t kDirectRead = 2 * kLzhWindowSize;

    // Reads the declared size S from compressed; a payload shorter than its
    // size field is ECodecError kCompressedFileCorrupt, and a negative S
    // counts as 0.  Nothing else is read before the first Read.  The
    // buffer sizes are for tests that move the buffer edges; 0 counts as 1.
    explicit DecompressingSource(ByteSource& compressed,
                                 std::size_t input_buffer = kDefaultInputBuffer,
                                 std::size_t output_buffer = kDefaultOutputBuffer);

    // S, the number of bytes the stage delivers in all.
    std::size_t DeclaredSize() const { return declared_; }

    // Delivers up to n decoded bytes: all n until S bytes have been
    // delivered, then fewer, then 0.  Raises ECodecError
    // kCompressedFileCorrupt for a stream no encoder makes, including one
    // whose input ends before S bytes are decoded.
    std::size_t Read(std::uint8_t* destination, std::size_t n) override;
    // Decodes past up to n bytes without delivering them; returns how many.
    std::uint64_t Skip(std::uint64_t n) override;
    // Decodes on to S, throwing the bytes away: the stream's verdict.
    // Raises ECodecError when it is corrupt.
    void DecodeToEnd();

private:
    // Decodes the next piece, of up to most bytes (a match may carry it on
    // by up to 255 more), into the output buffer.  Called only when every
    // decoded byte has been delivered and fewer than S have been decoded.
    void DecodePiece(std::size_t most);
    // Decodes straight into destination[0, n), n >= kDirectRead, under the
    // same conditions as DecodePiece; returns how many bytes it wrote: all
    // but at most OutputCursor::kOverrun of n, or the rest up to S.  The
    // output buffer then holds the window after them.
    std::size_t DecodeInto(std::uint8_t* destination, std::size_t n);
    // Runs the decoder on out up to stop; a failure spends the stage.
    void Decode(OutputCursor& out, std::size_t stop);

    std::size_t declared_ = 0;  // S
    std::size_t decoded_ = 0;   // bytes decoded so far, at most S
    std::size_t room_;          // output room after the window, at least 1
    // The output buffer: the window, room_ bytes of room, and the overrun
    // a match may write past a piece's end.
    std::unique_ptr<std::uint8_t[]> output_;
    std::size_t output_size_;                // kLzhWindowSize + room_ + OutputCursor::kOverrun
    std::size_t next_ = kLzhWindowSize;      // next decoded byte to deliver
    std::size_t end_ = kLzhWindowSize;       // end of the decoded bytes in output_
    std::unique_ptr<std::uint8_t[]> input_;  // the bit reader's input buffer
    bool failed_ = false;                    // a call raised an error: the stage is spent
    std::optional<LzhFault> fault_;  // the rule that call found broken, if it was the stream's
    LzhDecoder decoder_;             // the bit reader and the codes of the current block
};

}  // namespace linkdb2txt
