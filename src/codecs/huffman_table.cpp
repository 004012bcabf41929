// Building the lookup tables and trees of canonical codes, and the tree walk
// for codes longer than a table.
#include "codecs/huffman_table.h"

#include <algorithm>

namespace linkdb2txt {
namespace {

// Every complete code fills the code space exactly once.
constexpr std::uint32_t kCodeSpace = std::uint32_t{1} << kMaxCodeLength;
// Longest walk below a table entry: one step per code bit past the table
// in a table built for its code, and at most twice that when a distance
// lookup goes through a table kept from the code-length code (see
// WalkHuffmanTree).  Walks cannot go round in circles: within a tree every
// child is numbered above its parent, and the one way from one tree into
// another (code-length symbols 14..18 read as distance nodes) leads to
// numbers the code-length trees never use.  The bound only makes the end
// evident.
constexpr unsigned kMaxWalkSteps = 2 * kMaxCodeLength;

}  // namespace

// Codes are handed out in order of length and within a length in symbol
// order.  A code of at most table_bits bits fills the table entries of every
// prefix that starts with it; a longer one owns the entry of its first
// table_bits bits, which becomes a tree root, and each further bit a child,
// 1 to the right.
bool BuildHuffmanTable(unsigned num_symbols, const std::uint8_t* lengths, unsigned table_bits,
                       std::uint16_t* table, HuffmanTree& tree) {
    std::array<std::uint32_t, kMaxCodeLength + 1> count{};
    for (unsigned i = 0; i < num_symbols; ++i) {
        if (lengths[i] > kMaxCodeLength) return false;
        ++count[lengths[i]];
    }
    // start[L]: first code of length L, left-aligned in 16 bits.  Computed
    // wide: the historical 16-bit sum also let lengths that fill the space
    // several times over pass, and those then write past the table.
    std::array<std::uint32_t, kMaxCodeLength + 2> start{};
    for (unsigned len = 1; len <= kMaxCodeLength; ++len) {
        start[len + 1] = start[len] + (count[len] << (kMaxCodeLength - len));
    }
    if (start[kMaxCodeLength + 1] == 0) return true;  // no code at all: keep the table
    if (start[kMaxCodeLength + 1] != kCodeSpace) return false;

    const unsigned shift = kMaxCodeLength - table_bits;
    std::array<std::uint32_t, kMaxCodeLength + 1> weight{};
    for (unsigned len = 1; len <= kMaxCodeLength; ++len) {
        if (len <= table_bits) {
            start[len] >>= shift;
            weight[len] = std::uint32_t{1} << (table_bits - len);
        } else {
            weight[len] = std::uint32_t{1} << (kMaxCodeLength - len);
        }
    }
    // Entries of longer codes become tree roots; clear what an earlier
    // block left there so that the walks below start from empty slots.
    const std::uint32_t table_size = std::uint32_t{1} << table_bits;
    std::fill(table + (start[table_bits + 1] >> shift), table + table_size, std::uint16_t{0});

    unsigned next_node = num_symbols;
    const std::uint32_t mask = std::uint32_t{1} << (kMaxCodeLength - 1 - table_bits);
    for (unsigned symbol = 0; symbol < num_symbols; ++symbol) {
        const unsigned len = lengths[symbol];
        if (len == 0) continue;
        const std::uint32_t next_code = start[len] + weight[len];
        const auto value = static_cast<std::uint16_t>(symbol);
        if (len <= table_bits) {
            std::fill(table + start[len], table + next_code, value);
        } else {
            std::uint32_t code = start[len];
            std::uint16_t* slot = &table[code >> shift];
            for (unsigned step = len - table_bits; step != 0; --step) {
                if (*slot == 0) {
                    if (next_node >= kTreeSize) return false;
                    tree.left[next_node] = 0;
                    tree.right[next_node] = 0;
                    *slot = static_cast<std::uint16_t>(next_node++);
                } else if (*slot < num_symbols) {
                    return false;  // a path runs through a leaf: not a prefix code
                }
                slot = (code & mask) != 0 ? &tree.right[*slot] : &tree.left[*slot];
                code <<= 1;
            }
            *slot = value;
        }
        start[len] = next_code;
    }
    return true;
}

// Past the last bit the walk goes left, as the historical 16-bit decoders
// did.  In a table built for its code the walk ends within the code's bits.
// Tables and the tree outlive blocks, and the small table serves two codes,
// so a block whose distance code has only zero lengths looks distances up in
// the code-length code's table: a walk there ends on a code-length symbol,
// and symbols 14..18 are, for the distance code, nodes of the last distance
// tree, which then continues the walk.
unsigned WalkHuffmanTree(const HuffmanTree& tree, unsigned c, unsigned num_symbols,
                         std::uint32_t top16, std::uint32_t mask) {
    // Every table entry and child is a symbol, a node below kTreeSize or a
    // single-symbol value below 2^9, so c always indexes the tree arrays.
    for (unsigned steps = 0; c >= num_symbols; ++steps) {
        if (steps == kMaxWalkSteps) ThrowCompressedFileCorrupt(LzhFault::kNoSymbolReached);
        c = (top16 & mask) != 0 ? tree.right[c] : tree.left[c];
        mask >>= 1;
    }
    return c;
}

}  // namespace linkdb2txt
