// -lh5- decoding.
//
// The bit stream is a sequence of blocks.  Each block starts with its symbol
// count and three canonical Huffman codes, given as code lengths: first the
// code-length code, then (coded with it) the main code over literals and
// match lengths, then the distance code.  Every symbol of the block then
// comes from the main code; a match symbol is followed by a distance class
// from the distance code and the class's extra bits.
//
// Decoded bytes go straight to their final place (the caller's stream, or a
// piece buffer when streaming) and earlier output serves as the window, so
// nothing is copied twice.  The historical decoder worked in 8 KiB chunks of
// a circular window; a match source r - d - 1 modulo 8192 is, in linear
// output, simply the byte d + 1 positions back, and positions before the
// start read as the zero bytes the window began with.
#include "codecs/lzh_decoder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstring>
#include <new>
#include <vector>

#include "codecs/codec_error.h"
#include "support/little_endian.h"

namespace linkdb2txt {
namespace {

// Distances are 13 bits: a match reaches at most 8192 bytes back.
constexpr std::size_t kWindowSize = 8192;
// Main code: 256 literals, then match lengths 3..256 as symbols 256..509.
constexpr unsigned kNumMainSymbols = 510;
constexpr unsigned kNumLiterals = 256;
// A main symbol c >= 256 copies c - kLengthBias bytes (256 gives 3).
constexpr unsigned kLengthBias = 253;
// Distance code: class 0 is distance 0 and class c > 0 covers 2^(c-1) ..
// 2^c - 1 through c - 1 extra bits, so 14 classes reach 8191.
constexpr unsigned kNumDistanceSymbols = 14;
// Code-length code: 0..2 are runs of zero lengths, 3..18 lengths 1..16.
constexpr unsigned kNumLengthSymbols = 19;
// Widths of the symbol counts at the start of each code in a block header.
constexpr unsigned kMainCountBits = 9;
constexpr unsigned kDistanceCountBits = 4;
constexpr unsigned kLengthCountBits = 5;
// Width of a block's symbol count; 0 stands for 65536.
constexpr unsigned kBlockSizeBits = 16;
constexpr std::uint32_t kBlockSizeOfZero = 65536;
// After the third code-length code length comes a 2-bit count of zero
// lengths that follow it (the encoder's shortcut for unused symbols 3..5).
constexpr unsigned kLengthCodeZeroRunAfter = 3;
constexpr unsigned kLengthCodeZeroRunBits = 2;
// The distance code has no such shortcut; i never equals 0 after a length.
constexpr unsigned kNoZeroRun = 0;
// A code-length code length is 3 bits, 7 meaning "7 plus one for every 1
// bit that follows, up to a 0 bit".
constexpr unsigned kLengthEscape = 7;
// Main code zero runs: symbol 0 is one zero, symbol 1 a 4-bit count + 3,
// symbol 2 a 9-bit count + 20; the code lengths proper start at symbol 3.
constexpr unsigned kShortRunBits = 4;
constexpr unsigned kShortRunBase = 3;
constexpr unsigned kLongRunBits = 9;
constexpr unsigned kLongRunBase = 20;
constexpr unsigned kLengthSymbolBias = 2;
// Codes are canonical with lengths up to 16: the whole code space is 2^16.
constexpr unsigned kMaxCodeLength = 16;
constexpr std::uint32_t kCodeSpace = std::uint32_t{1} << kMaxCodeLength;
// Direct lookup widths; longer codes continue in a binary tree.
constexpr unsigned kMainTableBits = 12;
constexpr unsigned kSmallTableBits = 8;
// Tree nodes are numbered after the symbols.  A complete code over 510
// symbols has fewer than 510 inner nodes, so 2*510-1 slots hold any tree.
constexpr unsigned kTreeSize = 2 * kNumMainSymbols - 1;
// Longest walk below a table entry: one step per code bit past the table
// in a table built for its code, and at most twice that when a distance
// lookup goes through a table kept from the code-length code (see
// WalkTree).  Walks cannot go round in circles: within a tree every child
// is numbered above its parent, and the one way from one tree into another
// (code-length symbols 14..18 read as distance nodes) leads to numbers the
// code-length trees never use.  The bound only makes the end evident.
constexpr unsigned kMaxWalkSteps = 2 * kMaxCodeLength;
// A match may carry decoding up to 255 bytes past the point where a piece
// of output was meant to stop, and the 8-byte copy loop writes up to 7
// bytes past a match: the room kept after every piece.
constexpr std::size_t kMaxMatch = 256;
constexpr std::size_t kCopyWord = 8;
constexpr std::size_t kOverrun = kMaxMatch + kCopyWord;
// The bit reader keeps at least this many bits after a refill: enough for
// one main symbol (16), a distance class (16) and its extra bits (12).
constexpr unsigned kRefillBits = 56;
// Output reserved up front at most: real data rarely expands more than
// 32-fold, and a declared size beyond that in a short payload is taken on
// trust only as the bytes arrive (S may claim 2 GiB in a 20-byte file).
constexpr std::size_t kReserveRatio = 32;
constexpr std::size_t kReserveExtra = std::size_t{1} << 20;
// Output produced between checks of the stream's room when the reserve is
// used up; the stream itself doubles, so this only bounds each step.
constexpr std::size_t kGrowthPiece = std::size_t{256} << 10;
// Piece size when streaming: large enough to make the sink calls rare,
// small enough to stay in the second-level cache.
constexpr std::size_t kStreamPiece = std::size_t{128} << 10;

[[noreturn]] void Corrupt() { throw ECodecError(kCompressedFileCorrupt); }

// MSB-first bit reader.  bits_ holds the next stream bits at its top.  Past
// the end of the input it hands out zero bits, so that a lookup may peek
// further ahead than the code it finds; consuming one of them, though,
// means the stream was cut, since an encoder flushes its last partial byte
// and a whole stream never needs a bit past its end.  Only the slow refill
// runs within 8 bytes of the end, so it alone hands out (and counts) those
// zero bits.  It checks on every call, and the decoder at the end of every
// block header and chunk, so decoding stops within a symbol of the end
// while the fast path stays as it was.
class BitReader {
public:
    explicit BitReader(std::span<const std::uint8_t> input)
        : next_(input.data()), end_(input.data() + input.size()) {}

    // Tops the buffer up to at least kRefillBits valid bits.
    void Refill() {
        if (end_ - next_ >= 8) {
            // Loads 8 bytes and keeps the whole bytes that fit; bits below
            // the count are the following stream bits, so reloading them
            // later ORs in the same values.
            std::uint64_t word;
            std::memcpy(&word, next_, sizeof word);
            if constexpr (std::endian::native == std::endian::little) {
                word = __builtin_bswap64(word);
            }
            bits_ |= word >> count_;
            next_ += (63 - count_) >> 3;
            count_ |= kRefillBits;
        } else {
            RefillSlow();
        }
    }
    // The next n bits, 1 <= n <= 32, without consuming them.
    std::uint32_t Peek(unsigned n) const { return static_cast<std::uint32_t>(bits_ >> (64 - n)); }
    // The same for 0 <= n <= 32 (0 gives 0).
    std::uint32_t PeekUpTo(unsigned n) const {
        return static_cast<std::uint32_t>((bits_ >> 1) >> (63 - n));
    }
    // Consumes n <= count bits.
    void Skip(unsigned n) {
        bits_ <<= n;
        count_ -= n;
    }
    // Reads n <= 16 bits (0 gives 0).
    std::uint32_t Get(unsigned n) {
        Refill();
        const std::uint32_t value = PeekUpTo(n);
        Skip(n);
        return value;
    }
    // Raises the corrupt-stream error once a bit past the end of the input
    // has been consumed.  The made-up zero bits are the last phantom_ of the
    // count_ valid ones, so some were consumed exactly when fewer remain.
    void CheckWithinInput() const {
        if (phantom_ > count_) Corrupt();
    }

private:
    void RefillSlow() {
        // The bits consumed since the last refill may have run past the end.
        CheckWithinInput();
        while (count_ < kRefillBits) {
            if (next_ != end_) {
                bits_ |= std::uint64_t{*next_++} << (kRefillBits - count_);
            } else {
                phantom_ += 8;  // past the end: the bits are already zero
            }
            count_ += 8;
        }
    }

    const std::uint8_t* next_;  // next byte not yet in bits_
    const std::uint8_t* end_;   // end of the compressed bytes
    std::uint64_t bits_ = 0;    // pending bits, next one at bit 63
    unsigned count_ = 0;        // valid bits at the top of bits_
    // Zero bits added past the end of the input; at most count_ after every
    // refill that did not throw, so it never exceeds 64.
    unsigned phantom_ = 0;
};

// Everything a block header sets up.  A header may leave a code with all
// lengths zero, and then the table keeps what it held before: the tables
// live as long as the stream and start zeroed (every entry symbol 0).
struct CodeTables {
    // Main symbol (or tree node >= 510) for each 12-bit prefix.
    std::array<std::uint16_t, std::size_t{1} << kMainTableBits> main_table{};
    // Main code length per symbol, 0 for an unused one.
    std::array<std::uint8_t, kNumMainSymbols> main_lengths{};
    // Symbol (or node) per 8-bit prefix, shared by the code-length code and
    // the distance code as the format's decoders have always done: a block
    // with no distance lengths decodes distances with whatever it holds.
    std::array<std::uint16_t, std::size_t{1} << kSmallTableBits> small_table{};
    // Code lengths of the code-length code or, once read, the distance code.
    std::array<std::uint8_t, kNumLengthSymbols> small_lengths{};
    // Children of tree nodes, shared by all three codes; 0 means empty
    // while a table is built (and is symbol 0 once it is complete).
    std::array<std::uint16_t, kTreeSize> left{};
    std::array<std::uint16_t, kTreeSize> right{};
};

class LzhDecoder {
public:
    explicit LzhDecoder(std::span<const std::uint8_t> bits) : in_(bits) {}

    // Decodes symbols into out while pos < stop and returns the new
    // position.  out[floor, pos) is earlier output; positions before floor
    // read as the zero bytes the window starts with.  A match is cut at
    // end (where the decoded size ends); stop <= end <= limit, and no byte
    // at or past limit is written.
    std::size_t DecodeChunk(std::uint8_t* out, std::size_t pos, std::size_t floor, std::size_t stop,
                    std::size_t end, std::size_t limit);

private:
    void ReadBlockHeader();
    void ReadSmallLengths(unsigned count, unsigned count_bits, unsigned zero_run_after);
    void ReadMainLengths();
    bool MakeTable(unsigned num_symbols, const std::uint8_t* lengths, unsigned table_bits,
                    std::uint16_t* table);
    unsigned WalkTree(unsigned c, unsigned num_symbols, std::uint32_t top16,
                      std::uint32_t mask) const;
    // One main-code symbol: a table lookup on the top 12 bits, and a tree
    // walk for the longer codes.  The caller has refilled the reader.
    [[gnu::always_inline]] unsigned DecodeSymbol(BitReader& in, const std::uint16_t* table,
                                                 const std::uint8_t* lengths) const {
        unsigned c = table[in.Peek(kMainTableBits)];
        if (c >= kNumMainSymbols) {
            c = WalkTree(c, kNumMainSymbols, in.Peek(16),
                         std::uint32_t{1} << (15 - kMainTableBits));
        }
        in.Skip(lengths[c]);
        return c;
    }
    // One match distance: the class from the distance code (8-bit lookup,
    // then the tree), then the class's extra bits.  Enough bits remain
    // from the refill before the symbol.
    [[gnu::always_inline]] std::size_t DecodeDistance(BitReader& in, const std::uint16_t* table,
                                                      const std::uint8_t* lengths) const {
        unsigned d = table[in.Peek(kSmallTableBits)];
        if (d >= kNumDistanceSymbols) {
            d = WalkTree(d, kNumDistanceSymbols, in.Peek(16),
                         std::uint32_t{1} << (15 - kSmallTableBits));
        }
        in.Skip(lengths[d]);
        if (d == 0) return 0;
        const unsigned extra = d - 1;
        const std::size_t distance = (std::size_t{1} << extra) + in.PeekUpTo(extra);
        in.Skip(extra);
        return distance;
    }
    static void CopyFromBeforeStart(std::uint8_t* out, std::size_t pos, std::size_t floor,
                                    std::size_t distance, std::size_t length);

    BitReader in_;                  // the compressed bits
    CodeTables t_;                  // codes of the current block
    std::uint32_t block_left_ = 0;  // symbols left in the block
};

// Builds the lookup table (and the tree below it for codes longer than
// table_bits) of a canonical code: codes are handed out in order of length
// and within a length in symbol order.  Returns false when the lengths do
// not describe a complete code.
bool LzhDecoder::MakeTable(unsigned num_symbols, const std::uint8_t* lengths,
                            unsigned table_bits, std::uint16_t* table) {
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
            // The code's top table_bits bits pick the entry, each further
            // bit a child, 1 to the right.
            std::uint32_t code = start[len];
            std::uint16_t* slot = &table[code >> shift];
            for (unsigned step = len - table_bits; step != 0; --step) {
                if (*slot == 0) {
                    if (next_node >= kTreeSize) return false;
                    t_.left[next_node] = 0;
                    t_.right[next_node] = 0;
                    *slot = static_cast<std::uint16_t>(next_node++);
                } else if (*slot < num_symbols) {
                    return false;  // a path runs through a leaf: not a prefix code
                }
                slot = (code & mask) != 0 ? &t_.right[*slot] : &t_.left[*slot];
                code <<= 1;
            }
            *slot = value;
        }
        start[len] = next_code;
    }
    return true;
}

// Follows the tree from node c, testing bits of top16 from mask downwards;
// past the last bit the walk goes left, as the historical 16-bit decoders
// did.  In a table built for its code the walk ends within the code's bits.
// Tables and trees outlive blocks, and the small table serves two codes, so
// a block whose distance code has only zero lengths looks distances up in
// the code-length code's table: a walk there ends on a code-length symbol,
// and symbols 14..18 are, for the distance code, nodes of the last
// distance tree, which then continues the walk.
unsigned LzhDecoder::WalkTree(unsigned c, unsigned num_symbols, std::uint32_t top16,
                              std::uint32_t mask) const {
    // Every table entry and child is a symbol, a node below kTreeSize or a
    // single-symbol value below 2^9, so c always indexes the tree arrays.
    for (unsigned steps = 0; c >= num_symbols; ++steps) {
        if (steps == kMaxWalkSteps) Corrupt();
        c = (top16 & mask) != 0 ? t_.right[c] : t_.left[c];
        mask >>= 1;
    }
    return c;
}

// Lengths of the code-length code or of the distance code.
void LzhDecoder::ReadSmallLengths(unsigned count, unsigned count_bits,
                                  unsigned zero_run_after) {
    auto& lengths = t_.small_lengths;
    const unsigned n = in_.Get(count_bits);
    if (n == 0) {
        // A single symbol, coded with no bits at all.
        const auto only = static_cast<std::uint16_t>(in_.Get(count_bits));
        std::fill_n(lengths.begin(), count, std::uint8_t{0});
        t_.small_table.fill(only);
        return;
    }
    if (n > count) Corrupt();
    unsigned i = 0;
    while (i < n) {
        in_.Refill();
        const std::uint32_t top16 = in_.Peek(16);
        unsigned len = top16 >> 13;
        if (len == kLengthEscape) {
            // At most 13 more 1 bits fit in the 16 bits looked at: up to 20.
            for (std::uint32_t bit = std::uint32_t{1} << 12; (top16 & bit) != 0; bit >>= 1) ++len;
        }
        if (len > kMaxCodeLength) Corrupt();
        in_.Skip(len < kLengthEscape ? 3 : len - 3);
        lengths[i++] = static_cast<std::uint8_t>(len);
        if (i == zero_run_after) {
            // An encoder writes 3 here when the count itself is 3, so the
            // run may pass the count; it can never pass the table.
            const unsigned zeros = in_.Get(kLengthCodeZeroRunBits);
            if (zeros > count - i) Corrupt();
            std::fill_n(lengths.begin() + i, zeros, std::uint8_t{0});
            i += zeros;
        }
    }
    std::fill(lengths.begin() + i, lengths.begin() + count, std::uint8_t{0});
    if (!MakeTable(count, lengths.data(), kSmallTableBits, t_.small_table.data())) Corrupt();
}

// Lengths of the main code, coded with the code-length code.
void LzhDecoder::ReadMainLengths() {
    auto& lengths = t_.main_lengths;
    const unsigned n = in_.Get(kMainCountBits);
    if (n == 0) {
        const auto only = static_cast<std::uint16_t>(in_.Get(kMainCountBits));
        lengths.fill(0);
        t_.main_table.fill(only);
        return;
    }
    if (n > kNumMainSymbols) Corrupt();
    unsigned i = 0;
    while (i < n) {
        in_.Refill();
        const std::uint32_t top16 = in_.Peek(16);
        unsigned c = t_.small_table[top16 >> (16 - kSmallTableBits)];
        if (c >= kNumLengthSymbols) {
            c = WalkTree(c, kNumLengthSymbols, top16, std::uint32_t{1} << (15 - kSmallTableBits));
        }
        in_.Skip(t_.small_lengths[c]);
        if (c <= kLengthSymbolBias) {
            unsigned zeros = 1;
            if (c == 1) zeros = in_.Get(kShortRunBits) + kShortRunBase;
            if (c == 2) zeros = in_.Get(kLongRunBits) + kLongRunBase;
            if (zeros > kNumMainSymbols - i) Corrupt();
            std::fill_n(lengths.begin() + i, zeros, std::uint8_t{0});
            i += zeros;
        } else {
            lengths[i++] = static_cast<std::uint8_t>(c - kLengthSymbolBias);
        }
    }
    std::fill(lengths.begin() + i, lengths.end(), std::uint8_t{0});
    if (!MakeTable(kNumMainSymbols, lengths.data(), kMainTableBits, t_.main_table.data())) {
        Corrupt();
    }
}

void LzhDecoder::ReadBlockHeader() {
    block_left_ = in_.Get(kBlockSizeBits);
    if (block_left_ == 0) block_left_ = kBlockSizeOfZero;
    ReadSmallLengths(kNumLengthSymbols, kLengthCountBits, kLengthCodeZeroRunAfter);
    ReadMainLengths();
    ReadSmallLengths(kNumDistanceSymbols, kDistanceCountBits, kNoZeroRun);
    // A header read partly from beyond the end of the input would set up
    // codes from zero bits, which then cost no bits per symbol at all.
    in_.CheckWithinInput();
}

// A match that reaches back before the first output byte: those positions
// hold the zero bytes of the initial window.
void LzhDecoder::CopyFromBeforeStart(std::uint8_t* out, std::size_t pos, std::size_t floor,
                                     std::size_t distance, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i, ++pos) {
        out[pos] = pos - floor >= distance ? out[pos - distance] : std::uint8_t{0};
    }
}

std::size_t LzhDecoder::DecodeChunk(std::uint8_t* out, std::size_t pos, std::size_t floor,
                            std::size_t stop, std::size_t end, std::size_t limit) {
    // The hot state lives in locals: stores to out may alias any member,
    // which would otherwise force reloads after every byte.
    BitReader in = in_;
    std::uint32_t block_left = block_left_;
    const std::uint16_t* main_table = t_.main_table.data();
    const std::uint8_t* main_lengths = t_.main_lengths.data();
    const std::uint16_t* small_table = t_.small_table.data();
    const std::uint8_t* small_lengths = t_.small_lengths.data();

    while (pos < stop) {
        if (block_left == 0) {
            in_ = in;
            ReadBlockHeader();
            in = in_;
            block_left = block_left_;
        }
        --block_left;
        in.Refill();

        const unsigned c = DecodeSymbol(in, main_table, main_lengths);
        if (c < kNumLiterals) {
            out[pos++] = static_cast<std::uint8_t>(c);
            continue;
        }
        // Bytes back: the coded distance + 1.
        const std::size_t distance = DecodeDistance(in, small_table, small_lengths) + 1;

        const std::size_t length = std::min<std::size_t>(c - kLengthBias, end - pos);
        if (distance > pos - floor) {
            CopyFromBeforeStart(out, pos, floor, distance, length);
        } else if (distance >= kCopyWord && limit - pos >= length + kCopyWord) {
            // Word copies: each word is read from bytes written before it.
            std::uint8_t* dst = out + pos;
            const std::uint8_t* src = dst - distance;
            for (std::size_t i = 0; i < length; i += kCopyWord) {
                std::memcpy(dst + i, src + i, kCopyWord);
            }
        } else {
            std::uint8_t* dst = out + pos;
            const std::uint8_t* src = dst - distance;
            for (std::size_t i = 0; i < length; ++i) dst[i] = src[i];
        }
        pos += length;
    }

    // The last symbols decoded may have consumed bits past the end with no
    // refill after them; the decoded size is only reached with real bits.
    in.CheckWithinInput();
    in_ = in;
    block_left_ = block_left;
    return pos;
}

// Appends the total decoded bytes to dest.  A non-empty prefix is decoded
// and compared first, before the output is given room to grow: a wrong
// start settles the outcome however large total is.  The caller has made
// sure that total is at least prefix.size().
void DecodeToStream(std::span<const std::uint8_t> bits, std::size_t total,
                    std::span<const std::uint8_t> prefix, ByteStream& dest) {
    LzhDecoder decoder(bits);
    const std::size_t floor = dest.Size();
    std::size_t done = 0;
    // Decodes at least want more bytes (a match may run on past them) onto
    // the end of dest.
    auto step = [&](std::size_t want) {
        const std::size_t size = dest.Size();
        if (want > ByteStream::kMaxSize - size) throw std::bad_alloc();
        const std::size_t room = want + std::min(kOverrun, ByteStream::kMaxSize - size - want);
        dest.AppendSpace(room);
        const std::size_t limit = size + room;
        const std::size_t end = std::min(floor + total, limit);
        const std::size_t pos = decoder.DecodeChunk(dest.Data(), size, floor, size + want, end, limit);
        dest.CommitAppend(pos - size);
        done += pos - size;
    };
    if (!prefix.empty()) {
        step(prefix.size());
        if (std::memcmp(dest.Data() + floor, prefix.data(), prefix.size()) != 0) {
            throw ECodecError(kUnexpectedStart);
        }
    }
    const std::size_t expected = std::min(total, bits.size() * kReserveRatio + kReserveExtra);
    dest.Reserve(floor + expected + kOverrun);
    while (done < total) {
        const std::size_t size = dest.Size();
        const std::size_t spare =
            dest.Capacity() > size + kOverrun ? dest.Capacity() - size - kOverrun : 0;
        step(std::min(total - done, std::max(spare, kGrowthPiece)));
    }
}

// Splits a payload into its declared size and its bit stream.
std::size_t DeclaredSize(std::span<const std::uint8_t> payload) {
    if (payload.size() < 4) Corrupt();
    const std::int32_t declared = ReadLE32Signed(payload.data());
    return declared > 0 ? static_cast<std::size_t>(declared) : 0;
}

}  // namespace

void DecompressPayload(ByteStream& source, ByteStream& dest,
                       std::span<const std::uint8_t> expected_prefix) {
    const std::size_t available =
        source.Position() < source.Size() ? source.Size() - source.Position() : 0;
    const std::span<const std::uint8_t> payload(
        available != 0 ? source.Data() + source.Position() : nullptr, available);
    const std::size_t total = DeclaredSize(payload);
    // Output too short to hold the prefix is refused before any decoding.
    if (total < expected_prefix.size()) throw ECodecError(kUnexpectedStart);
    if (total != 0) {
        const auto bits = payload.subspan(4);
        if (&source == &dest || dest.Position() != dest.Size()) {
            // Decoding appends at the end and reads earlier output back, so
            // a write into the middle (or into the source) goes by a copy.
            ByteStream whole;
            DecodeToStream(bits, total, expected_prefix, whole);
            source.SetPosition(source.Size());
            dest.Write(whole.Data(), whole.Size());
            return;
        }
        // A corrupt stream leaves dest as it was: what was decoded before
        // the fault is of no use to anyone.
        const std::size_t size = dest.Size();
        try {
            DecodeToStream(bits, total, expected_prefix, dest);
        } catch (...) {
            dest.SetSize(size);
            dest.SetPosition(size);
            throw;
        }
    }
    source.SetPosition(source.Size());
}

void DecompressPayloadTo(std::span<const std::uint8_t> payload, const PayloadSink& sink) {
    const std::size_t total = DeclaredSize(payload);
    if (total == 0) return;
    LzhDecoder decoder(payload.subspan(4));
    // The last 8 KiB of output stay in front of each new piece as the
    // window; before the first move, position 0 is the first output byte.
    std::vector<std::uint8_t> buffer(kWindowSize + kStreamPiece + kOverrun);
    std::size_t pos = 0;
    std::size_t done = 0;
    while (done < total) {
        const std::size_t begin = pos;
        const std::size_t want = std::min(total - done, kStreamPiece);
        const std::size_t end = std::min(pos + (total - done), buffer.size());
        pos = decoder.DecodeChunk(buffer.data(), pos, 0, pos + want, end, buffer.size());
        sink(std::span<const std::uint8_t>(buffer.data() + begin, pos - begin));
        done += pos - begin;
        if (pos > kWindowSize) {
            std::memmove(buffer.data(), buffer.data() + pos - kWindowSize, kWindowSize);
            pos = kWindowSize;
        }
    }
}

}  // namespace linkdb2txt
