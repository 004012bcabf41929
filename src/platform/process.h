// The program's dealings with its process: the set-up it makes once before
// anything else, the report line on standard output, and the environment.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace linkdb2txt {

// Makes the process ready to convert; called first thing in main.
//  - POSIX: a failed write comes back from the write as an error instead
//    of ending the process (SIGPIPE for a pipe without reader, SIGXFSZ past
//    the file size limit are ignored), so it is reported like any other
//    output failure; and the user's LC_MESSAGES and LC_CTYPE are adopted,
//    each on its own, for the system's texts in reports (LC_TIME, for the
//    dates, is adopted by CurrentShortDateFormat).
//  - Windows: standard output is binary, so that "\r\n" stays two bytes,
//    and the system shows no dialog box for a drive that is not ready.
void PrepareProcess();

// Writes one report line, UTF-8 without its line end, to standard output,
// followed by CR LF.  On a Windows console it is written as characters, so
// that every character of a path shows; anywhere else as its bytes.
void WriteReportLine(std::string_view line);

// Writes line and CR LF to standard output as bytes, without taking any
// memory and without the C library's buffer: for the report of memory
// that ran out, which may have to go out from std::terminate.
void WriteReportLineWithoutMemory(std::string_view line) noexcept;

// The standard stream WriteText writes to.
enum class Channel {
    kOutput,  // standard output
    kError,   // standard error
};

// Writes text, UTF-8 whose lines end in "\n", to standard output or
// standard error, after what the C library holds for either: the usage and
// version texts, and the warnings (standard error: a run that succeeded
// with less data than the file holds says so there, while standard output
// stays the channel of failure reports).  Lines end as the platform's do: "\n"
// on POSIX, CR LF on Windows.  On a Windows console the text is written as
// characters, as the report line is; anywhere else as its bytes.  False
// when not all of it could be written (a full disk, a pipe without reader,
// no such channel at all).
bool WriteText(Channel channel, std::string_view text);

// Text in the single-byte form the file's dates and the date format's
// separators have (on Windows the ANSI code page, in which the program
// that wrote the file stored its dates; on POSIX the bytes as given) made
// into the UTF-8 that WriteText and WriteReportLine take: on Windows each
// character converted, so that a "·" (B7 in code page 1252) arrives as
// C2 B7 in a file and as itself on a console; on POSIX unchanged.
std::string Utf8FromSystemText(std::string_view text);

// The value of an environment variable, or nothing when it is not set.
// The bytes are those a Windows program would have seen for it: on Windows
// its characters in the ANSI code page (the files were written by such a
// program); on POSIX the bytes as given.
std::optional<std::string> EnvironmentBytes(const char* name);

}  // namespace linkdb2txt
