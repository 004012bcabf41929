#include "platform/utf16.h"

#include <gtest/gtest.h>

#include <string>

namespace linkdb2txt {
namespace {

// Text that is valid both ways converts back to itself, at every length
// of UTF-8 sequence and across the surrogate-pair boundary.
TEST(Utf16, ValidTextRoundTrips) {
    const std::pair<std::string, std::u16string> cases[] = {
        {"", u""},
        {"links.col", u"links.col"},
        {"\xC3\xA9", u"\u00E9"},                  // é: 2 bytes
        {"\xE2\x82\xAC", u"\u20AC"},              // €: 3 bytes
        {"\xEF\xBF\xBF", u"\uFFFF"},              // last of the basic plane
        {"\xF0\x90\x80\x80", u"\U00010000"},      // first past it: a pair
        {"\xF4\x8F\xBF\xBF", u"\U0010FFFF"},      // the last code point
        {"a\xF0\x9F\x94\x97z", u"a\U0001F517z"},  // 🔗 between letters
    };
    for (const auto& [utf8, utf16] : cases) {
        EXPECT_EQ(Utf16FromUtf8(utf8), utf16) << utf8;
        EXPECT_EQ(Utf8FromUtf16(utf16), utf8) << utf8;
    }
}

// A lone surrogate (legal in a Windows name) survives the way through
// UTF-8 and back, high or low, alone, reversed or at the end.
TEST(Utf16, LoneSurrogatesSurviveTheRoundTrip) {
    const std::u16string cases[] = {
        {0xD800}, {0xDFFF}, {u'a', 0xDC00, u'b'}, {0xDC00, 0xD800}, {u'x', 0xDBFF},
    };
    for (const std::u16string& units : cases) {
        const std::string utf8 = Utf8FromUtf16(units);
        EXPECT_EQ(Utf16FromUtf8(utf8), units);
    }
    EXPECT_EQ(Utf8FromUtf16(std::u16string{0xD800}), "\xED\xA0\x80");
}

// Bytes that are not UTF-8 become one U+FFFD each; what follows them is
// read normally.
TEST(Utf16, BytesThatAreNotUtf8BecomeReplacementCharacters) {
    const std::pair<std::string, std::u16string> cases[] = {
        {"\x80", u"\uFFFD"},                                // a stray continuation byte
        {"a\xC3", u"a\uFFFD"},                              // truncated at the end
        {"\xC3z", u"\uFFFDz"},                              // truncated before a letter
        {"\xC0\xAF", u"\uFFFD\uFFFD"},                      // overlong "/"
        {"\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},            // overlong, 3 bytes
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // past U+10FFFF
        {"\xFF", u"\uFFFD"},
    };
    for (const auto& [utf8, utf16] : cases) EXPECT_EQ(Utf16FromUtf8(utf8), utf16);
}

}  // namespace
}  // namespace linkdb2txt
