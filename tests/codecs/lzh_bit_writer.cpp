/*
 * Turns chosen code lengths, literals and matches into the bits of an -lh5- payload. The block
 * writer sends everything through one shared bit sink, and Header also rebuilds the main and
 * distance codes that Literal and Match then use, so a header has to come before the symbols it
 * describes. Lengths are not checked for forming a proper code, which lets tests build broken
 * tables. Payload puts the declared size in front at the end, whether or not the bits match it.
 */
#include "codecs/lzh_bit_writer.h"

#include <algorithm>
#include <bit>
#include <stdexcept>
#include <utility>

#include "support/little_endian.h"

namespace linkdb2txt::testlib {

void LzhBitWriter::Put(unsigned count, std::uint32_t value) {
    for (unsigned i = count; i-- > 0;) {
        // A byte is added only when a bit is about to go into it, so a count of 0 adds none. It
        // starts as zero, so only one bits need storing: after 3 bits the next one is 0x80 >> 3 =
        // 0x10.
        if (bit_count_ % 8 == 0) bytes_.push_back(0);
        if ((value >> i) & 1) {
            bytes_.back() = static_cast<std::uint8_t>(bytes_.back() | (0x80u >> (bit_count_ % 8)));
        }
        ++bit_count_;
    }
}

std::vector<std::uint8_t> LzhBitWriter::Payload(std::int32_t declared_size) const {
    std::vector<std::uint8_t> payload(4 + bytes_.size());
    WriteLE32(payload.data(), static_cast<std::uint32_t>(declared_size));
    std::copy(bytes_.begin(), bytes_.end(), payload.begin() + 4);
    return payload;
}

LzhCode::LzhCode(std::vector<std::uint8_t> lengths)
    : lengths_(std::move(lengths)), codes_(lengths_.size(), 0) {
    // Walk the lengths in order, each length's first code being one past
    // the previous length's last, doubled.
    std::uint32_t code = 0;
    // Lengths {2, 1, 2} give symbol 1 the code 0, then symbols 0 and 2 the codes 10 and 11. With
    // too many short lengths the code outgrows its width and Put writes just the low bits: {1, 1,
    // 1, 1} sends 0, 1, 0, 1.
    for (unsigned len = 1; len <= 32; ++len) {
        for (std::size_t symbol = 0; symbol < lengths_.size(); ++symbol) {
            if (lengths_[symbol] == len) codes_[symbol] = code++;
        }
        code <<= 1;
    }
}

void LzhCode::Put(LzhBitWriter& out, unsigned symbol) const {
    if (symbol >= lengths_.size()) return;  // a single-symbol code: no bits
    out.Put(lengths_[symbol], codes_[symbol]);
}

// The code space is filled exactly: 2/256 + 508/512 = 1.
std::vector<std::uint8_t> FullMainLengths() {
    std::vector<std::uint8_t> lengths(kLzhMainSymbols, 9);
    lengths[0] = lengths[1] = 8;
    return lengths;
}

// Complete as well: 2/8 + 12/16 = 1.
std::vector<std::uint8_t> FullDistanceLengths() {
    std::vector<std::uint8_t> lengths(kLzhDistanceSymbols, 4);
    lengths[0] = lengths[1] = 3;
    return lengths;
}

// Complete as well: 13/16 + 6/32 = 1.
std::vector<std::uint8_t> FullLengthCodeLengths() {
    std::vector<std::uint8_t> lengths(kLzhLengthSymbols, 5);
    for (unsigned i = 0; i <= 12; ++i) lengths[i] = 4;
    return lengths;
}

std::vector<std::uint8_t> SkewedLengths(unsigned count, std::span<const unsigned> symbols) {
    std::vector<std::uint8_t> lengths(count, 0);
    for (std::size_t i = 0; i < symbols.size(); ++i) {
        // Three symbols get 1, 2, 2. A lone symbol gets 0, which is no code at all, so use
        // LzhHeaderCode::Single for that.
        const std::size_t len = i + 1 < symbols.size() ? i + 1 : i;
        lengths.at(symbols[i]) = static_cast<std::uint8_t>(len);
    }
    return lengths;
}

void LzhBlockWriter::SmallLengths(const LzhHeaderCode& code, unsigned count_bits,
                                  bool zero_run_after_third) {
    if (code.single) {
        out_.Put(count_bits, 0);
        out_.Put(count_bits, code.symbol);
        return;
    }
    const auto& lengths = code.lengths;
    out_.Put(count_bits, static_cast<std::uint32_t>(lengths.size()));
    std::size_t i = 0;
    while (i < lengths.size()) {
        const unsigned len = lengths[i++];
        if (len < 7) {
            out_.Put(3, len);
        } else {
            // Length 7 is sent as 111 0, length 9 as 111 110.
            out_.Put(3, 7);
            for (unsigned k = 7; k < len; ++k) out_.Put(1, 1);
            out_.Put(1, 0);
        }
        if (zero_run_after_third && i == 3) {
            std::size_t zeros = 0;
            // Positions past the end count as zeros, so a list of exactly three lengths sends 3.
            // Stopping at position 6 keeps the count within its 2 bits.
            while (i + zeros < 6 && (i + zeros >= lengths.size() || lengths[i + zeros] == 0)) {
                ++zeros;
            }
            out_.Put(2, static_cast<std::uint32_t>(zeros));
            i += zeros;
        }
    }
}

void LzhBlockWriter::MainLengths(const LzhHeaderCode& main, const LzhHeaderCode& length_code) {
    if (main.single) {
        out_.Put(9, 0);
        out_.Put(9, main.symbol);
        return;
    }
    const LzhCode code(length_code.single ? std::vector<std::uint8_t>{} : length_code.lengths);
    const auto& lengths = main.lengths;
    out_.Put(9, static_cast<std::uint32_t>(lengths.size()));
    std::size_t i = 0;
    while (i < lengths.size()) {
        const unsigned len = lengths[i++];
        if (len != 0) {
            // Symbols 0 to 2 of the length code stand for zero runs, so a real length is shifted
            // by 2: length 8 goes out as symbol 10.
            code.Put(out_, len + 2);
            continue;
        }
        std::size_t zeros = 1;
        while (i < lengths.size() && lengths[i] == 0) ++i, ++zeros;
        if (zeros <= 2) {
            for (std::size_t k = 0; k < zeros; ++k) code.Put(out_, 0);
        } else if (zeros <= 18) {
            code.Put(out_, 1);
            // Runs of 3 to 18 fit the 4-bit field as 0 to 15.
            out_.Put(4, static_cast<std::uint32_t>(zeros - 3));
        } else if (zeros == 19) {
            // 19 falls between the two run forms, so it is split into a single zero and a run of
            // 18.
            code.Put(out_, 0);
            code.Put(out_, 1);
            out_.Put(4, 15);
        } else {
            code.Put(out_, 2);
            // The 9-bit field starts at 20, so a run of 509 zeros is sent as 489.
            out_.Put(9, static_cast<std::uint32_t>(zeros - 20));
        }
    }
}

void LzhBlockWriter::Header(std::uint16_t symbols, const LzhHeaderCode& length_code,
                            const LzhHeaderCode& main, const LzhHeaderCode& distance) {
    out_.Put(16, symbols);
    // The length code goes first because the main lengths are written with it.
    SmallLengths(length_code, 5, true);
    MainLengths(main, length_code);
    SmallLengths(distance, 4, false);
    main_ = LzhCode(main.single ? std::vector<std::uint8_t>{} : main.lengths);
    // A distance count may send a fifteenth length; decoders read it and
    // build the code from the first 14.
    std::vector<std::uint8_t> distance_lengths =
        distance.single ? std::vector<std::uint8_t>{} : distance.lengths;
    if (distance_lengths.size() > kLzhDistanceSymbols) distance_lengths.resize(kLzhDistanceSymbols);
    distance_ = LzhCode(std::move(distance_lengths));
}

void LzhBlockWriter::Literal(std::uint8_t byte) const { main_.Put(out_, byte); }

void LzhBlockWriter::Match(unsigned length, unsigned distance) const {
    // These limits keep the symbols inside their alphabets: length 3 is main symbol 256 and length
    // 256 is 509, the last; distance 8191 is class 13, also the last.
    if (length < 3 || length > 256 || distance > 8191) throw std::invalid_argument("match");
    main_.Put(out_, length + kLzhLengthBias);
    // Class c > 0 covers 2^(c-1) .. 2^c - 1 and is followed by the c - 1
    // bits below the top one.
    const auto cls = static_cast<unsigned>(std::bit_width(distance));
    distance_.Put(out_, cls);
    // Distance 5 is class 3 followed by the 2 bits 01; distances 0 and 1 are told by their class
    // alone.
    if (cls > 1) out_.Put(cls - 1, distance - (1u << (cls - 1)));
}

std::vector<std::uint8_t> LongRunPayload(std::span<const std::uint8_t> prefix, std::int32_t total) {
    // An empty prefix would leave no byte to repeat, and its count field of 0 would mean 65536
    // symbols. The sign is tested before the cast, which would turn a negative total into a huge
    // size.
    if (prefix.empty() || prefix.size() > 65535 || total < 0 ||
        static_cast<std::size_t>(total) < prefix.size()) {
        throw std::invalid_argument("long run");
    }
    // A block's count field holds 1..65535, and 0 for 65536 symbols.
    constexpr std::size_t kBlockSymbols = 65536;
    constexpr unsigned kLongestMatch = 256;
    LzhBitWriter bits;
    LzhBlockWriter block(bits);
    block.Header(
        static_cast<std::uint16_t>(prefix.size()), LzhHeaderCode::Lengths(FullLengthCodeLengths()),
        LzhHeaderCode::Lengths(FullMainLengths()), LzhHeaderCode::Lengths(FullDistanceLengths()));
    for (const std::uint8_t byte : prefix) block.Literal(byte);
    // The last match of the last block is cut at the declared size.
    std::size_t left = static_cast<std::size_t>(total) - prefix.size();
    while (left > 0) {
        // Rounded up so the matches cover what is left: 999 bytes take 4 matches, which reach
        // 1024.
        const std::size_t symbols =
            std::min(kBlockSymbols, (left + kLongestMatch - 1) / kLongestMatch);
        // A full block wraps to 0 in the count field. All three codes are single, so the header
        // alone stands for its matches and no Match call follows.
        block.Header(static_cast<std::uint16_t>(symbols % kBlockSymbols), LzhHeaderCode::Single(0),
                     LzhHeaderCode::Single(kLzhLengthBias + kLongestMatch),
                     LzhHeaderCode::Single(0));
        // The last block may cover more than is left; the min stops the unsigned count from
        // wrapping.
        left -= std::min(left, symbols * kLongestMatch);
    }
    return bits.Payload(total);
}

}  // namespace linkdb2txt::testlib
