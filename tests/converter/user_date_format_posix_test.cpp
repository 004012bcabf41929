// The user's date format on POSIX systems: the LC_TIME locale, adopted
// by itself.
#include "converter/user_date_format.h"

#include <gtest/gtest.h>

#include <clocale>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "testlib/process.h"

namespace linkdb2txt {
namespace {

// The variables the rows set, in the order of Case::values.
constexpr const char* kVariables[] = {"LC_ALL", "LC_TIME", "LANG", "LC_CTYPE", "LC_MESSAGES"};

// While the object lives the rows may set kVariables and LC_TIME as they
// like; afterwards the test process has them as they were.
class SavedLocaleSettings {
public:
    SavedLocaleSettings() {
        const char* current = std::setlocale(LC_TIME, nullptr);
        saved_locale_ = current != nullptr ? current : "C";
        for (const char* name : kVariables) {
            saved_.emplace_back(name, testlib::GetEnvironment(name));
        }
    }
    ~SavedLocaleSettings() {
        for (const auto& [name, value] : saved_) testlib::SetEnvironment(name, value);
        std::setlocale(LC_TIME, saved_locale_.c_str());
    }
    SavedLocaleSettings(const SavedLocaleSettings&) = delete;
    SavedLocaleSettings& operator=(const SavedLocaleSettings&) = delete;

private:
    std::string saved_locale_;  // LC_TIME of the test process
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;  // the variables
};

// On POSIX systems the user's LC_TIME decides, by itself: the locale the
// first of LC_ALL, LC_TIME and LANG names, whatever other categories say.
// Only locales every system has are loaded here; tools/locale-check.sh
// runs the program under real ones.
TEST(CurrentShortDateFormat, AdoptsLcTimeAloneAndTellsWhatDecided) {
    const SavedLocaleSettings saved;
    using std::nullopt;
    struct Case {
        std::optional<std::string> values[std::size(kVariables)];  // nothing: unset
        DateSetting setting;                                       // the variable that decided
        const char* locale;     // the locale loaded, or the one missing
        DateFallback fallback;  // kLocaleMissing: the C format stands in
        const char* loaded;     // LC_TIME afterwards
    };
    const Case cases[] = {
        // An LC_CTYPE the system lacks (as ssh forwards it) and an unknown
        // LC_MESSAGES leave LC_TIME alone.
        {{nullopt, "C.UTF-8", nullopt, "UTF-8", "xx"},
         DateSetting::kLcTime,
         "C.UTF-8",
         DateFallback::kNone,
         "C.UTF-8"},
        {{nullopt, nullopt, "C.UTF-8", "UTF-8", nullopt},
         DateSetting::kLang,
         "C.UTF-8",
         DateFallback::kNone,
         "C.UTF-8"},
        {{nullopt, nullopt, nullopt, nullopt, nullopt},
         DateSetting::kNone,
         "C",
         DateFallback::kNone,
         "C"},
        // LC_ALL first, then LC_TIME, then LANG; empty ones do not count.
        {{"C", "xx_XX.UTF-8", "yy_YY", nullopt, nullopt},
         DateSetting::kLcAll,
         "C",
         DateFallback::kNone,
         "C"},
        {{"", "C.UTF-8", "yy_YY", nullopt, nullopt},
         DateSetting::kLcTime,
         "C.UTF-8",
         DateFallback::kNone,
         "C.UTF-8"},
        // Locales that are not installed: the C format, and their names.
        {{nullopt, "xx_XX.UTF-8", "C.UTF-8", nullopt, nullopt},
         DateSetting::kLcTime,
         "xx_XX.UTF-8",
         DateFallback::kLocaleMissing,
         "C"},
        {{"de_DE", "C", nullopt, nullopt, nullopt},
         DateSetting::kLcAll,
         "de_DE",
         DateFallback::kLocaleMissing,
         "C"},
        {{"", "", "yy_YY\n\x1B[2J", nullopt, nullopt},
         DateSetting::kLang,
         "yy_YY\n\x1B[2J",
         DateFallback::kLocaleMissing,
         "C"},
    };
    for (const Case& c : cases) {
        std::string row;  // the row's settings, for messages
        for (std::size_t i = 0; i < std::size(kVariables); ++i) {
            testlib::SetEnvironment(kVariables[i], c.values[i]);
            if (c.values[i]) row += std::string(kVariables[i]) + "=" + *c.values[i] + " ";
        }
        std::setlocale(LC_TIME, "C");
        const UserDateFormat user = CurrentShortDateFormat();
        EXPECT_EQ(user.setting, c.setting) << row;
        EXPECT_EQ(user.locale, c.locale) << row;
        EXPECT_EQ(user.fallback, c.fallback) << row;
        EXPECT_EQ(DescribeShortDateFormat(user.format), "MM/DD/YYYY") << row;
        EXPECT_STREQ(std::setlocale(LC_TIME, nullptr), c.loaded) << row;
    }
}

}  // namespace
}  // namespace linkdb2txt
