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

// How the builder reads and writes the two kinds of table entry: plain
// symbols (the small table), and symbols with their lengths (the main
// table).
struct SymbolEntries {
    using Entry = std::uint16_t;
    static Entry Leaf(unsigned symbol, unsigned) { return static_cast<Entry>(symbol); }
    static Entry Node(unsigned node) { return static_cast<Entry>(node); }
    static unsigned Value(Entry entry) { return entry; }
    static void DropLengths(Entry*, std::size_t) {}
};
struct MainEntries {
    using Entry = MainEntry;
    static Entry Leaf(unsigned symbol, unsigned length) { return MakeMainEntry(symbol, length); }
    static Entry Node(unsigned node) { return MakeMainEntry(node, 0); }
    static unsigned Value(Entry entry) {
        return static_cast<unsigned>(entry >> kMainEntryValueShift);
    }
    // A kept table whose code now has all-zero lengths: each symbol takes
    // no bits, as the lengths per symbol say.
    static void DropLengths(Entry* table, std::size_t size) {
        for (std::size_t i = 0; i < size; ++i) {
            table[i] = static_cast<Entry>(table[i] & ~kMainEntryLengthMask);
        }
    }
};

// Codes are handed out in order of length and within a length in symbol
// order.  A code of at most table_bits bits fills the table entries of every
// prefix that starts with it; a longer one owns the entry of its first
// table_bits bits, which becomes a tree root, and each further bit a child,
// 1 to the right.
template <class Entries>
bool BuildTable(unsigned num_symbols, const std::uint8_t* lengths, unsigned table_bits,
                typename Entries::Entry* table, HuffmanTree& tree) {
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
    const std::uint32_t table_size = std::uint32_t{1} << table_bits;
    if (start[kMaxCodeLength + 1] == 0) {
        // No code at all: keep the table.
        Entries::DropLengths(table, table_size);
        return true;
    }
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
    std::fill(table + (start[table_bits + 1] >> shift), table + table_size,
              typename Entries::Entry{});

    unsigned next_node = num_symbols;
    const std::uint32_t mask = std::uint32_t{1} << (kMaxCodeLength - 1 - table_bits);
    // An empty slot (table entry or child) gets the next node; false when
    // the slot holds a symbol, through which no longer code may run.
    const auto node_at = [&](unsigned value, unsigned& node) {
        if (value == 0) {
            if (next_node >= kTreeSize) return false;
            tree.left[next_node] = 0;
            tree.right[next_node] = 0;
            node = next_node++;
            return true;
        }
        node = value;
        return value >= num_symbols;  // a path runs through a leaf: not a prefix code
    };
    for (unsigned symbol = 0; symbol < num_symbols; ++symbol) {
        const unsigned len = lengths[symbol];
        if (len == 0) continue;
        const std::uint32_t next_code = start[len] + weight[len];
        if (len <= table_bits) {
            std::fill(table + start[len], table + next_code, Entries::Leaf(symbol, len));
        } else {
            std::uint32_t code = start[len];
            // The root in the table, then one child per further bit but
            // the last, whose slot takes the symbol.
            typename Entries::Entry& root = table[code >> shift];
            unsigned node = 0;
            if (!node_at(Entries::Value(root), node)) return false;
            root = Entries::Node(node);
            std::uint16_t* slot = (code & mask) != 0 ? &tree.right[node] : &tree.left[node];
            code <<= 1;
            for (unsigned step = len - table_bits - 1; step != 0; --step) {
                if (!node_at(*slot, node)) return false;
                *slot = static_cast<std::uint16_t>(node);
                slot = (code & mask) != 0 ? &tree.right[node] : &tree.left[node];
                code <<= 1;
            }
            *slot = static_cast<std::uint16_t>(symbol);
        }
        start[len] = next_code;
    }
    return true;
}

}  // namespace

bool BuildHuffmanTable(unsigned num_symbols, const std::uint8_t* lengths, unsigned table_bits,
                       std::uint16_t* table, HuffmanTree& tree) {
    return BuildTable<SymbolEntries>(num_symbols, lengths, table_bits, table, tree);
}

bool BuildMainHuffmanTable(const std::uint8_t* lengths, MainEntry* table, HuffmanTree& tree) {
    return BuildTable<MainEntries>(kNumMainSymbols, lengths, kMainTableBits, table, tree);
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

void BuildDistanceTable(const DistanceCode& code, DistanceTable& table) {
    constexpr unsigned kWordBits = 64;
    // Per symbol: its entry but for the code's own bits, which differ from
    // one index to the next (bits 0 where the symbol is read the general
    // way), its length, and its extra bits.
    struct Symbol {
        DistanceEntry entry;  // bits and shift, and add for code bits of 0
        unsigned length;      // the code's length
        unsigned extra;       // the class's extra bits
    };
    std::array<Symbol, kNumDistanceSymbols> symbols{};
    for (unsigned c = 0; c < kNumDistanceSymbols; ++c) {
        Symbol& symbol = symbols[c];
        symbol.length = code.LengthOf(c);
        symbol.extra = c == 0 ? 0 : c - 1;
        const unsigned bits = symbol.length + symbol.extra;
        // A length above the table's width cannot come with a symbol in the
        // table itself; and a distance in no bits at all has no shift.
        // Both are read the general way.
        if (symbol.length > kSmallTableBits || bits == 0) continue;
        symbol.entry.bits = static_cast<std::uint8_t>(bits);
        symbol.entry.shift = static_cast<std::uint8_t>(kWordBits - bits);
        symbol.entry.add = (c == 0 ? 0 : std::uint32_t{1} << symbol.extra) + 1;
    }
    for (std::size_t i = 0; i < table.size(); ++i) {
        const unsigned c = code.SymbolAt(i);
        if (c >= kNumDistanceSymbols) {
            table[i] = DistanceEntry{};  // a tree node
            continue;
        }
        const Symbol& symbol = symbols[c];
        // The code's own bits: the top `length` of the index.
        const auto code_bits = static_cast<std::uint32_t>(i >> (kSmallTableBits - symbol.length));
        table[i] = symbol.entry;
        table[i].add -= code_bits << symbol.extra;
    }
}

}  // namespace linkdb2txt
