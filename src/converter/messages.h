// Every text the program shows its user, in one place: the usage and
// version texts, the report line of a failure and the warnings.  The lower
// layers hand over facts (a count, a locale's name, the setting that named
// it, a pattern, a date text); these functions word them.  Each line they
// make is printable (PrintableText): no name, pattern or date text can
// start a second line or act on the terminal.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "converter/database_reader.h"
#include "converter/user_date_format.h"

namespace linkdb2txt {

// What the program is called with and how, the answer to --help: the two
// arguments, the key variable and where the manual is.  Lines end in "\n".
std::string UsageText();

// The usage text for a call with `arguments` arguments other than two
// names: with none the usage text alone, else first a line that says that
// two names are needed (a file dropped on the Windows program is one).
std::string WrongCallText(std::size_t arguments);

// The text of a Windows program started from Explorer, which converts
// nothing: the usage text, after a line saying that the `dropped` files
// dropped on it were not converted when there were any.
std::string ExplorerStartText(std::size_t dropped);

// The usage text for a call with an option the program does not know: a
// line naming it (printable), then the usage text.
std::string UnknownOptionText(std::string_view option);

// Standard error's line when the answer to --help or --version could not be
// written to standard output.
inline constexpr std::string_view kAnswerNotWrittenText =
    "linkdb2txt: the answer could not be written to standard output\n";

// The program's name and version, the answer to --version, as one line.
std::string VersionText();

// The report line of a failure, "<class>: <message>", without a line end.
std::string ReportLine(std::string_view class_name, std::string_view message);

// The message of the EInOutError for an OUTPUT that is INPUT.
inline constexpr const char* kSameFileMessage = "Input and output are the same file";

// The message of the EInOutError for an OUTPUT that is itself a collection.
inline constexpr const char* kOutputIsACollectionMessage =
    "Output is a collection file, not an export; it was kept";

// What every warning line starts with on standard error.
inline constexpr std::string_view kWarningPrefix = "linkdb2txt: warning: ";

// A warning as standard error shows it: the prefix, the warning, "\n".
std::string WarningLine(std::string_view warning);

// The warning for an INPUT that does not exist (or is a folder), naming it.
std::string MissingInputWarning(std::string_view input_name);

// Bytes of a date text that a warning quotes; a longer one is truncated (at a
// character's start) and "..." follows the quote.
inline constexpr std::size_t kQuotedDateBytes = 40;

// The warning that the C locale's format stands in for the user's, and
// why; empty when the user's format is used.
std::string DateFallbackWarning(const UserDateFormat& user);

// Where the user's format came from as the warnings name it: the locale's
// name ("de_DE.UTF-8"; "C" when the one named is missing), "the regional
// settings", or in the page the browser's language or the format chosen there.
std::string DateFormatSource(const UserDateFormat& user);

// How the user picks another date format: the setting that decides (LC_ALL
// overrides LC_TIME, so naming LC_TIME while LC_ALL is set would not help),
// the regional settings, or in the page its "Date format" choice.
std::string DateRemedy(const UserDateFormat& user);

// The warnings a finished conversion owes its user, each one line without
// the program's prefix, at most one per kind, in this order: the user's
// date format (the one the conversion ran with) could not be used; dates
// that did not read (how many, the first of them quoted, the format, the
// zero date they became and the remedy); a database that ends before its
// counts.
std::vector<std::string> ConversionWarnings(const ReadSummary& summary, const UserDateFormat& user);

}  // namespace linkdb2txt
