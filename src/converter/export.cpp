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

void ExportLinkDatabase(const LinkDatabase& database, const ShortDateFormat& date_format,
                        TextWriter& output) {
    for (const TMyDatabase& group : database.Groups) {
        if (group.Files.empty()) {
            output.Write(kOpening);
            output.Write(group.Name);
            output.Write(kEmptyGroupRest);
        }
        for (const TFiles& entry : group.Files) {
            output.Write(kOpening);
            output.Write(group.Name);
            output.Write(kSeparator);
            output.Write(entry.TextA);
            output.Write(kSeparator);
            output.Write(entry.TextB);
            output.Write(kSeparator);
            output.Write(entry.TextC);
            output.Write(kSeparator);
            WriteDate(entry.DateA, date_format, output);
            output.Write(kSeparator);
            WriteDate(entry.DateB, date_format, output);
            output.Write(kBeforeTail);
            WriteTail(entry.QuotedTail, output);
            output.Write(kClosing);
        }
    }
}

}  // namespace linkdb2txt
