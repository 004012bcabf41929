#include "converter/messages.h"

#include <algorithm>
#include <utility>

#include "dates/date_time.h"
#include "platform/process.h"
#include "support/text.h"

#ifndef LINKDB2TXT_VERSION
#error "LINKDB2TXT_VERSION must come from the build configuration (project() in CMakeLists.txt)"
#endif

namespace linkdb2txt {
namespace {

// The end of every warning that the C format stands in.
std::string StandsIn(std::string reason) {
    reason += "; dates are read and written as ";
    // A default ShortDateFormat has the date order, separator and padding that UserDateFormatFrom
    // leaves in place on a fallback, so no format needs to be passed in.
    reason += Utf8FromSystemText(DescribeShortDateFormat(ShortDateFormat{}));
    return reason;
}

// The variable a setting names, as the warnings spell it.
const char* VariableName(DateSetting setting) {
    switch (setting) {
        case DateSetting::kLcAll:
            return "LC_ALL";
        case DateSetting::kLcTime:
            return "LC_TIME";
        case DateSetting::kLang:
            return "LANG";
        case DateSetting::kNone:
        case DateSetting::kRegionalSettings:
        case DateSetting::kBrowser:
        case DateSetting::kPageChoice:
            break;
    }
    // kNone can get here, because UserDateFormatFrom may pair it with kLocaleMissing; the warning
    // then names the same variable as DateRemedy.
    return "LC_TIME";
}

// A date text as the warning quotes it: its first kQuotedDateBytes bytes,
// shortened where no UTF-8 character continues (a few bytes earlier at most), in
// the system's form made UTF-8; "..." after the quote says that more
// followed.
std::string QuotedDate(std::string_view text, std::size_t whole_size) {
    // The cut comes before the conversion, so the limit counts bytes of the text as it was read;
    // its UTF-8 form may be longer.
    const std::size_t keep = Utf8PrefixLength(text, kQuotedDateBytes);
    std::string quoted(1, '"');
    quoted += Utf8FromSystemText(text.substr(0, keep));
    quoted += '"';
    // Compared with whole_size and not text.size(), so that a text handed over already shortened
    // is still marked: with 60 bytes in the file and 40 kept the dots follow, with 10 of 10 they
    // do not.
    if (keep < whole_size) quoted += "...";
    return quoted;
}

}  // namespace

std::string UsageText() {
    return "Usage: linkdb2txt INPUT OUTPUT\n"
           "Converts the link database in the collection file INPUT to the text file\n"
           "OUTPUT, one line per link. OUTPUT is created, or replaced when it exists.\n"
           "\n"
           "  INPUT    the collection file to read (often named *.col)\n"
           "  OUTPUT   the text file to write\n"
           "\n"
           "Put a name in double quotes when it has blanks or other special characters.\n"
           "An encrypted collection is read with the key in the environment variable\n"
           "LINKDB2TXT_KEY, or with the built-in key when that is not set or empty.\n"
           "\n"
           "  linkdb2txt --help      shows this text (-h too)\n"
           "  linkdb2txt --version   shows the program's version\n"
           "  linkdb2txt -- INPUT OUTPUT\n"
           "                         for names that start with '-'\n"
           "\n"
           "The manual: \"man linkdb2txt\", or the README (README.txt in the Windows zip).\n";
}

std::string WrongCallText(std::size_t arguments) {
    if (arguments == 0) return UsageText();
    // The caller must not come here with 2, as the sentence would contradict itself. One argument
    // gives "1 was given", three give "3 were given".
    return "linkdb2txt: two names are needed, INPUT and OUTPUT; " + std::to_string(arguments) +
           (arguments == 1 ? " was" : " were") + " given.\n\n" + UsageText();
}

std::string ExplorerStartText(std::size_t dropped) {
    if (dropped == 0) return UsageText();
    return "linkdb2txt: files dropped on the program are not converted (Explorer decides\n"
           "which comes first, and the export would replace the second); nothing was\n"
           "converted or replaced.\n\n" +
           UsageText();
}

std::string UnknownOptionText(std::string_view option) {
    // Only the line with the option's name goes through PrintableText; the blank line and the
    // usage text are joined afterwards, so that their line ends stay.
    return PrintableText("linkdb2txt: unknown option \"" + std::string(option) + "\"") + "\n\n" +
           UsageText();
}

std::string VersionText() { return std::string("linkdb2txt ") + LINKDB2TXT_VERSION + "\n"; }

std::string ReportLine(std::string_view class_name, std::string_view message) {
    std::string line(class_name);
    line += ": ";
    line += message;
    return PrintableText(line);
}

std::string WarningLine(std::string_view warning) {
    std::string line(kWarningPrefix);
    line += PrintableText(warning);
    // Added after PrintableText, so that this is the one line end in the result.
    line += '\n';
    return line;
}

std::string MissingInputWarning(std::string_view input_name) {
    return PrintableText("input \"" + std::string(input_name) +
                         "\" does not exist or is a folder; nothing was converted");
}

std::string DateFormatSource(const UserDateFormat& user) {
    if (user.setting == DateSetting::kRegionalSettings) return "the regional settings";
    if (user.setting == DateSetting::kBrowser) {
        // The browser's language can be unknown; the empty name is then left out, so that no blank
        // trails.
        return user.locale.empty() ? "the browser's language"
                                   : "the browser's language " + user.locale;
    }
    if (user.setting == DateSetting::kPageChoice) return "the page's choice";
    if (user.fallback == DateFallback::kLocaleMissing) return "C";
    return user.locale;
}

std::string DateRemedy(const UserDateFormat& user) {
    if (user.setting == DateSetting::kRegionalSettings) {
        return "set the short date format in the regional settings to the one the file's "
               "dates were written in";
    }
    if (user.setting == DateSetting::kBrowser || user.setting == DateSetting::kPageChoice) {
        return "choose the date format the file's dates were written in under \"Date format\" "
               "and convert again";
    }
    // LC_ALL overrides LC_TIME: while it is set, only it can change the
    // dates.  Otherwise LC_TIME, which overrides LANG, is the narrow one.
    const char* variable = user.setting == DateSetting::kLcAll ? "LC_ALL" : "LC_TIME";
    return std::string("set ") + variable + " to the locale the file's dates were written in";
}

std::string DateFallbackWarning(const UserDateFormat& user) {
    switch (user.fallback) {
        case DateFallback::kNone:
            // The empty string is the signal for "no warning" that ConversionWarnings tests.
            return {};
        case DateFallback::kLocaleMissing:
            return PrintableText(StandsIn("cannot load the locale \"" + user.locale + "\" that " +
                                          VariableName(user.setting) + " names"));
        case DateFallback::kNotNumeric:
            // The pattern "%d %b %Y" of de_DE.UTF-8 ends here: its month name makes the field
            // order DNY, which is none of the three numeric ones. The warning quotes the pattern
            // and DateFormatSource supplies the locale's name.
            return PrintableText(StandsIn("the short date format \"" + user.pattern + "\" of " +
                                          DateFormatSource(user) +
                                          " is not a numeric date in the order month/day/year, "
                                          "day/month/year or year/month/day"));
        case DateFallback::kSettingsUnreadable:
            return StandsIn("cannot read the short date format of " + DateFormatSource(user));
    }
    // Each named value returns inside the switch; this serves only a value outside the
    // enumeration.
    return {};
}

std::vector<std::string> ConversionWarnings(const ReadSummary& summary,
                                            const UserDateFormat& user) {
    std::vector<std::string> warnings;
    if (std::string fallback = DateFallbackWarning(user); !fallback.empty()) {
        warnings.push_back(std::move(fallback));
    }
    if (summary.bad_dates > 0) {
        // The zero date as this run wrote it, so that the user can find the
        // lines in the export; the first text that did not read, so that
        // the user sees whether another locale could read it at all.
        char zero[kShortDateLength];
        const std::string zero_text(zero, FormatShortDate(0, user.format, zero));
        const std::string first = QuotedDate(summary.first_bad_date, summary.first_bad_date_size);
        warnings.push_back(PrintableText(
            std::to_string(summary.bad_dates) + " of " + std::to_string(summary.date_texts) +
            " dates, " + (summary.bad_dates == 1 ? "" : "the first ") + first +
            ", did not read as " + Utf8FromSystemText(DescribeShortDateFormat(user.format)) +
            ", the short date format of " + DateFormatSource(user) +
            (summary.bad_dates == 1 ? ", and was" : ", and were") + " written as the zero date " +
            Utf8FromSystemText(zero_text) + "; " + DateRemedy(user)));
    }
    if (summary.cut) {
        warnings.push_back("the database ends before the groups and entries it announces; " +
                           std::to_string(summary.entries) +
                           (summary.entries == 1 ? " entry was" : " entries were") + " exported");
    }
    return warnings;
}

}  // namespace linkdb2txt
