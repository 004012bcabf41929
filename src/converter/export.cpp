#include "converter/export.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "support/byte_words.h"

namespace linkdb2txt {
namespace {

using namespace std::string_view_literals;

constexpr std::string_view kOpening = "<START>\""sv;
constexpr std::string_view kSeparator = "\",,\""sv;
// Closes the last date's quote; the tail brings its own quotes.
constexpr std::string_view kBeforeTail = "\",,"sv;
constexpr std::string_view kClosing = "</START>\r\n"sv;
// Closes the name's quote, then eight empty values and the end tag: the
// same nine values as an entry line whose tail holds three.
constexpr std::string_view kEmptyGroupRest =
    "\",,\"\",,\"\",,\"\",,\"\",,\"\",,\"\",,\"\",,\"\"</START>\r\n"sv;

// CopyDoublingCommas may write this many bytes past the end of what it
// copies; whatever follows overwrites them.
constexpr std::size_t kCopySlack = 7;
static_assert(kClosing.size() >= kCopySlack, "the closing tag covers the tail's slack");
// A date is written with room to spare (ShortDateRenderer::kRoom), which
// the rest of the line covers.
static_assert(kBeforeTail.size() + kClosing.size() >= ShortDateRenderer::kRoom - kShortDateLength,
              "the end of a line covers the last date's room");

// Stores the first `have` bytes of word at out with every ',' doubled;
// returns the end of what it wrote, after which up to kCopySlack bytes
// are overwritten.  The word is stored whole, and then, for each of its
// commas in turn, the word from that comma on is stored again one byte
// further than the time before, which doubles the comma and moves the
// bytes after it.  Bytes of word past `have` must be zero, no comma.
inline char* StoreDoublingCommas(char* out, ByteWord word, std::size_t have) {
    StoreWord(out, word);
    char* next = out + 1;  // where the word goes from the next comma on, less the comma's byte
    for (ByteWord commas = BytesEqual(word, ','); commas != 0; commas &= commas - 1) {
        // The flag is the comma byte's top bit: 8 x byte + 7.
        const auto bit = static_cast<unsigned>(std::countr_zero(commas));
        StoreWord(next + bit / 8, word >> (bit & ~7u));
        ++next;
    }
    return next - 1 + have;
}

// Copies text to out with every ',' doubled and returns the end of the
// copy; up to kCopySlack bytes after that end are overwritten.  A tail is
// a few dozen bytes with a comma every few, so it goes eight bytes at a
// time.  The last bytes of a text come from the word that ends with it,
// shifted down past the bytes already copied; a text shorter than a word
// goes byte by byte.
inline char* CopyDoublingCommas(char* out, std::string_view text) {
    const char* in = text.data();
    std::size_t left = text.size();
    if (left < 8) {
        for (const char c : text) {
            *out++ = c;
            if (c == ',') *out++ = ',';
        }
        return out;
    }
    for (; left >= 8; in += 8, left -= 8) out = StoreDoublingCommas(out, LoadWord(in), 8);
    if (left != 0) {
        out = StoreDoublingCommas(out, LoadWord(in + left - 8) >> (8 * (8 - left)), left);
    }
    return out;
}

// Writes the pieces of an entry line, in order, to out, which takes the
// line's own pieces with Literal, values with Text, dates with Date and the
// tail, whose commas it doubles, with Tail.
template <typename Out>
void WriteEntryLine(std::string_view group_name, const LinkEntry& entry, Out& out) {
    out.Literal(kOpening);
    out.Text(group_name);
    out.Literal(kSeparator);
    out.Text(entry.text_a);
    out.Literal(kSeparator);
    out.Text(entry.text_b);
    out.Literal(kSeparator);
    out.Text(entry.text_c);
    out.Literal(kSeparator);
    out.Date(entry.date_a);
    out.Literal(kSeparator);
    out.Date(entry.date_b);
    out.Literal(kBeforeTail);
    out.Tail(entry.quoted_tail);
    out.Literal(kClosing);
}

// Moves n bytes (a constant) from in to out: one load and one store.
template <std::size_t n>
inline void MoveBlock(char* out, const char* in) {
    char block[n];
    std::memcpy(block, in, n);
    std::memcpy(out, block, n);
}

// Values longer than this go to memcpy; shorter ones, nearly all of them,
// cost less copied inline than the call.  A third value is often a list
// of words past 64 bytes: two blocks of 64 still beat the call there.
constexpr std::size_t kLongestInlineCopy = 128;

// Copies text to out and returns the end of the copy.  Values are mostly
// a few dozen bytes, so they move as the first and the last block of 64,
// 16, 8, 4 or 1 bytes that fit, which overlap in the middle (and 32 bytes
// from each end from 33 to 64 bytes); only those over kLongestInlineCopy
// go to memcpy.  Nothing outside text is read.
inline char* CopyText(char* out, std::string_view text) {
    const char* const in = text.data();
    const std::size_t n = text.size();
    if (n > 16) {
        if (n > 64) {
            if (n > kLongestInlineCopy) [[unlikely]] {
                std::memcpy(out, in, n);
                return out + n;
            }
            MoveBlock<64>(out, in);
            MoveBlock<64>(out + n - 64, in + n - 64);
            return out + n;
        }
        MoveBlock<16>(out, in);
        if (n > 32) {
            MoveBlock<16>(out + 16, in + 16);
            MoveBlock<16>(out + n - 32, in + n - 32);
        }
        MoveBlock<16>(out + n - 16, in + n - 16);
    } else if (n != 0) {  // a missing value is empty, without an address
        if (n >= 8) {
            MoveBlock<8>(out, in);
            MoveBlock<8>(out + n - 8, in + n - 8);
        } else if (n >= 4) {
            MoveBlock<4>(out, in);
            MoveBlock<4>(out + n - 4, in + n - 4);
        } else {
            // 1 to 3 bytes: the first, the middle and the last.
            out[0] = in[0];
            out[n / 2] = in[n / 2];
            out[n - 1] = in[n - 1];
        }
    }
    return out + n;
}

// Copies a line into room already reserved in the output buffer: plain
// copies, no room checks.
struct ReservedOut {
    char* next;                // where the next piece goes
    ShortDateRenderer& dates;  // renders the dates

    // The line's own pieces: a constant size, which the compiler turns
    // into stores.
    void Literal(std::string_view text) {
        std::memcpy(next, text.data(), text.size());
        next += text.size();
    }
    void Text(std::string_view text) { next = CopyText(next, text); }
    // The rest of the line covers the room the renderer writes beyond the
    // date, and the closing tag the tail's slack.  A date is a DayNumber,
    // or a DateTime whose date part is shown.
    template <typename Value>
    void Date(Value date) {
        next += dates.Render(date, next);
    }
    void Tail(std::string_view tail) { next = CopyDoublingCommas(next, tail); }
};

// Writes a line piece by piece, for values longer than the output buffer.
struct PieceOut {
    TextWriter& output;        // where the pieces go
    ShortDateRenderer& dates;  // renders the dates

    void Literal(std::string_view text) { output.Write(text); }
    void Text(std::string_view text) { output.Write(text); }
    template <typename Value>
    void Date(Value date) {
        char* out = output.Reserve(ShortDateRenderer::kRoom);
        output.Commit(dates.Render(date, out));
    }
    // In pieces that fit the buffer with every byte doubled.
    void Tail(std::string_view tail) {
        constexpr std::size_t kPiece = (TextWriter::kBufferSize - kCopySlack) / 2;
        while (!tail.empty()) {
            const std::string_view piece = tail.substr(0, kPiece);
            char* const start = output.Reserve(2 * piece.size() + kCopySlack);
            output.Commit(static_cast<std::size_t>(CopyDoublingCommas(start, piece) - start));
            tail.remove_prefix(piece.size());
        }
    }
};

// Writes a line longer than the output buffer piece by piece.  Out of
// line: the usual line then needs none of the registers this takes.
[[gnu::noinline]] void WriteLongLine(std::string_view group_name, const LinkEntry& entry,
                                     TextWriter& output, ShortDateRenderer& dates) {
    PieceOut out{output, dates};
    WriteEntryLine(group_name, entry, out);
}

// The longest an entry line can be: its literal pieces, its values, both
// dates at their longest and the tail as if every byte were a comma to
// double.  Counted in 64 bits: the values may together exceed 4 GiB
// where size_t has 32.
std::uint64_t LongestLine(std::string_view name, const LinkEntry& entry) {
    constexpr std::uint64_t kLiterals = kOpening.size() + 5 * kSeparator.size() +
                                        kBeforeTail.size() + kClosing.size() + 2 * kShortDateLength;
    return kLiterals + std::uint64_t{name.size()} + entry.text_a.size() + entry.text_b.size() +
           entry.text_c.size() + 2 * std::uint64_t{entry.quoted_tail.size()};
}

}  // namespace

LinkExporter::LinkExporter(const ShortDateFormat& date_format, TextWriter& output)
    : dates_(date_format), output_(output) {}

void LinkExporter::BeginGroup(std::string_view name) {
    group_name_ = name;
    group_has_entries_ = false;
}

void LinkExporter::AddEntry(const LinkEntry& entry) {
    group_has_entries_ = true;
    const std::uint64_t longest = LongestLine(group_name_, entry);
    if (longest <= TextWriter::kBufferSize) {
        // The usual line fits the output buffer: one room check for it all.
        char* const start = output_.Reserve(static_cast<std::size_t>(longest));
        ReservedOut out{start, dates_};
        WriteEntryLine(group_name_, entry, out);
        output_.Commit(static_cast<std::size_t>(out.next - start));
        return;
    }
    WriteLongLine(group_name_, entry, output_, dates_);
}

void LinkExporter::Finish() { output_.FlushAndWait(); }

void LinkExporter::EndGroup() {
    if (group_has_entries_) return;
    output_.Write(kOpening);
    output_.Write(group_name_);
    output_.Write(kEmptyGroupRest);
}

}  // namespace linkdb2txt
