// The code tables against the test-side encoder (lzh_bit_writer.h), which
// hands out canonical codes on its own: every symbol of a code decodes from
// its bits and takes exactly them, whether the table gives it directly or a
// walk below the table does; and the distance table the symbol loop reads
// gives what the general read of the distance code gives.
#include "codecs/huffman_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "codecs/lzh_bit_reader.h"
#include "codecs/lzh_bit_writer.h"
#include "codecs/lzh_test_streams.h"
#include "support/byte_source.h"

namespace linkdb2txt {
namespace {

using namespace testlib;  // the -lh5- writer and the case names
using Bytes = std::vector<std::uint8_t>;

// Bits after each code, to show that the decoder took the code's bits and
// no more and no fewer.
constexpr unsigned kMarkerBits = 16;
constexpr std::uint32_t kMarker = 0xA5C3;

// Reads the bits of bytes through the decoder's own bit reader.
class Bits {
public:
    explicit Bits(const Bytes& bytes)
        : bytes_(bytes), source_(bytes_), input_{&source_, buffer_, sizeof buffer_}, in_(input_) {}

    LzhBitReader& Reader() {
        in_.Refill();
        return in_;
    }

private:
    Bytes bytes_;                // the stream
    MemorySource source_;        // reads bytes_
    std::uint8_t buffer_[64]{};  // the reader's input buffer
    LzhInput input_;             // source_ through buffer_
    LzhBitReader in_;            // the reader under test's hands
};

// The tables of one stream, on the heap like the decoder's.
struct Tables {
    MainTable main;           // the main code
    SmallTable small;         // the code-length code, then the distance code
    HuffmanTree tree;         // below both
    DistanceTable distances;  // the distance code as the symbol loop reads it
};

struct MainCase {
    std::string name;                   // the test's name
    std::vector<std::uint8_t> lengths;  // a complete main code
};

std::vector<MainCase> MainCases() {
    std::vector<MainCase> cases;
    cases.push_back({"EightAndNineBits", FullMainLengths()});
    // Lengths 1..16 on symbols spread over the alphabet: codes of 13..16
    // bits continue in the tree below the 12-bit table.
    const unsigned spread[] = {509, 0, 300, 255, 256, 7, 480, 100, 1, 2, 3, 4, 5, 6, 8, 9, 10};
    cases.push_back({"OneToSixteenBits", SkewedLengths(510, spread)});
    // Nine codes of 8 bits and 493 of 9, and the last 9-bit code split
    // into codes of 10..16 bits: the 13..16-bit ones continue in one
    // tree, deep on one side, below a single table entry.
    std::vector<std::uint8_t> deep(510, 9);
    for (unsigned s = 0; s < 9; ++s) deep[s] = 8;
    for (unsigned s = 0; s < 7; ++s) deep[502 + s] = static_cast<std::uint8_t>(10 + s);
    deep[509] = 16;
    cases.push_back({"LongCodesUnderOneRoot", deep});
    return cases;
}

// Kraft sum in units of 2^-16: a complete code sums to 2^16.
std::uint32_t Kraft(const std::vector<std::uint8_t>& lengths) {
    std::uint32_t sum = 0;
    for (const std::uint8_t len : lengths) {
        if (len != 0) sum += std::uint32_t{1} << (16 - len);
    }
    return sum;
}

class HuffmanTableMainCodes : public ::testing::TestWithParam<MainCase> {};

TEST_P(HuffmanTableMainCodes, EverySymbolDecodesFromItsBits) {
    const std::vector<std::uint8_t>& lengths = GetParam().lengths;
    ASSERT_EQ(Kraft(lengths), 1u << 16);
    const auto tables = std::make_unique<Tables>();
    const MainCode code(tables->main, tables->tree);
    std::copy(lengths.begin(), lengths.end(), code.Lengths().begin());
    ASSERT_TRUE(code.Build());

    const LzhCode encoder(lengths);
    for (unsigned symbol = 0; symbol < kNumMainSymbols; ++symbol) {
        if (lengths[symbol] == 0) continue;
        LzhBitWriter out;
        encoder.Put(out, symbol);
        out.Put(kMarkerBits, kMarker);
        Bits bits(out.Bytes());
        LzhBitReader& in = bits.Reader();
        ASSERT_EQ(code.Decode(in), symbol) << "length " << unsigned{lengths[symbol]};
        ASSERT_EQ(in.Peek(kMarkerBits), kMarker) << symbol;
    }
}

INSTANTIATE_TEST_SUITE_P(Lzh, HuffmanTableMainCodes, ::testing::ValuesIn(MainCases()),
                         CaseName<MainCase>);

// All-zero lengths keep the table, and every symbol then takes no bits, as
// its length of 0 says; the entries carry the lengths and must drop them.
TEST(HuffmanTable, ZeroLengthsKeepTheMainSymbolsAtNoBits) {
    const auto tables = std::make_unique<Tables>();
    const MainCode code(tables->main, tables->tree);
    const std::vector<std::uint8_t> lengths = FullMainLengths();
    std::copy(lengths.begin(), lengths.end(), code.Lengths().begin());
    ASSERT_TRUE(code.Build());
    std::fill(code.Lengths().begin(), code.Lengths().end(), std::uint8_t{0});
    ASSERT_TRUE(code.Build());

    const LzhCode encoder(lengths);
    for (const unsigned symbol : {0u, 1u, 2u, 255u, 256u, 509u}) {
        LzhBitWriter out;
        encoder.Put(out, symbol);
        out.Put(kMarkerBits, kMarker);
        const Bytes bytes = out.Bytes();
        Bits bits(bytes);
        LzhBitReader& in = bits.Reader();
        const std::uint32_t before = in.Peek(kMarkerBits);
        EXPECT_EQ(code.Decode(in), symbol);
        EXPECT_EQ(in.Peek(kMarkerBits), before) << symbol;
    }
}

// The next 64 stream bits, read as the bit reader reads them.
class WordBits {
public:
    explicit WordBits(std::uint64_t word) : word_(word) {}
    std::uint32_t Peek(unsigned n) const { return static_cast<std::uint32_t>(word_ >> (64 - n)); }
    void Skip(unsigned n) {
        word_ <<= n;
        consumed_ += n;
    }
    unsigned Consumed() const { return consumed_; }

private:
    std::uint64_t word_;     // the bits not yet skipped
    unsigned consumed_ = 0;  // bits skipped
};

// How the small table came to hold the distance code of a block.
struct DistanceCase {
    std::string name;                       // the test's name
    std::vector<std::uint8_t> length_code;  // the code-length code built first
    bool single = false;                    // a single-symbol distance code
    unsigned symbol = 0;                    // its symbol (0..15)
    std::vector<std::uint8_t> distance;     // else the distance lengths (all 0: kept)
};

std::vector<DistanceCase> DistanceCases() {
    const unsigned long_codes[] = {13, 0, 12, 1, 11, 2, 10, 3, 9, 4, 8, 5, 7, 6};
    std::vector<DistanceCase> cases = {
        {"ThreeAndFourBits", FullLengthCodeLengths(), false, 0, FullDistanceLengths()},
        {"CodesLongerThanTheTable", FullLengthCodeLengths(), false, 0,
         SkewedLengths(14, long_codes)},
        {"KeptFromTheCodeLengthCode", FullLengthCodeLengths(), false, 0,
         std::vector<std::uint8_t>(14, 0)},
        {"KeptFromALongCodeLengthCode", SkewedLengths(19, long_codes), false, 0,
         std::vector<std::uint8_t>(14, 0)},
    };
    for (unsigned symbol = 0; symbol < 16; ++symbol) {
        cases.push_back(
            {"Single" + std::to_string(symbol), FullLengthCodeLengths(), true, symbol, {}});
    }
    return cases;
}

class HuffmanTableDistanceCodes : public ::testing::TestWithParam<DistanceCase> {};

// For every 8-bit prefix and extra bits of all zeros, all ones and a
// pattern, an entry that is not left to the general read gives the same
// distance from the same number of bits.
TEST_P(HuffmanTableDistanceCodes, TableGivesWhatTheGeneralReadGives) {
    const DistanceCase& c = GetParam();
    const auto tables = std::make_unique<Tables>();
    const CodeLengthCode length_code(tables->small, tables->tree);
    std::copy(c.length_code.begin(), c.length_code.end(), length_code.Lengths().begin());
    ASSERT_TRUE(length_code.Build());
    const DistanceCode code(tables->small, tables->tree);
    if (c.single) {
        code.SetSingleSymbol(static_cast<std::uint16_t>(c.symbol));
    } else {
        std::copy(c.distance.begin(), c.distance.end(), code.Lengths().begin());
        ASSERT_TRUE(code.Build());
    }
    BuildDistanceTable(code, tables->distances);

    unsigned fast = 0;
    for (std::uint64_t prefix = 0; prefix < 256; ++prefix) {
        for (const std::uint64_t rest :
             {std::uint64_t{0}, ~std::uint64_t{0} >> 8, std::uint64_t{0x00B6DB6DB6DB6DB6}}) {
            const std::uint64_t word = prefix << 56 | rest;
            WordBits general(word);
            const unsigned d = code.Decode(general);
            std::uint32_t distance = 1;
            if (d != 0) {
                const unsigned extra = d - 1;
                distance += (std::uint32_t{1} << extra) + (extra == 0 ? 0 : general.Peek(extra));
                general.Skip(extra);
            }
            const DistanceEntry& entry = tables->distances[static_cast<std::size_t>(prefix)];
            if (entry.bits == 0) continue;  // read the general way
            ++fast;
            EXPECT_EQ(entry.bits, general.Consumed()) << prefix;
            EXPECT_EQ(static_cast<std::uint32_t>(word >> entry.shift) + entry.add, distance)
                << prefix << " " << rest;
        }
    }
    // Only tree nodes and the distances that take no bits at all (classes
    // 0 and 1 of a code of no bits) are left to the general read; every
    // other case has entries.
    const bool all_general = c.single && (c.symbol <= 1 || c.symbol >= 14);
    EXPECT_EQ(fast == 0, all_general);
}

INSTANTIATE_TEST_SUITE_P(Lzh, HuffmanTableDistanceCodes, ::testing::ValuesIn(DistanceCases()),
                         CaseName<DistanceCase>);

}  // namespace
}  // namespace linkdb2txt
