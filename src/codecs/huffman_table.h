// The canonical Huffman codes of an -lh5- block and their decoding.
//
// Every block sends three codes as code lengths: the code-length code, the
// main code (literals and match lengths) and the distance code.  Codes are
// canonical: they are handed out in order of length and, within a length,
// in symbol order, so the lengths alone define them.  A code is decoded
// through a lookup table on its first bits; a code longer than the table's
// width continues in a binary tree below its table entry.
//
// The storage is shared the way the format's decoders have always shared it,
// and streams depend on that: the code-length code and the distance code use
// one lookup table (SmallTable), and all three codes one tree.  A block may
// leave a code with all lengths zero, which keeps what the table held before
// (for the distance code: the code-length code of the same block).  So a code
// here is a view, HuffmanCode, over a table and the tree.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "codecs/lzh_bit_reader.h"

namespace linkdb2txt {

// Codes are canonical with lengths up to 16: the whole code space is 2^16.
constexpr unsigned kMaxCodeLength = 16;
// Main code: 256 literals, then match lengths 3..256 as symbols 256..509.
constexpr unsigned kNumMainSymbols = 510;
// Code-length code: 0..2 are runs of zero lengths, 3..18 lengths 1..16.
constexpr unsigned kNumCodeLengthSymbols = 19;
// Distance code: class 0 is distance 0 and class c > 0 covers 2^(c-1) ..
// 2^c - 1 through c - 1 extra bits, so 14 classes reach 8191.
constexpr unsigned kNumDistanceSymbols = 14;
// Direct lookup widths; longer codes continue in the tree.  Main codes are
// mostly 12 bits or shorter; the two small codes have few symbols.
constexpr unsigned kMainTableBits = 12;
constexpr unsigned kSmallTableBits = 8;
// Tree nodes are numbered after the symbols.  A complete code over 510
// symbols has fewer than 510 inner nodes, so 2*510-1 slots hold any tree.
constexpr unsigned kTreeSize = 2 * kNumMainSymbols - 1;

// Children of the tree nodes of all three codes; 0 means empty while a code
// is built (and is symbol 0 once it is complete).
struct HuffmanTree {
    std::array<std::uint16_t, kTreeSize> left{};   // child for a 0 bit
    std::array<std::uint16_t, kTreeSize> right{};  // child for a 1 bit
};

// A lookup table of 2^TableBits entries with the code lengths of up to
// MaxSymbols symbols.  Tables live as long as the stream and start zeroed
// (every entry symbol 0).
template <unsigned TableBits, unsigned MaxSymbols>
struct HuffmanTable {
    // Symbol (or tree node >= the code's symbol count) per TableBits-bit prefix.
    std::array<std::uint16_t, std::size_t{1} << TableBits> lookup{};
    // Code length per symbol, 0 for an unused one.
    std::array<std::uint8_t, MaxSymbols> lengths{};
};

// The main code's table.
using MainTable = HuffmanTable<kMainTableBits, kNumMainSymbols>;
// The table that the code-length code and then the distance code of each
// block fill in turn: 8 bits wide, lengths for the larger of the two (which
// also holds the fifteenth length a distance count of 15 sends, unused).
using SmallTable = HuffmanTable<kSmallTableBits, kNumCodeLengthSymbols>;

// Builds the lookup table (and the tree below it for codes longer than
// table_bits) from lengths[0, num_symbols).  Returns false when the lengths
// do not describe a complete code; all-zero lengths leave table and tree as
// they were.
bool BuildHuffmanTable(unsigned num_symbols, const std::uint8_t* lengths, unsigned table_bits,
                       std::uint16_t* table, HuffmanTree& tree);

// Follows the tree from node c, testing the bits of top16 (the next 16
// stream bits) from mask downwards, to a symbol below num_symbols.  Raises
// the corrupt-stream error when no symbol is reached in kMaxWalkSteps.
unsigned WalkHuffmanTree(const HuffmanTree& tree, unsigned c, unsigned num_symbols,
                         std::uint32_t top16, std::uint32_t mask);

// One code of NumSymbols symbols read through a table of TableBits bits.
// Cheap to copy: the decoder copies its codes into locals for the hot loop.
template <unsigned TableBits, unsigned NumSymbols>
class HuffmanCode {
public:
    template <unsigned MaxSymbols>
    requires(NumSymbols <= MaxSymbols)
        HuffmanCode(HuffmanTable<TableBits, MaxSymbols>& table, HuffmanTree& tree)
        : lookup_(table.lookup.data()), lengths_(table.lengths.data()), tree_(&tree) {}

    // The lengths, to be filled in before Build.
    std::span<std::uint8_t, NumSymbols> Lengths() const {
        return std::span<std::uint8_t, NumSymbols>(lengths_, NumSymbols);
    }
    // Makes the code from Lengths(); false when they are no complete code.
    bool Build() const {
        return BuildHuffmanTable(NumSymbols, lengths_, TableBits, lookup_, *tree_);
    }
    // A code of one symbol that takes no bits at all.  The header field
    // that gives it is as wide as the symbol count, so it may name a value
    // past the last symbol; that is then read as a tree node.
    void SetSingleSymbol(std::uint16_t symbol) const {
        std::fill_n(lengths_, NumSymbols, std::uint8_t{0});
        std::fill_n(lookup_, std::size_t{1} << TableBits, symbol);
    }
    // Decodes one symbol: the table entry for the next TableBits bits, the
    // tree below it for longer codes, then consumes the code's bits.  The
    // caller has refilled the reader.
    [[gnu::always_inline]] unsigned Decode(LzhBitReader& in) const {
        unsigned c = lookup_[in.Peek(TableBits)];
        if (c >= NumSymbols) {
            c = WalkHuffmanTree(*tree_, c, NumSymbols, in.Peek(kMaxCodeLength),
                                std::uint32_t{1} << (kMaxCodeLength - 1 - TableBits));
        }
        in.Skip(lengths_[c]);
        return c;
    }

private:
    std::uint16_t* lookup_;  // the table's entries
    std::uint8_t* lengths_;  // the table's lengths, NumSymbols of them used
    HuffmanTree* tree_;      // the tree shared by every code of the stream
};

// The three codes of a block.
using CodeLengthCode = HuffmanCode<kSmallTableBits, kNumCodeLengthSymbols>;
using MainCode = HuffmanCode<kMainTableBits, kNumMainSymbols>;
using DistanceCode = HuffmanCode<kSmallTableBits, kNumDistanceSymbols>;

}  // namespace linkdb2txt
