#include "converter/export.h"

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

void WriteDate(TDateTime value, const ShortDateFormat& format, TextWriter& output) {
    char* out = output.Reserve(kShortDateLength);
    output.Commit(FormatShortDate(value, format, out));
}

}  // namespace

void LinkExporter::BeginGroup(std::string_view name) {
    group_name_ = name;
    group_has_entries_ = false;
}

void LinkExporter::AddEntry(const TFiles& entry) {
    group_has_entries_ = true;
    output_.Write(kOpening);
    output_.Write(group_name_);
    output_.Write(kSeparator);
    output_.Write(entry.TextA);
    output_.Write(kSeparator);
    output_.Write(entry.TextB);
    output_.Write(kSeparator);
    output_.Write(entry.TextC);
    output_.Write(kSeparator);
    WriteDate(entry.DateA, date_format_, output_);
    output_.Write(kSeparator);
    WriteDate(entry.DateB, date_format_, output_);
    output_.Write(kBeforeTail);
    WriteTail(entry.QuotedTail, output_);
    output_.Write(kClosing);
}

void LinkExporter::EndGroup() {
    if (group_has_entries_) return;
    output_.Write(kOpening);
    output_.Write(group_name_);
    output_.Write(kEmptyGroupRest);
}

}  // namespace linkdb2txt
