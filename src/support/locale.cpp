#include "support/locale.h"

#include <algorithm>
#include <string>
#include <vector>

namespace linkdb2txt {
namespace {

// One conversion of a strftime pattern.
struct Conversion {
    char letter = 0;     // the conversion, after its flags, width and modifier
    std::string before;  // bytes the pattern writes since the previous conversion
};

// What the shorthand conversions stand for (POSIX and glibc define them so).
std::string_view Expansion(char letter) {
    switch (letter) {
    case 'D': return "%m/%d/%y";
    case 'F': return "%Y-%m-%d";
    case 'T': return "%H:%M:%S";
    case 'R': return "%H:%M";
    case 'r': return "%I:%M:%S %p";
    default: return {};
    }
}

bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }
bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Splits a pattern into its conversions, expanding the shorthands; literal
// text, and what %%, %n and %t write, collects in `pending` until the next
// conversion.  A '%' with nothing after it is dropped.
void ReadConversions(std::string_view pattern, std::vector<Conversion>& out, std::string& pending) {
    std::size_t i = 0;
    while (i < pattern.size()) {
        if (pattern[i] != '%') {
            pending += pattern[i++];
            continue;
        }
        ++i;
        // glibc's syntax: %[flags][width][E|O]letter.
        constexpr std::string_view kFlags = "-_0^#";
        while (i < pattern.size() && kFlags.find(pattern[i]) != std::string_view::npos) ++i;
        while (i < pattern.size() && IsAsciiDigit(pattern[i])) ++i;
        if (i < pattern.size() && (pattern[i] == 'E' || pattern[i] == 'O')) ++i;
        if (i >= pattern.size()) break;
        const char letter = pattern[i++];
        switch (letter) {
        case '%': pending += '%'; continue;
        case 'n': pending += '\n'; continue;
        case 't': pending += '\t'; continue;
        default: break;
        }
        if (const std::string_view expansion = Expansion(letter); !expansion.empty()) {
            ReadConversions(expansion, out, pending);
            continue;
        }
        out.push_back({letter, std::move(pending)});
        pending.clear();
    }
}

// The fields of a pattern, in order, and the separator between the first two.
struct Fields {
    std::string order;   // one letter per field conversion, in pattern order
    char separator = 0;  // between the first two fields; 0 when that text is no separator
};

// The text between two fields makes a separator when, without blanks, it is
// one byte other than an ASCII letter or digit: a letter or digit would run
// into the numbers, and several bytes (such as the UTF-8 of a CJK unit word)
// are no separator the dates are written with.
char SeparatorFrom(std::string_view text) {
    char found = 0;
    std::size_t count = 0;
    for (const char c : text) {
        if (IsBlank(c)) continue;
        found = c;
        ++count;
    }
    if (count != 1 || IsAsciiDigit(found) || IsAsciiLetter(found)) return 0;
    return found;
}

// field_of gives a conversion's field letter, or 0 for conversions that are
// no field (a weekday name, %p, ...).  Such a conversion between the first
// two fields leaves no separator.
template <typename FieldOf>
Fields FindFields(std::string_view pattern, FieldOf field_of) {
    std::vector<Conversion> conversions;
    std::string pending;
    ReadConversions(pattern, conversions, pending);
    Fields fields;
    std::string between;  // text from the first field to the second
    bool plain = true;    // no other conversion in between
    for (const Conversion& c : conversions) {
        const char field = field_of(c.letter);
        if (fields.order.size() == 1) {
            between += c.before;
            if (field == 0) plain = false;
        }
        if (field != 0) fields.order += field;
    }
    if (fields.order.size() >= 2 && plain) fields.separator = SeparatorFrom(between);
    return fields;
}

char DateField(char letter) {
    switch (letter) {
    case 'd': case 'e': return 'D';
    case 'm': return 'M';
    case 'y': case 'Y': return 'Y';
    default: return 0;
    }
}

char TimeField(char letter) {
    switch (letter) {
    case 'H': case 'I': case 'k': case 'l': return 'h';
    case 'M': return 'm';
    case 'S': return 's';
    default: return 0;
    }
}

}  // namespace

ShortDateFormat ShortDateFormatFromPatterns(std::string_view date_pattern,
                                            std::string_view time_pattern) {
    ShortDateFormat format;  // the C locale's until the patterns say otherwise

    const Fields time = FindFields(time_pattern, TimeField);
    if (time.order.starts_with("hm") && time.separator != 0) {
        format.time_separator = time.separator;
    }

    const Fields date = FindFields(date_pattern, DateField);
    if (date.order == "MDY") format.order = DateOrder::MonthDayYear;
    else if (date.order == "DMY") format.order = DateOrder::DayMonthYear;
    else if (date.order == "YMD") format.order = DateOrder::YearMonthDay;
    else return format;
    if (date.separator != 0) format.separator = date.separator;
    return format;
}

int CompareText(std::string_view a, std::string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char x = FoldLatin1(static_cast<unsigned char>(a[i]));
        const unsigned char y = FoldLatin1(static_cast<unsigned char>(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

}  // namespace linkdb2txt
