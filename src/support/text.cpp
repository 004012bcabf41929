/*
 * Orders, cuts and masks text byte by byte, independent of any locale.
 */
#include "support/text.h"

#include <algorithm>

namespace linkdb2txt {

int CompareText(std::string_view a, std::string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        // Unsigned, so that bytes from 0x80 up sort after ASCII.
        const unsigned char x = FoldLatin1(static_cast<unsigned char>(a[i]));
        const unsigned char y = FoldLatin1(static_cast<unsigned char>(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    // Equal over the common length, so the shorter one sorts first: "AB" before "abc".
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

std::size_t Utf8PrefixLength(std::string_view text, std::size_t limit) {
    constexpr std::size_t kLongestContinuation = 3;  // a UTF-8 character's tail
    // text[keep] is the first byte left out: for 61 C3 A9 and limit 2 it is A9, a continuation
    // byte, so keep drops to 1, where C3 ends the loop.
    std::size_t keep = std::min(text.size(), limit);
    for (std::size_t backed = 0; keep < text.size() && keep > 0 && backed < kLongestContinuation &&
                                 (static_cast<unsigned char>(text[keep]) & 0xC0) == 0x80;
         ++backed) {
        --keep;
    }
    return keep;
}

std::string PrintableText(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 || byte == 0x7F) {
            shown += '?';
        } else if (byte == 0xC2 && i + 1 < text.size() &&
                   static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            shown += '?';  // U+0080 to U+009F
            ++i;
        } else {
            // A C2 followed by A0 or above, or ending the text, stays.
            shown += text[i];
        }
    }
    return shown;
}

}  // namespace linkdb2txt
