// Reading glibc's locale archive for a name, without loading a locale.
#include "platform/locale_archive.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "testlib/test_helpers.h"

namespace linkdb2txt {
namespace {

TEST(NormalizedLocaleName, ReducesTheCodesetAsGlibcLooksItUp) {
    const std::pair<std::string, std::string> cases[] = {
        {"de_DE.UTF-8", "de_DE.utf8"},
        {"de_DE.utf8", "de_DE.utf8"},
        {"de_DE.ISO-8859-15@euro", "de_DE.iso885915@euro"},
        {"en_US.8859-1", "en_US.iso88591"},  // digits alone
        {"de_DE", "de_DE"},                  // no codeset
        {"de_DE.@euro", "de_DE.@euro"},      // an empty one
        {"C", "C"},
    };
    for (const auto& [name, normalized] : cases) {
        EXPECT_EQ(NormalizedLocaleName(name), normalized) << name;
    }
}

// An archive as localedef lays it out (little-endian, as the machines the
// tests run on are): the header, a name hash table with empty slots, and
// the names.
std::string ArchiveWith(const std::vector<std::string>& names, std::uint32_t magic = 0xde020109) {
    constexpr std::uint32_t kHeaderBytes = 14 * 4;
    constexpr std::uint32_t kSlots = 5;  // more than names: some stay empty
    const std::uint32_t strings = kHeaderBytes + kSlots * 12;
    std::string archive;
    const auto u32 = [&archive](std::uint32_t v) {
        for (int shift = 0; shift < 32; shift += 8) archive += static_cast<char>(v >> shift);
    };
    for (const std::uint32_t v : {magic, 0u, kHeaderBytes, std::uint32_t(names.size()), kSlots}) {
        u32(v);
    }
    for (int i = 0; i < 9; ++i) u32(0);
    std::string string_table;
    for (std::uint32_t slot = 0; slot < kSlots; ++slot) {
        // Names in every other slot, from the second on.
        const std::uint32_t index = slot / 2;
        if (slot % 2 == 1 && index < names.size()) {
            u32(0x1234);
            u32(strings + static_cast<std::uint32_t>(string_table.size()));
            u32(0);
            string_table += names[index];
            string_table += '\0';
        } else {
            for (int i = 0; i < 3; ++i) u32(0);
        }
    }
    return archive + string_table;
}

class LocaleArchive : public testlib::TempDirTest {
protected:
    bool Write(const std::string& name, const std::string& bytes) {
        std::ofstream out(testlib::PathFromUtf8(Path(name)), std::ios::binary);
        out << bytes;
        return static_cast<bool>(out);
    }
};

TEST_F(LocaleArchive, FindsTheNamesItHolds) {
    ASSERT_TRUE(Write("archive", ArchiveWith({"de_DE.utf8", "ja_JP.utf8"})));
    EXPECT_TRUE(LocaleArchiveHolds(Path("archive"), "de_DE.utf8"));
    EXPECT_TRUE(LocaleArchiveHolds(Path("archive"), "ja_JP.utf8"));
    // Whole names only: no prefix, no longer name, no other form.
    EXPECT_FALSE(LocaleArchiveHolds(Path("archive"), "de_DE"));
    EXPECT_FALSE(LocaleArchiveHolds(Path("archive"), "de_DE.utf8@euro"));
    EXPECT_FALSE(LocaleArchiveHolds(Path("archive"), "de_DE.UTF-8"));
    EXPECT_FALSE(LocaleArchiveHolds(Path("archive"), ""));
}

TEST_F(LocaleArchive, AnythingElseHoldsNoLocale) {
    const std::string good = ArchiveWith({"de_DE.utf8"});
    const std::pair<const char*, std::string> cases[] = {
        {"other magic", ArchiveWith({"de_DE.utf8"}, 0x12345678)},
        {"header cut", good.substr(0, 20)},
        {"table cut", good.substr(0, 14 * 4 + 20)},
        {"name without its end", good.substr(0, good.size() - 1)},
        {"empty", ""},
    };
    for (const auto& [what, bytes] : cases) {
        ASSERT_TRUE(Write("archive", bytes));
        EXPECT_FALSE(LocaleArchiveHolds(Path("archive"), "de_DE.utf8")) << what;
    }
    EXPECT_FALSE(LocaleArchiveHolds(Path("absent"), "de_DE.utf8"));
}

}  // namespace
}  // namespace linkdb2txt
