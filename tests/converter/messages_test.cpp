// The wording of the warnings and reports, from the facts the lower layers
// hand over.
#include "converter/messages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace linkdb2txt {
namespace {

// A user format with the given setting, fallback, locale and pattern.
UserDateFormat User(DateSetting setting, DateFallback fallback, std::string locale,
                    std::string pattern = "") {
    UserDateFormat user;
    user.setting = setting;
    user.fallback = fallback;
    user.locale = std::move(locale);
    user.pattern = std::move(pattern);
    return user;
}

constexpr const char* kStandsIn = "; dates are read and written as MM/DD/YYYY";

TEST(Messages, TheFallbackWarningSaysWhyAndNamesWhatDecided) {
    struct Case {
        UserDateFormat user;
        std::string warning;
    };
    const Case cases[] = {
        {User(DateSetting::kLcAll, DateFallback::kNone, "de_DE.UTF-8"), ""},
        {User(DateSetting::kLcTime, DateFallback::kLocaleMissing, "xx_XX.UTF-8"),
         std::string("cannot load the locale \"xx_XX.UTF-8\" that LC_TIME names") + kStandsIn},
        {User(DateSetting::kLcAll, DateFallback::kLocaleMissing, "de_DE"),
         std::string("cannot load the locale \"de_DE\" that LC_ALL names") + kStandsIn},
        {User(DateSetting::kLang, DateFallback::kLocaleMissing, "yy_YY"),
         std::string("cannot load the locale \"yy_YY\" that LANG names") + kStandsIn},
        {User(DateSetting::kLang, DateFallback::kNotNumeric, "nb_NO.UTF-8", "%d. %b %Y"),
         std::string("the short date format \"%d. %b %Y\" of nb_NO.UTF-8 is not a numeric date "
                     "in the order month/day/year, day/month/year or year/month/day") +
             kStandsIn},
        {User(DateSetting::kRegionalSettings, DateFallback::kNotNumeric, "", "dd-MMM-yy"),
         std::string("the short date format \"dd-MMM-yy\" of the regional settings is not a "
                     "numeric date in the order month/day/year, day/month/year or "
                     "year/month/day") +
             kStandsIn},
        {User(DateSetting::kRegionalSettings, DateFallback::kSettingsUnreadable, ""),
         std::string("cannot read the short date format of the regional settings") + kStandsIn},
        // The page: the browser's language, or the format chosen there.
        {User(DateSetting::kBrowser, DateFallback::kNotNumeric, "th-TH", "d MMM yy"),
         std::string("the short date format \"d MMM yy\" of the browser's language th-TH is "
                     "not a numeric date in the order month/day/year, day/month/year or "
                     "year/month/day") +
             kStandsIn},
        {User(DateSetting::kBrowser, DateFallback::kSettingsUnreadable, ""),
         std::string("cannot read the short date format of the browser's language") + kStandsIn},
        // A name or pattern cannot forge a second warning line nor act on
        // the terminal: control bytes, and C1 controls in UTF-8, show as '?'.
        {User(DateSetting::kLcAll, DateFallback::kLocaleMissing,
              "x\nlinkdb2txt: warning: y\x1B[2J"),
         std::string("cannot load the locale \"x?linkdb2txt: warning: y?[2J\" that LC_ALL "
                     "names") +
             kStandsIn},
        {User(DateSetting::kLcTime, DateFallback::kNotNumeric, "zz_ZZ",
              "%d\r\n%b\xC2\x9B"
              "2J"),
         std::string("the short date format \"%d??%b?2J\" of zz_ZZ is not a numeric date in the "
                     "order month/day/year, day/month/year or year/month/day") +
             kStandsIn},
    };
    for (const Case& c : cases) EXPECT_EQ(DateFallbackWarning(c.user), c.warning) << c.warning;
}

TEST(Messages, TheRemedyNamesTheSettingThatDecides) {
    const std::string posix = " to the locale the file's dates were written in";
    EXPECT_EQ(DateRemedy(User(DateSetting::kLcAll, DateFallback::kNone, "C")),
              "set LC_ALL" + posix);  // LC_ALL overrides LC_TIME
    EXPECT_EQ(DateRemedy(User(DateSetting::kLcTime, DateFallback::kNone, "C")),
              "set LC_TIME" + posix);
    EXPECT_EQ(DateRemedy(User(DateSetting::kLang, DateFallback::kNone, "C")),
              "set LC_TIME" + posix);
    EXPECT_EQ(DateRemedy(User(DateSetting::kNone, DateFallback::kNone, "C")),
              "set LC_TIME" + posix);
    EXPECT_EQ(DateRemedy(User(DateSetting::kLcAll, DateFallback::kLocaleMissing, "de_DE")),
              "set LC_ALL" + posix);
    EXPECT_EQ(DateRemedy(User(DateSetting::kRegionalSettings, DateFallback::kNone, "")),
              "set the short date format in the regional settings to the one the file's dates "
              "were written in");
    // The page: its "Date format" list, whether the browser's or a choice decided.
    const std::string page =
        "choose the date format the file's dates were written in under \"Date format\" and "
        "convert again";
    EXPECT_EQ(DateRemedy(User(DateSetting::kBrowser, DateFallback::kNone, "de-DE")), page);
    EXPECT_EQ(DateRemedy(User(DateSetting::kPageChoice, DateFallback::kNone, "")), page);
}

// The unread dates' warning quotes the first text that did not read,
// printable and truncated, so that the user sees whether a locale could help.
TEST(Messages, UnreadDatesQuoteTheFirstText) {
    struct Case {
        std::size_t bad;         // dates that did not read
        std::string first;       // the first of them as the summary keeps it
        std::size_t first_size;  // its whole size
        std::string shown;       // how the warning names it, from the count on
    };
    const std::string forty(40, '7');
    const Case cases[] = {
        {1, "not recorded", 12, "1 of 9 dates, \"not recorded\", did not read"},
        {3, "31.12.2000", 10, "3 of 9 dates, the first \"31.12.2000\", did not read"},
        // Truncated to 40 bytes, "..." after the quote; exactly 40 is whole.
        {1, forty + "8", 41, "1 of 9 dates, \"" + forty + "\"..., did not read"},
        {1, forty, 40, "1 of 9 dates, \"" + forty + "\", did not read"},
        {1, forty.substr(0, 40), 600, "1 of 9 dates, \"" + forty + "\"..., did not read"},
        // A UTF-8 character that the 40-byte limit splits is left out whole.
        {1,
         std::string(38, 'a') + "\xE2\x82\xAC"
                                "b",
         42, "1 of 9 dates, \"" + std::string(38, 'a') + "\"..., did not read"},
        // Control bytes show as '?'; so do C1 controls in UTF-8 where the
        // file's bytes are taken as they are (POSIX).  On Windows they are
        // the ANSI code page's (1252: C2 85 is "\u00C2\u2026"), made UTF-8.
        {1, "1\n2\x1B[31m\xC2\x85", 9,
         LINKDB2TXT_TESTS_ON_WINDOWS
             ? "1 of 9 dates, \"1?2?[31m\xC3\x82\xE2\x80\xA6\", did not read"
             : "1 of 9 dates, \"1?2?[31m?\", did not read"},
    };
    UserDateFormat user = User(DateSetting::kLcAll, DateFallback::kNone, "de_DE.UTF-8");
    user.format.order = DateOrder::kDayMonthYear;
    user.format.separator = '.';
    for (const Case& c : cases) {
        ReadSummary summary;
        summary.date_texts = 9;
        summary.bad_dates = c.bad;
        summary.first_bad_date = c.first;
        summary.first_bad_date_size = c.first_size;
        const std::vector<std::string> warnings = ConversionWarnings(summary, user);
        ASSERT_EQ(warnings.size(), 1u);
        // One date was written so, more were.
        EXPECT_EQ(warnings[0], c.shown +
                                   " as DD.MM.YYYY, the short date format of de_DE.UTF-8, and " +
                                   (c.bad == 1 ? "was" : "were") +
                                   " written as the zero date 30.12.1899; set LC_ALL to the "
                                   "locale the file's dates were written in");
    }
}

TEST(Messages, LinesArePrintable) {
    EXPECT_EQ(WarningLine("a\nb\xC2\x9B"), "linkdb2txt: warning: a?b?\n");
    EXPECT_EQ(ReportLine("EFOpenError", "Cannot open file \"x\x1B\". No such file"),
              "EFOpenError: Cannot open file \"x?\". No such file");
    EXPECT_EQ(MissingInputWarning("in\n.col"),
              "input \"in?.col\" does not exist or is a folder; nothing was converted");
}

}  // namespace
}  // namespace linkdb2txt
