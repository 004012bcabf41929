#include "support/locale.h"

#include <algorithm>
#include <string>
#include <vector>

#include "support/text.h"

namespace linkdb2txt {
namespace {

// One conversion of a pattern: a strftime conversion, or a run of one
// picture letter of a Windows pattern.
struct Conversion {
    char letter = 0;     // strftime: the letter after flags, width and modifier;
                         // Windows: the run's letter (see WindowsConversions)
    std::string before;  // bytes the pattern writes since the previous conversion
};

// The text between two fields makes a separator when, without blanks, it is
// one byte other than an ASCII letter or digit: a letter or digit would run
// into the numbers, and several bytes (such as the UTF-8 of a CJK unit word)
// are no separator the dates are written with.  0 when it makes none.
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

// The fields of a pattern, in order, and the separator between the first two.
struct Fields {
    std::string order;   // one letter per field conversion, in pattern order
    char separator = 0;  // between the first two fields; 0 when that text is no separator
};

// field_of gives a conversion's field letter, or 0 for conversions that are
// no field (a weekday name, %p, an era, ...).  Such a conversion between
// the first two fields leaves no separator.
template <typename FieldOf>
Fields FindFields(const std::vector<Conversion>& conversions, FieldOf field_of) {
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

// The format both reducers end in: the date's fields ('D', 'M', 'Y') in one
// of the three orders, or else the whole C date; the time separator found
// (0 for none) either way.
ShortDateFormat FormatFrom(const Fields& date, char time_separator) {
    ShortDateFormat format;  // the C locale's until the patterns say otherwise
    if (time_separator != 0) format.time_separator = time_separator;
    if (date.order == "MDY") format.order = DateOrder::MonthDayYear;
    else if (date.order == "DMY") format.order = DateOrder::DayMonthYear;
    else if (date.order == "YMD") format.order = DateOrder::YearMonthDay;
    else return format;
    if (date.separator != 0) format.separator = date.separator;
    return format;
}

// --- strftime patterns (LC_TIME) ---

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

std::vector<Conversion> StrftimeConversions(std::string_view pattern) {
    std::vector<Conversion> conversions;
    std::string pending;
    ReadConversions(pattern, conversions, pending);
    return conversions;
}

char StrftimeDateField(char letter) {
    switch (letter) {
    case 'd': case 'e': return 'D';
    case 'm': return 'M';
    case 'y': case 'Y': return 'Y';
    default: return 0;
    }
}

char StrftimeTimeField(char letter) {
    switch (letter) {
    case 'H': case 'I': case 'k': case 'l': return 'h';
    case 'M': return 'm';
    case 'S': return 's';
    default: return 0;
    }
}

// --- Windows short date pictures (LOCALE_SSHORTDATE) ---

// Letters WindowsConversions gives the runs of picture letters, besides
// 'd', 'M', 'y' and 'g' for a numeric day, month, year and an era.
constexpr char kDayName = 'a';    // ddd, dddd: the weekday's name
constexpr char kMonthName = 'b';  // MMM, MMMM: the month's name

// Splits a Windows date picture into its runs of picture letters.  Every
// other byte is literal text, and so is everything between single quotes;
// two quotes in a row, inside quotes or out, write one quote.  An unclosed
// quote runs to the end of the picture.
std::vector<Conversion> WindowsConversions(std::string_view pattern) {
    std::vector<Conversion> out;
    std::string pending;  // literal text since the previous run
    bool quoted = false;  // inside single quotes
    std::size_t i = 0;
    while (i < pattern.size()) {
        const char c = pattern[i];
        if (c == '\'') {
            if (i + 1 < pattern.size() && pattern[i + 1] == '\'') {
                pending += '\'';
                i += 2;
            } else {
                quoted = !quoted;
                ++i;
            }
            continue;
        }
        if (quoted || (c != 'd' && c != 'M' && c != 'y' && c != 'g')) {
            pending += c;
            ++i;
            continue;
        }
        std::size_t run = 0;
        while (i < pattern.size() && pattern[i] == c) {
            ++run;
            ++i;
        }
        // Three or more d or M are a name; any run of y is the year, any run
        // of g the era.
        char letter = c;
        if (c == 'd' && run >= 3) letter = kDayName;
        if (c == 'M' && run >= 3) letter = kMonthName;
        out.push_back({letter, std::move(pending)});
        pending.clear();
    }
    return out;
}

// A name counts as a field of its own, 'N', so that a picture with one never
// reduces to a numeric order; the era is no field.
char WindowsDateField(char letter) {
    switch (letter) {
    case 'd': return 'D';
    case 'M': return 'M';
    case 'y': return 'Y';
    case kDayName: case kMonthName: return 'N';
    default: return 0;
    }
}

}  // namespace

ShortDateFormat ShortDateFormatFromPatterns(std::string_view date_pattern,
                                            std::string_view time_pattern) {
    const Fields time = FindFields(StrftimeConversions(time_pattern), StrftimeTimeField);
    const char time_separator = time.order.starts_with("hm") ? time.separator : '\0';
    return FormatFrom(FindFields(StrftimeConversions(date_pattern), StrftimeDateField),
                      time_separator);
}

ShortDateFormat ShortDateFormatFromWindowsPattern(std::string_view date_pattern,
                                                  std::string_view time_separator) {
    return FormatFrom(FindFields(WindowsConversions(date_pattern), WindowsDateField),
                      SeparatorFrom(time_separator));
}

}  // namespace linkdb2txt
