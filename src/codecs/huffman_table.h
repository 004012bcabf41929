// The canonical Huffman codes of an -lh5- block and their decoding.
//
// Every block sends three codes as code lengths: the code-length code, the
// main code (literals and match lengths) and the distance code.  Codes are
// canonical: they are handed out in order of length and, within a length,
// in symbol order, so the lengths alone define them.  A code is decoded
// through a lookup table on its first bits; a code longer than the table's
// width continues in a binary tree below its table entry.  The symbol loop
// reads the main code from entries that hold symbol and length together,
// and the distance code from a table made after each block header that
// gives the distance from one lookup and one shift (DistanceTable).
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

// The table that the code-length code and then the distance code of each
// block fill in turn: 8 bits wide, lengths for the larger of the two (which
// also holds the fifteenth length a distance count of 15 sends, unused).
using SmallTable = HuffmanTable<kSmallTableBits, kNumCodeLengthSymbols>;

// One entry of the main code's table: the symbol and the bits its code
// takes side by side, so that a lookup is one load.
//   bits 0..3    the bits the code takes, up to the table's 12; 0 for a tree
//                root, whose walk finds the symbol and then its length, and
//                for a code of one symbol and no bits;
//   bits 4..15   the symbol, or for a code longer than the table the tree
//                node where it continues (a value >= kNumMainSymbols, below
//                kTreeSize).
// As small as a plain symbol, so that filling the table costs no more.
using MainEntry = std::uint16_t;
constexpr unsigned kMainEntryValueShift = 4;
constexpr unsigned kMainEntryLengthMask = (1u << kMainEntryValueShift) - 1;
static_assert(kMainTableBits <= kMainEntryLengthMask);
static_assert(kTreeSize <= (1u << (16 - kMainEntryValueShift)));
constexpr MainEntry MakeMainEntry(unsigned value, unsigned length) {
    return static_cast<MainEntry>(value << kMainEntryValueShift | length);
}

// The main code's table, whose entries carry their lengths.  The lengths
// per symbol are still kept: a walk below the table ends on a symbol and
// takes its length from there.
struct MainTable {
    std::array<MainEntry, std::size_t{1} << kMainTableBits> lookup{};  // per 12-bit prefix
    std::array<std::uint8_t, kNumMainSymbols> lengths{};  // code length per symbol, 0 if unused
};

// Builds the lookup table (and the tree below it for codes longer than
// table_bits) from lengths[0, num_symbols).  Returns false when the lengths
// do not describe a complete code.  All-zero lengths leave the symbols of
// table and tree as they were: a main table then keeps its symbols with
// lengths of 0, as its lengths per symbol now say.
bool BuildHuffmanTable(unsigned num_symbols, const std::uint8_t* lengths, unsigned table_bits,
                       std::uint16_t* table, HuffmanTree& tree);
// The same for the main code's table.
bool BuildMainHuffmanTable(const std::uint8_t* lengths, MainEntry* table, HuffmanTree& tree);

// Follows the tree from node c, testing the bits of top16 (the next 16
// stream bits) from mask downwards, to a symbol below num_symbols.  Raises
// the corrupt-stream error when no symbol is reached in kMaxWalkSteps.
unsigned WalkHuffmanTree(const HuffmanTree& tree, unsigned c, unsigned num_symbols,
                         std::uint32_t top16, std::uint32_t mask);

// One code of NumSymbols symbols read through a small table of TableBits
// bits (the code-length code and the distance code).  Cheap to copy.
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
    // caller has refilled the reader (an LzhBitReader, or anything that
    // peeks and skips bits as it does).
    template <class Bits>
    [[gnu::always_inline]] unsigned Decode(Bits& in) const {
        unsigned c = lookup_[in.Peek(TableBits)];
        if (c >= NumSymbols) {
            c = WalkHuffmanTree(*tree_, c, NumSymbols, in.Peek(kMaxCodeLength),
                                std::uint32_t{1} << (kMaxCodeLength - 1 - TableBits));
        }
        in.Skip(lengths_[c]);
        return c;
    }
    // The symbol the table gives for the TableBits-bit prefix index, and
    // its code length, for a code whose table entries are read elsewhere.
    unsigned SymbolAt(std::size_t index) const { return lookup_[index]; }
    unsigned LengthOf(unsigned symbol) const { return lengths_[symbol]; }

private:
    std::uint16_t* lookup_;  // the table's entries
    std::uint8_t* lengths_;  // the table's lengths, NumSymbols of them used
    HuffmanTree* tree_;      // the tree shared by every code of the stream
};

// The main code: its table entries give symbol and length in one load.
class MainCode {
public:
    MainCode(MainTable& table, HuffmanTree& tree)
        : lookup_(table.lookup.data()), lengths_(table.lengths.data()), tree_(&tree) {}

    // The lengths, to be filled in before Build.
    std::span<std::uint8_t, kNumMainSymbols> Lengths() const {
        return std::span<std::uint8_t, kNumMainSymbols>(lengths_, kNumMainSymbols);
    }
    // Makes the code from Lengths(); false when they are no complete code.
    bool Build() const { return BuildMainHuffmanTable(lengths_, lookup_, *tree_); }
    // A code of one symbol that takes no bits at all; a value past the last
    // symbol (the 9-bit field reaches 511) is read as a tree node.
    void SetSingleSymbol(std::uint16_t symbol) const {
        std::fill_n(lengths_, kNumMainSymbols, std::uint8_t{0});
        std::fill_n(lookup_, std::size_t{1} << kMainTableBits, MakeMainEntry(symbol, 0));
    }
    // Decodes one symbol and consumes its code's bits.  The caller has
    // refilled the reader.
    [[gnu::always_inline]] unsigned Decode(LzhBitReader& in) const {
        const unsigned c = Lookup(in);
        return c < kNumMainSymbols ? c : Walk(in, c);
    }
    // The first half of Decode: the table entry, whose bits are consumed,
    // and its value, a symbol or (>= kNumMainSymbols) a tree node.
    [[gnu::always_inline]] unsigned Lookup(LzhBitReader& in) const {
        const MainEntry entry = lookup_[in.Peek(kMainTableBits)];
        in.Skip(entry & kMainEntryLengthMask);
        return static_cast<unsigned>(entry >> kMainEntryValueShift);
    }
    // The rest for a tree node c.  A tree root takes no bits of its own: the
    // walk starts at the table's bits, and the symbol's length counts them
    // all.
    unsigned Walk(LzhBitReader& in, unsigned c) const {
        c = WalkHuffmanTree(*tree_, c, kNumMainSymbols, in.Peek(kMaxCodeLength),
                            std::uint32_t{1} << (kMaxCodeLength - 1 - kMainTableBits));
        in.Skip(lengths_[c]);
        return c;
    }

private:
    MainEntry* lookup_;      // the table's entries
    std::uint8_t* lengths_;  // the table's lengths
    HuffmanTree* tree_;      // the tree shared by every code of the stream
};

// The code-length code and the distance code share the small table.
using CodeLengthCode = HuffmanCode<kSmallTableBits, kNumCodeLengthSymbols>;
using DistanceCode = HuffmanCode<kSmallTableBits, kNumDistanceSymbols>;

// The distance code as the symbol loop reads it: per 8-bit prefix, the bits
// of the code and of the class's extra bits together, and what to add to
// them to get the distance, so that one lookup and one shift give it.
//   The next `bits` stream bits are the code (its length L) followed by the
//   class's e extra bits: v = code << e | extra.  The distance (bytes back)
//   is base + extra + 1 = v + (base + 1 - (code << e)), which is `add`,
//   kept modulo 2^32.
// An entry with bits 0 is read the general way (DistanceCode::Decode): a
// tree node (a code longer than 8 bits, or a table kept from the
// code-length code whose value is a node of the distance tree), and a
// distance that takes no bits at all (class 0 or 1 in a code of no bits),
// whose shift of 64 the word could not make.
struct DistanceEntry {
    std::uint8_t bits = 0;     // code and extra bits together, 1..20; 0: read the general way
    std::uint8_t shift = 0;    // 64 - bits: moves those bits to the bottom of the word
    std::uint16_t unused = 0;  // keeps add aligned
    std::uint32_t add = 0;     // added to those bits, modulo 2^32, gives the distance
};
using DistanceTable = std::array<DistanceEntry, std::size_t{1} << kSmallTableBits>;

// Fills table from the distance code as the small table and its lengths now
// hold it (built, single-symbol, or kept from the code-length code).
void BuildDistanceTable(const DistanceCode& code, DistanceTable& table);

}  // namespace linkdb2txt
