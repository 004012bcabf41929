// Block headers and the symbol loop of the -lh5- decoder.
#include "codecs/lzh_block_decoder.h"

#include <algorithm>
#include <cstring>

#include "codecs/codec_error.h"

namespace linkdb2txt {
namespace {

// Main symbols below 256 are literals.
constexpr unsigned kNumLiterals = 256;
// A main symbol c >= 256 copies c - kMatchLengthBias bytes (256 gives 3).
constexpr unsigned kMatchLengthBias = 253;
// Widths of the symbol counts at the start of each code in a block header.
constexpr unsigned kMainCountBits = 9;
constexpr unsigned kDistanceCountBits = 4;
constexpr unsigned kCodeLengthCodeCountBits = 5;
// Width of a block's symbol count; 0 stands for 65536.
constexpr unsigned kBlockSizeBits = 16;
constexpr std::uint32_t kBlockSizeOfZero = 65536;
// After the third code-length code length comes a 2-bit count of zero
// lengths that follow it (the encoder's shortcut for unused symbols 3..5).
constexpr unsigned kCodeLengthCodeZeroRunAfter = 3;
constexpr unsigned kCodeLengthCodeZeroRunBits = 2;
// The distance code has no such shortcut; i never equals 0 after a length.
constexpr unsigned kNoZeroRun = 0;
// A code-length code length is 3 bits, 7 meaning "7 plus one for every 1
// bit that follows, up to a 0 bit".
constexpr unsigned kCodeLengthFieldBits = 3;
constexpr unsigned kCodeLengthEscape = 7;
// Main code zero runs: symbol 0 is one zero, symbol 1 a 4-bit count + 3,
// symbol 2 a 9-bit count + 20; the code lengths proper start at symbol 3.
constexpr unsigned kShortRunBits = 4;
constexpr unsigned kShortRunBase = 3;
constexpr unsigned kLongRunBits = 9;
constexpr unsigned kLongRunBase = 20;
constexpr unsigned kCodeLengthSymbolBias = 2;

// Most bits one symbol takes: a main code and a distance code of up to 16
// bits each, and up to 12 extra bits.  A refill leaves more (kRefillBits).
constexpr unsigned kMaxExtraBits = kNumDistanceSymbols - 2;
constexpr unsigned kMostSymbolBits = 2 * kMaxCodeLength + kMaxExtraBits;
static_assert(kMostSymbolBits <= LzhBitReader::kRefillBits);

// Symbols decoded with every check between two looks at whether a run
// fits: where the input buffer is a few bytes long, the look would cost as
// much as the symbol.
constexpr std::uint32_t kCarefulSymbols = 16;

// One match distance minus one: the class from the distance code, then the
// class's extra bits.  Enough bits remain from the refill before the main
// symbol.
template <class Bits>
[[gnu::always_inline]] inline std::size_t DecodeDistance(Bits& in, const DistanceCode& code) {
    const unsigned d = code.Decode(in);
    if (d == 0) return 0;
    const unsigned extra = d - 1;
    const std::size_t distance = (std::size_t{1} << extra) + in.PeekUpTo(extra);
    in.Skip(extra);
    return distance;
}

// The next 64 stream bits, read as the bit reader reads them, for a slow
// path that takes a copy of the bits instead of the reader.
class WordBits {
public:
    explicit WordBits(std::uint64_t word) : word_(word) {}
    std::uint32_t Peek(unsigned n) const { return static_cast<std::uint32_t>(word_ >> (64 - n)); }
    std::uint32_t PeekUpTo(unsigned n) const {
        return static_cast<std::uint32_t>((word_ >> 1) >> (63 - n));
    }
    void Skip(unsigned n) {
        word_ <<= n;
        consumed_ += n;
    }
    // Bits skipped so far.
    unsigned Consumed() const { return consumed_; }

private:
    std::uint64_t word_;     // the bits not yet skipped, next one at bit 63
    unsigned consumed_ = 0;  // bits skipped
};

// A distance and the bits that gave it.
struct ReadDistance {
    std::uint32_t distance;  // bytes back
    unsigned bits;           // bits it took
};

// One match distance the general way, from the next 64 stream bits
// (DecodeDistance on a copy of them): out of line, and given the bits and
// not the reader, so that the decoder's reader stays in registers.
[[gnu::noinline]] ReadDistance DecodeDistanceFromWord(std::uint64_t word,
                                                      const DistanceCode& code) {
    WordBits bits(word);
    const std::size_t distance = DecodeDistance(bits, code) + 1;
    return {static_cast<std::uint32_t>(distance), bits.Consumed()};
}

// One match distance (bytes back) through the distance table: the code and
// its extra bits in one lookup and one shift (huffman_table.h).
[[gnu::always_inline]] inline std::size_t DecodeDistanceFast(LzhBitReader& in,
                                                             const DistanceEntry* table,
                                                             const DistanceCode& code) {
    const DistanceEntry& entry = table[in.Peek(kSmallTableBits)];
    const unsigned bits = entry.bits;
    if (bits == 0) [[unlikely]] {
        const ReadDistance read = DecodeDistanceFromWord(in.Bits(), code);
        in.Skip(read.bits);
        return read.distance;
    }
    const std::uint32_t distance = in.PeekShifted(entry.shift) + entry.add;
    in.Skip(bits);
    return distance;
}

}  // namespace

// Lengths of the code-length code or of the distance code: a count, then
// per symbol a 3-bit length with the escape above (the code-length code
// also has its zero run after the third length).  A count of 0 is followed
// by the single symbol instead.
//
// The lengths go into the table both codes share, which has room for 19.
// Only a count past that room is refused: the distance code has 14 symbols
// but its 4-bit count reaches 15, and a fifteenth length is read (its bits
// consumed), stored past the code's symbols and ignored, since the code is
// built from its first 14 lengths.  So a length above 16 fails only where
// the code is built from it.
template <class SmallCode>
void LzhDecoder::ReadSmallLengths(SmallCode code, unsigned count_bits, unsigned zero_run_after) {
    std::uint8_t* const lengths = small_.lengths.data();
    const auto room = static_cast<unsigned>(small_.lengths.size());
    const auto symbols = static_cast<unsigned>(code.Lengths().size());
    const unsigned n = in_.Get(count_bits);
    if (n == 0) {
        code.SetSingleSymbol(static_cast<std::uint16_t>(in_.Get(count_bits)));
        return;
    }
    if (n > room) ThrowCompressedFileCorrupt(LzhFault::kCountPastAlphabet);
    unsigned i = 0;
    while (i < n) {
        in_.Refill();
        const std::uint32_t top16 = in_.Peek(16);
        unsigned len = top16 >> (16 - kCodeLengthFieldBits);
        if (len == kCodeLengthEscape) {
            // At most 13 more 1 bits fit in the 16 bits looked at: up to 20.
            for (std::uint32_t bit = std::uint32_t{1} << 12; (top16 & bit) != 0; bit >>= 1) ++len;
        }
        in_.Skip(len < kCodeLengthEscape ? kCodeLengthFieldBits : len - kCodeLengthFieldBits);
        lengths[i++] = static_cast<std::uint8_t>(len);
        if (i == zero_run_after) {
            // An encoder writes 3 here when the count itself is 3, so the
            // run may pass the count; it can never pass the table.
            const unsigned zeros = in_.Get(kCodeLengthCodeZeroRunBits);
            if (zeros > room - i) ThrowCompressedFileCorrupt(LzhFault::kZeroRunPastAlphabet);
            std::fill_n(lengths + i, zeros, std::uint8_t{0});
            i += zeros;
        }
    }
    if (i < symbols) std::fill(lengths + i, lengths + symbols, std::uint8_t{0});
    if (!code.Build()) ThrowCompressedFileCorrupt(LzhFault::kNoPrefixCode);
}

// Lengths of the main code, each a symbol of the code-length code: a
// length, or a run of zero lengths.
void LzhDecoder::ReadMainLengths() {
    const MainCode code = MainCodeView();
    const CodeLengthCode code_length_code = CodeLengthCodeView();
    const auto lengths = code.Lengths();
    const unsigned n = in_.Get(kMainCountBits);
    if (n == 0) {
        code.SetSingleSymbol(static_cast<std::uint16_t>(in_.Get(kMainCountBits)));
        return;
    }
    if (n > kNumMainSymbols) ThrowCompressedFileCorrupt(LzhFault::kCountPastAlphabet);
    unsigned i = 0;
    while (i < n) {
        in_.Refill();
        const unsigned c = code_length_code.Decode(in_);
        if (c <= kCodeLengthSymbolBias) {
            unsigned zeros = 1;
            if (c == 1) zeros = in_.Get(kShortRunBits) + kShortRunBase;
            if (c == 2) zeros = in_.Get(kLongRunBits) + kLongRunBase;
            if (zeros > kNumMainSymbols - i) {
                ThrowCompressedFileCorrupt(LzhFault::kZeroRunPastAlphabet);
            }
            std::fill_n(lengths.data() + i, zeros, std::uint8_t{0});
            i += zeros;
        } else {
            lengths[i++] = static_cast<std::uint8_t>(c - kCodeLengthSymbolBias);
        }
    }
    std::fill(lengths.data() + i, lengths.data() + lengths.size(), std::uint8_t{0});
    if (!code.Build()) ThrowCompressedFileCorrupt(LzhFault::kNoPrefixCode);
}

void LzhDecoder::ReadBlockHeader() {
    try {
        block_left_ = in_.Get(kBlockSizeBits);
        if (block_left_ == 0) block_left_ = kBlockSizeOfZero;
        ReadSmallLengths(CodeLengthCodeView(), kCodeLengthCodeCountBits,
                         kCodeLengthCodeZeroRunAfter);
        ReadMainLengths();
        ReadSmallLengths(DistanceCodeView(), kDistanceCountBits, kNoZeroRun);
        // A header read partly from beyond the end of the input would set up
        // codes from zero bits, which then cost no bits per symbol at all.
        in_.CheckWithinInput();
    } catch (const ECompressedStreamCorrupt&) {
        // Lengths read from the zero bits past the end break a rule only
        // because the stream is cut: that is the fault to name.
        in_.CheckWithinInput();
        throw;
    }
    BuildDistanceTable(DistanceCodeView(), distances_);
}

namespace {

// Decodes one symbol after a refill and writes it: a literal, or a match
// whose copy is fast (below the cursor's FastLimit) or careful.
template <bool kFast>
[[gnu::always_inline]] inline void DecodeSymbol(LzhBitReader& in, OutputCursor& cursor,
                                                const MainCode& main_code,
                                                const DistanceCode& distance_code,
                                                const DistanceEntry* distances) {
    unsigned c = main_code.Lookup(in);
    if (c >= kNumLiterals) {
        if (c >= kNumMainSymbols) [[unlikely]] {
            c = main_code.Walk(in, c);
            if (c < kNumLiterals) {
                cursor.PutLiteral(static_cast<std::uint8_t>(c));
                return;
            }
        }
        const std::size_t distance = DecodeDistanceFast(in, distances, distance_code);
        if constexpr (kFast) {
            cursor.CopyMatchFast(distance, c - kMatchLengthBias);
        } else {
            cursor.CopyMatch(distance, c - kMatchLengthBias);
        }
        return;
    }
    cursor.PutLiteral(static_cast<std::uint8_t>(c));
}

// A run of up to `run` symbols that need no checks but the run's end:
// refills from the input buffer alone (run is at most the reader's
// BufferRefills), within the block (and at most its symbols left), and
// matches below the cursor's bounds (up to fast_stop, at most its
// FastLimit).  A refill is made only when the bits left might not hold a
// whole symbol: after most literals they do.  Returns the symbols decoded.
// Inline, on the decoder's own locals: where the input buffer is small the
// runs are short, and copying the reader and the cursor in and out of a
// function of its own would cost more than the run.
[[gnu::always_inline]] inline std::size_t DecodeRun(LzhBitReader& in, OutputCursor& cursor,
                                                    std::size_t run, const std::uint8_t* fast_stop,
                                                    const MainCode& main_code,
                                                    const DistanceCode& distance_code,
                                                    const DistanceEntry* distances) {
    std::size_t left = run;
    do {
        if (in.ValidBits() < kMostSymbolBits) in.RefillFromBuffer();
        DecodeSymbol<true>(in, cursor, main_code, distance_code, distances);
    } while (--left != 0 && cursor.Before(fast_stop));
    return run - left;
}

}  // namespace

void LzhDecoder::DecodeUntil(OutputCursor& out, std::size_t stop) {
    // The hot state lives in locals: stores to the output may alias any
    // member, which would otherwise force reloads after every byte.
    LzhBitReader in = in_;
    std::uint32_t block_left = block_left_;
    OutputCursor cursor = out;
    const MainCode main_code = MainCodeView();
    const DistanceCode distance_code = DistanceCodeView();
    const DistanceEntry* const distances = distances_.data();
    const std::uint8_t* const stop_at = cursor.At(stop);
    const std::uint8_t* const fast_stop = cursor.At(std::min(stop, cursor.FastLimit()));

    while (cursor.Before(stop_at)) {
        if (block_left == 0) {
            in_ = in;
            ReadBlockHeader();
            in = in_;
            block_left = block_left_;
        }
        const std::size_t run = std::min<std::size_t>(block_left, in.BufferRefills());
        if (run != 0 && cursor.Before(fast_stop)) {
            block_left -= static_cast<std::uint32_t>(
                DecodeRun(in, cursor, run, fast_stop, main_code, distance_code, distances));
            continue;
        }
        // Near the end of the input buffer, of the output or of the
        // decoded size: symbols with every check, a few of them before the
        // next look at whether a run fits.
        std::uint32_t careful = std::min(block_left, kCarefulSymbols);
        block_left -= careful;
        do {
            in.Refill();
            DecodeSymbol<false>(in, cursor, main_code, distance_code, distances);
        } while (--careful != 0 && cursor.Before(stop_at));
        block_left += careful;
    }

    // The last symbols decoded may have consumed bits past the end with no
    // refill after them; the decoded size is only reached with real bits.
    in.CheckWithinInput();
    in_ = in;
    block_left_ = block_left;
    out = cursor;
}

}  // namespace linkdb2txt
