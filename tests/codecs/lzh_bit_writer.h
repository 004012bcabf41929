// The writing side of -lh5- for tests: hand-made blocks with chosen code
// lengths, so that edge cases no real encoder emits on demand (single-symbol
// codes, 65536-symbol blocks, long codes, broken tables) can be built bit by
// bit.  It does no compression; callers say which literals and matches go in.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace linkdb2txt::testlib {

// Symbol counts of the three codes and where a match length starts.
inline constexpr unsigned kLzhMainSymbols = 510;
inline constexpr unsigned kLzhDistanceSymbols = 14;
inline constexpr unsigned kLzhLengthSymbols = 19;
inline constexpr unsigned kLzhLengthBias = 253;

// MSB-first bit sink.
class LzhBitWriter {
public:
    // Appends the low `count` bits of value, most significant first.
    void Put(unsigned count, std::uint32_t value);
    std::size_t BitCount() const { return bit_count_; }
    // The bits so far, the last byte padded with zero bits.
    std::vector<std::uint8_t> Bytes() const { return bytes_; }
    // A whole payload: the declared size little-endian, then Bytes().
    std::vector<std::uint8_t> Payload(std::int32_t declared_size) const;

private:
    std::vector<std::uint8_t> bytes_;  // finished bytes and the partial last one
    std::size_t bit_count_ = 0;        // bits written
};

// A canonical code as an encoder assigns it: shorter codes first, equal
// lengths in symbol order.  Lengths are taken as given, valid or not.
class LzhCode {
public:
    explicit LzhCode(std::vector<std::uint8_t> lengths);
    // Writes the code of symbol (nothing for a length of 0, which is how a
    // single-symbol code is used).
    void Put(LzhBitWriter& out, unsigned symbol) const;
    const std::vector<std::uint8_t>& Lengths() const { return lengths_; }

private:
    std::vector<std::uint8_t> lengths_;  // code length per symbol
    std::vector<std::uint32_t> codes_;   // code per symbol, right-aligned
};

// One of the three codes of a block header: either code lengths (written
// with their count, which is lengths.size()) or a single symbol that costs
// no bits (written as count 0 and the symbol).
struct LzhHeaderCode {
    std::vector<std::uint8_t> lengths;  // the lengths, used when not single
    bool single = false;                // true: a one-symbol code
    unsigned symbol = 0;                // that symbol (any value the field holds)

    static LzhHeaderCode Single(unsigned symbol) { return {{}, true, symbol}; }
    static LzhHeaderCode Lengths(std::vector<std::uint8_t> lengths) {
        return {std::move(lengths), false, 0};
    }
};

// Complete codes that can code every symbol, for blocks that only need to
// carry some literals and matches.
std::vector<std::uint8_t> FullMainLengths();        // symbols 0,1: 8 bits, the rest 9
std::vector<std::uint8_t> FullDistanceLengths();    // classes 0,1: 3 bits, the rest 4
std::vector<std::uint8_t> FullLengthCodeLengths();  // symbols 0..12: 4 bits, the rest 5
// A complete code over `count` symbols in which the listed symbols get
// lengths 1, 2, 3, ... and the last two share the longest; all others 0.
std::vector<std::uint8_t> SkewedLengths(unsigned count, std::span<const unsigned> symbols);

// Writes block headers and the symbols of the current block.
class LzhBlockWriter {
public:
    explicit LzhBlockWriter(LzhBitWriter& out) : out_(out) {}

    // A header with the given symbol count field (0 stands for 65536).  The
    // main lengths are coded with the code-length code, zero runs as an
    // encoder codes them.  Distance lengths past the 14th are written and
    // take no part in the code, as decoders read them.
    void Header(std::uint16_t symbols, const LzhHeaderCode& length_code, const LzhHeaderCode& main,
                const LzhHeaderCode& distance);

    // The pieces of a header, for headers that break the rules.
    // Code-length or distance code lengths: 3 bits each, 7 and up as 111
    // followed by (length - 7) one bits and a zero bit; after the third
    // length of the code-length code, the 2-bit count of zero lengths that
    // follow (up to position 6), as an encoder writes it.
    void SmallLengths(const LzhHeaderCode& code, unsigned count_bits, bool zero_run_after_third);
    // Main lengths coded with length_code (whose lengths must be known).
    void MainLengths(const LzhHeaderCode& main, const LzhHeaderCode& length_code);

    void Literal(std::uint8_t byte) const;
    // A match of 3..256 bytes at coded distance 0..8191 (bytes back - 1).
    void Match(unsigned length, unsigned distance) const;

private:
    LzhBitWriter& out_;
    LzhCode main_{{}};      // main code of the current block
    LzhCode distance_{{}};  // distance code of the current block
};

// A payload declaring and coding total bytes: prefix (1 to 65535 bytes) as
// literals, then its last byte repeated, by blocks of 65536 longest matches
// one byte back that cost no bits each.  Every 16 MiB of output takes a
// 52-bit block header, so memory can run out while a tiny input is decoded.
std::vector<std::uint8_t> LongRunPayload(std::span<const std::uint8_t> prefix, std::int32_t total);

}  // namespace linkdb2txt::testlib
