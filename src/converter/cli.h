// The program's entry, apart from what the platform's main does, so that
// tests can run it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "converter/conversion.h"
#include "converter/messages.h"

namespace linkdb2txt {

// Name of the environment variable that overrides the built-in key.
inline constexpr const char* kKeyVariable = "LINKDB2TXT_KEY";

// The settings of a run: the key from the environment when set and not
// empty, else the build's default; dates in the current locale's pattern.
ConversionSettings SettingsFromEnvironment();

// The options that ask about the program instead of converting.
inline constexpr std::string_view kHelpOption = "--help";
inline constexpr std::string_view kShortHelpOption = "-h";
inline constexpr std::string_view kVersionOption = "--version";

// What a run has to tell its user.
struct RunReport {
    std::string failure;                // "<class>: <message>" without a line end; empty on success
    std::vector<std::string> warnings;  // lines for standard error, without the program's prefix:
                                        // what a conversion kept less of, or a missing INPUT
    std::string answer;                 // --help, --version: text for standard output
    std::string usage;                  // a call without two names: text for standard error
};

// Runs the program on its arguments (UTF-8, the program's name first),
// read as GNU programs read theirs: options anywhere, "--" ends them, a
// lone "-" is a name.  "-h" or "--help" answers with UsageText(),
// "--version" with VersionText() (the first of them that comes); an option
// the program does not know gets UnknownOptionText() for standard error;
// exactly two names convert; any other call reads and writes no file and
// gets WrongCallText() for standard error.  An INPUT that does not exist
// converts nothing and gets a warning.  Returns the exit status: 1 when a
// failure was reported, else 0.
int RunConverter(const std::vector<std::string>& args, const ConversionSettings& settings,
                 RunReport& report);

// The report line of the exception being handled (called inside a catch
// block): the program's exceptions as they say, memory that ran out as
// EOutOfMemory, anything else as "Exception".  The command line and the
// page report failures through this one translation.
std::string ReportLineOfCurrentException();

// How the Windows program was started, as the system tells it.
struct ConsoleStart {
    unsigned long console_processes = 0;  // GetConsoleProcessList's count, this process
                                          // included; 0 without a console
    bool input_is_console = false;        // standard input reads the console's keys
    bool parent_is_explorer = false;      // the process that started it is Explorer
};

// Whether a person started the Windows program from Explorer (a
// double-click, files dropped on it) in a console window of its own, which
// closes the moment the program ends: Explorer started it, the console
// holds no other process (no shell waits in it), and standard input reads
// its keys.  Such a start converts nothing: files dropped on the program
// come in the order Explorer chooses, so a collection dropped together
// with another file would replace that file.  The program shows its usage
// text (saying so when files were dropped) and waits for a key, so that
// the text can be read.  A program that starts it (a scheduler, a windowed
// program: a console of its own too, but no Explorer), a console or
// redirected input never gets that: it converts and never waits.
// Decided here, apart from the system's calls, so that every platform
// tests it.
bool StartedByAPersonFromExplorer(const ConsoleStart& start);

// Writes the report of memory that ran out, EOutOfMemory's line, without
// taking any memory: the last resort of the main functions.
void WriteOutOfMemoryReport() noexcept;

// Makes std::terminate end the run as memory that ran out does: the
// temporary output file removed, EOutOfMemory's line, exit status 1.
// Called first thing in main, before anything can run out.
void InstallLastResort() noexcept;

// The whole program once the platform's main has made the process ready
// and has its arguments as UTF-8: reads the settings, converts, and writes
// the answer to --help or --version and the report line, if any, to
// standard output, the usage text and the warnings to standard error.
// Returns the exit status; 1 also when the answer to --help or --version
// could not be written.
int ProgramMain(const std::vector<std::string>& args) noexcept;

}  // namespace linkdb2txt
