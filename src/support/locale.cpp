#include "support/locale.h"

#include <langinfo.h>

#include <algorithm>

namespace linkdb2txt {

ShortDateFormat ShortDateFormatFromPattern(std::string_view pattern) {
    // Field letters in pattern order: 'D', 'M' or 'Y'.
    char fields[3] = {0, 0, 0};
    int count = 0;
    char separator = 0;
    bool valid = true;
    auto add_field = [&](char field) {
        if (count < 3) fields[count] = field;
        ++count;
    };
    for (std::size_t i = 0; i < pattern.size() && valid; ++i) {
        const char c = pattern[i];
        if (c != '%') {
            // The separator is the text between the first two fields.
            if (count == 1 && separator == 0) separator = c;
            continue;
        }
        if (++i >= pattern.size()) break;
        char conv = pattern[i];
        if ((conv == 'E' || conv == 'O') && i + 1 < pattern.size()) conv = pattern[++i];
        switch (conv) {
        case 'd': case 'e': add_field('D'); break;
        case 'm': add_field('M'); break;
        case 'y': case 'Y': case 'C': add_field('Y'); break;
        case 'F': add_field('Y'), add_field('M'), add_field('D'), separator = '-'; break;
        case 'D': add_field('M'), add_field('D'), add_field('Y'), separator = '/'; break;
        default: break;
        }
    }
    ShortDateFormat format;  // month/day/year with "/" unless the pattern says otherwise
    const bool printable = separator > 32 && separator < 127 && !(separator >= '0' && separator <= '9');
    if (count != 3 || !printable) return format;
    const std::string_view order(fields, 3);
    if (order == "MDY") format.order = DateOrder::MonthDayYear;
    else if (order == "DMY") format.order = DateOrder::DayMonthYear;
    else if (order == "YMD") format.order = DateOrder::YearMonthDay;
    else return format;
    format.separator = separator;
    return format;
}

ShortDateFormat CurrentShortDateFormat() {
    const char* pattern = nl_langinfo(D_FMT);
    return ShortDateFormatFromPattern(pattern != nullptr ? pattern : "");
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
