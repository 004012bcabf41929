#include "dates/date_pattern.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/text.h"

namespace linkdb2txt {
namespace {

// One conversion of a pattern: a strftime conversion, or a run of one
// picture letter of a Windows pattern.
struct Conversion {
    char letter = 0;     // strftime: the letter after flags, width and modifier;
                         // Windows: the run's letter (see WindowsConversions)
    bool padded = true;  // a day or month conversion that writes two digits
    std::string before;  // bytes the pattern writes since the previous conversion
};

// A separator must not run into the numbers (an ASCII letter or digit) nor
// vanish when the text is trimmed (a blank).
bool UsableSeparator(char c) { return !IsBlank(c) && !IsAsciiDigit(c) && !IsAsciiLetter(c); }

// The text between two fields makes a separator when, without blanks, it is
// one byte that UsableSeparator takes: several bytes (such as the UTF-8 of
// a CJK unit word) are no separator the dates are written with.  0 when it
// makes none.
char ByteSeparator(std::string_view candidate) {
    return candidate.size() == 1 && UsableSeparator(candidate[0]) ? candidate[0] : '\0';
}

// Bytes in the UTF-8 character that starts with `lead`; 0 for a byte that
// starts none.
std::size_t Utf8CharacterLength(char lead) {
    const auto b = static_cast<unsigned char>(lead);
    if (b < 0x80) return 1;
    if ((b & 0xE0) == 0xC0) return 2;
    if ((b & 0xF0) == 0xE0) return 3;
    if ((b & 0xF8) == 0xF0) return 4;
    return 0;
}

// The same rule on the text of a Windows picture: one character, taken as
// its byte in the ANSI code page.  ASCII is itself in every ANSI code page.
char AnsiSeparator(std::string_view candidate, AnsiByteOf ansi_byte) {
    if (candidate.empty() || Utf8CharacterLength(candidate[0]) != candidate.size()) return '\0';
    const std::optional<char> byte =
        candidate.size() == 1 ? std::optional<char>(candidate[0]) : ansi_byte(candidate);
    return byte && UsableSeparator(*byte) ? *byte : '\0';
}

std::string WithoutBlanks(std::string_view text) {
    std::string kept;
    for (const char c : text) {
        if (!IsBlank(c)) kept += c;
    }
    return kept;
}

// The fields of a pattern, in order, and the text between the first two.
struct Fields {
    std::string order;      // one letter per field conversion, in pattern order
    std::string between;    // text between the first two fields without blanks;
                            // empty when another conversion stands there
    bool pad_day = true;    // the day conversion pads
    bool pad_month = true;  // the month conversion pads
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
        if (field == 'D') fields.pad_day = c.padded;
        if (field == 'M') fields.pad_month = c.padded;
        if (field != 0) fields.order += field;
    }
    if (fields.order.size() >= 2 && plain) fields.between = WithoutBlanks(between);
    return fields;
}

// The format both reducers end in: the date's fields ('D', 'M', 'Y') in one
// of the three orders with the separator found (0 for none) and their
// widths, or else the whole C date; the time separator found (0 for none)
// either way.
ReducedDateFormat FormatFrom(const Fields& date, char separator, char time_separator) {
    ReducedDateFormat reduced;  // the C locale's until the patterns say otherwise
    ShortDateFormat& format = reduced.format;
    if (time_separator != 0) format.time_separator = time_separator;
    if (date.order == "MDY")
        format.order = DateOrder::kMonthDayYear;
    else if (date.order == "DMY")
        format.order = DateOrder::kDayMonthYear;
    else if (date.order == "YMD")
        format.order = DateOrder::kYearMonthDay;
    else {
        reduced.fallback = true;
        return reduced;
    }
    if (separator != 0) format.separator = separator;
    format.pad_day = date.pad_day;
    format.pad_month = date.pad_month;
    return reduced;
}

// --- strftime patterns (LC_TIME) ---

// What the shorthand conversions stand for (POSIX and glibc define them so).
std::string_view Expansion(char letter) {
    switch (letter) {
        case 'D':
            return "%m/%d/%y";
        case 'F':
            return "%Y-%m-%d";
        case 'T':
            return "%H:%M:%S";
        case 'R':
            return "%H:%M";
        case 'r':
            return "%I:%M:%S %p";
        default:
            return {};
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
        // glibc's syntax: %[flags][width][E|O]letter.  Of the padding flags
        // the last one counts: - none, _ blanks, 0 zeros.
        constexpr std::string_view kFlags = "-_0^#";
        char pad_flag = 0;
        for (; i < pattern.size() && kFlags.find(pattern[i]) != std::string_view::npos; ++i) {
            if (pattern[i] != '^' && pattern[i] != '#') pad_flag = pattern[i];
        }
        while (i < pattern.size() && IsAsciiDigit(pattern[i])) ++i;
        if (i < pattern.size() && (pattern[i] == 'E' || pattern[i] == 'O')) ++i;
        if (i >= pattern.size()) break;
        const char letter = pattern[i++];
        switch (letter) {
            case '%':
                pending += '%';
                continue;
            case 'n':
                pending += '\n';
                continue;
            case 't':
                pending += '\t';
                continue;
            default:
                break;
        }
        if (const std::string_view expansion = Expansion(letter); !expansion.empty()) {
            ReadConversions(expansion, out, pending);
            continue;
        }
        // %e pads with a blank unless told 0: the day then has one digit
        // or two, as the dates are written without the blank.
        const bool padded = letter == 'e' ? pad_flag == '0' : pad_flag != '-' && pad_flag != '_';
        out.push_back({letter, padded, std::move(pending)});
        pending.clear();
    }
}

std::vector<Conversion> StrftimeConversions(std::string_view pattern) {
    std::vector<Conversion> conversions;
    std::string pending;
    ReadConversions(pattern, conversions, pending);
    return conversions;
}

// A month name counts as a field of its own, 'N', so that a pattern with
// one never reduces to a numeric order.
char StrftimeDateField(char letter) {
    switch (letter) {
        case 'd':
        case 'e':
            return 'D';
        case 'm':
            return 'M';
        case 'y':
        case 'Y':
            return 'Y';
        case 'b':
        case 'B':
        case 'h':
            return 'N';
        default:
            return 0;
    }
}

char StrftimeTimeField(char letter) {
    switch (letter) {
        case 'H':
        case 'I':
        case 'k':
        case 'l':
            return 'h';
        case 'M':
            return 'm';
        case 'S':
            return 's';
        default:
            return 0;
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
        // Three or more d or M are a name, two pad, one does not; any run
        // of y is the year, any run of g the era.
        char letter = c;
        if (c == 'd' && run >= 3) letter = kDayName;
        if (c == 'M' && run >= 3) letter = kMonthName;
        out.push_back({letter, run == 2, std::move(pending)});
        pending.clear();
    }
    return out;
}

// A month name counts as a field of its own, 'N', so that a picture with
// one never reduces to a numeric order; the weekday's name and the era are
// no fields.
char WindowsDateField(char letter) {
    switch (letter) {
        case 'd':
            return 'D';
        case 'M':
            return 'M';
        case 'y':
            return 'Y';
        case kMonthName:
            return 'N';
        default:
            return 0;
    }
}

}  // namespace

ReducedDateFormat ShortDateFormatFromPatterns(std::string_view date_pattern,
                                              std::string_view time_pattern) {
    const Fields time = FindFields(StrftimeConversions(time_pattern), StrftimeTimeField);
    const char time_separator = time.order.starts_with("hm") ? ByteSeparator(time.between) : '\0';
    const Fields date = FindFields(StrftimeConversions(date_pattern), StrftimeDateField);
    return FormatFrom(date, ByteSeparator(date.between), time_separator);
}

ReducedDateFormat ShortDateFormatFromWindowsPattern(std::string_view date_pattern,
                                                    std::string_view time_separator,
                                                    AnsiByteOf ansi_byte) {
    const Fields date = FindFields(WindowsConversions(date_pattern), WindowsDateField);
    return FormatFrom(date, AnsiSeparator(date.between, ansi_byte),
                      AnsiSeparator(WithoutBlanks(time_separator), ansi_byte));
}

}  // namespace linkdb2txt
