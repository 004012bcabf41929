#include "converter/export.h"

#include <cstdint>
#include <cstring>
#include <string_view>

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
constexpr std::string_view kEmptyGroupRest = "\",,\"\",,\"\",,\"\",,\"\",,\"\",,\"\",,\"\",,\"\"</START>\r\n"sv;

// Writes the tail with every comma doubled.
void WriteTail(std::string_view tail, TextWriter& output) {
    while (!tail.empty()) {
        const auto* comma = static_cast<const char*>(std::memchr(tail.data(), ',', tail.size()));
        if (comma == nullptr) {
            output.Write(tail);
            return;
        }
        const auto upto = static_cast<std::size_t>(comma - tail.data()) + 1;
        output.Write(tail.substr(0, upto));
        output.Write(","sv);
        tail.remove_prefix(upto);
    }
}

// Copies text to out and returns the end of the copy.  A field that is
// missing is an empty view without an address, which memcpy and memchr
// may not be handed even for zero bytes.
char* Put(char* out, std::string_view text) {
    if (!text.empty()) std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

// The same for the tail, with every comma doubled.
char* PutTail(char* out, std::string_view tail) {
    while (!tail.empty()) {
        const auto* comma = static_cast<const char*>(std::memchr(tail.data(), ',', tail.size()));
        if (comma == nullptr) return Put(out, tail);
        const auto upto = static_cast<std::size_t>(comma - tail.data()) + 1;
        out = Put(out, tail.substr(0, upto));
        *out++ = ',';
        tail.remove_prefix(upto);
    }
    return out;
}

// The longest an entry line can be: its literal pieces, its values, both
// dates at their longest and the tail as if every byte were a comma to
// double.  Counted in 64 bits: the values may together exceed 4 GiB
// where size_t has 32.
std::uint64_t LongestLine(std::string_view name, const TFiles& entry) {
    constexpr std::uint64_t kLiterals = kOpening.size() + 5 * kSeparator.size() +
                                        kBeforeTail.size() + kClosing.size() +
                                        2 * kShortDateLength;
    return kLiterals + std::uint64_t{name.size()} + entry.TextA.size() + entry.TextB.size() +
           entry.TextC.size() + 2 * std::uint64_t{entry.QuotedTail.size()};
}

}  // namespace

LinkExporter::LinkExporter(const ShortDateFormat& date_format, TextWriter& output)
    : dates_(date_format), output_(output) {}

void LinkExporter::BeginGroup(std::string_view name) {
    group_name_ = name;
    group_has_entries_ = false;
}

void LinkExporter::AddEntry(const TFiles& entry) {
    group_has_entries_ = true;
    const std::uint64_t longest = LongestLine(group_name_, entry);
    if (longest <= TextWriter::kBufferSize) {
        // The usual line fits the output buffer: one room check, then
        // plain copies.
        char* const start = output_.Reserve(static_cast<std::size_t>(longest));
        char* p = Put(start, kOpening);
        p = Put(p, group_name_);
        p = Put(p, kSeparator);
        p = Put(p, entry.TextA);
        p = Put(p, kSeparator);
        p = Put(p, entry.TextB);
        p = Put(p, kSeparator);
        p = Put(p, entry.TextC);
        p = Put(p, kSeparator);
        p += dates_.Render(entry.DateA, p);
        p = Put(p, kSeparator);
        p += dates_.Render(entry.DateB, p);
        p = Put(p, kBeforeTail);
        p = PutTail(p, entry.QuotedTail);
        p = Put(p, kClosing);
        output_.Commit(static_cast<std::size_t>(p - start));
        return;
    }
    // Values longer than the buffer go piece by piece.
    output_.Write(kOpening);
    output_.Write(group_name_);
    output_.Write(kSeparator);
    output_.Write(entry.TextA);
    output_.Write(kSeparator);
    output_.Write(entry.TextB);
    output_.Write(kSeparator);
    output_.Write(entry.TextC);
    output_.Write(kSeparator);
    WriteDate(entry.DateA);
    output_.Write(kSeparator);
    WriteDate(entry.DateB);
    output_.Write(kBeforeTail);
    WriteTail(entry.QuotedTail, output_);
    output_.Write(kClosing);
}

void LinkExporter::WriteDate(TDateTime value) {
    char* out = output_.Reserve(kShortDateLength);
    output_.Commit(dates_.Render(value, out));
}

void LinkExporter::EndGroup() {
    if (group_has_entries_) return;
    output_.Write(kOpening);
    output_.Write(group_name_);
    output_.Write(kEmptyGroupRest);
}

}  // namespace linkdb2txt
