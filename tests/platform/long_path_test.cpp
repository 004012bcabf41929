#include "platform/long_path.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "platform/utf16.h"
#include "testlib/test_names.h"

namespace linkdb2txt {
namespace {

// A full path of exactly `units` UTF-16 units: root, then folders of 100
// units, then a file name filling the rest (at least "x.col").
std::u16string PathOfLength(std::u16string root, std::size_t units) {
    std::u16string path = std::move(root);
    while (path.size() + 101 + 5 < units) path += std::u16string(100, u'd') + u'\\';
    path += std::u16string(units - path.size() - 4, u'x') + u".col";
    return path;
}

struct LongPathCase {
    std::string name;       // what the row shows
    std::u16string path;    // the full path given
    std::u16string expect;  // the name for the file API
};

std::vector<LongPathCase> LongPathCases() {
    const std::u16string drive_259 = PathOfLength(u"C:\\", 259);
    const std::u16string drive_260 = PathOfLength(u"C:\\", 260);
    const std::u16string unc_300 = PathOfLength(u"\\\\server\\share\\", 300);
    // 300 units, among them an astral character (a surrogate pair, two
    // units) and a lone surrogate, which a Windows name may hold.
    const std::u16string wide_300 = PathOfLength(u"D:\\\U0001F517\xD800\\", 300);
    return {
        {"short drive path", u"C:\\links.col", u"C:\\links.col"},
        {"259 units still plain", drive_259, drive_259},
        {"260 units get the long form", drive_260, u"\\\\?\\" + drive_260},
        {"lower-case drive letter", u"c:\\" + drive_260.substr(3),
         u"\\\\?\\c:\\" + drive_260.substr(3)},
        {"surrogates count as units", wide_300, u"\\\\?\\" + wide_300},
        {"long share path", unc_300, u"\\\\?\\UNC\\" + unc_300.substr(2)},
        {"short share path", u"\\\\server\\share\\links.col", u"\\\\server\\share\\links.col"},
        {"already long form", u"\\\\?\\" + drive_260, u"\\\\?\\" + drive_260},
        {"already long share form", u"\\\\?\\UNC\\" + unc_300.substr(2),
         u"\\\\?\\UNC\\" + unc_300.substr(2)},
        {"device path", u"\\\\.\\pipe\\" + std::u16string(300, u'p'),
         u"\\\\.\\pipe\\" + std::u16string(300, u'p')},
        {"not absolute", std::u16string(300, u'r'), std::u16string(300, u'r')},
        {"drive without a backslash", u"C:" + std::u16string(300, u'r'),
         u"C:" + std::u16string(300, u'r')},
        {"empty", u"", u""},
    };
}

// A row as the test list and failures show it: its name and the length of
// its path, not the bytes of the struct.
void PrintTo(const LongPathCase& c, std::ostream* os) {
    *os << c.name << " (" << c.path.size() << " units)";
}

class LongPath : public ::testing::TestWithParam<LongPathCase> {};

TEST_P(LongPath, NamesTheFileForTheApi) {
    const LongPathCase& c = GetParam();
    EXPECT_EQ(ExtendedLengthPath(c.path), c.expect)
        << Utf8FromUtf16(c.path) << " (" << c.path.size() << " units)";
}

INSTANTIATE_TEST_SUITE_P(Paths, LongPath, ::testing::ValuesIn(LongPathCases()),
                         [](const auto& row) {
                             return testlib::CaseName(row.index, row.param.name);
                         });

}  // namespace
}  // namespace linkdb2txt
