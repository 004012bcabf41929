// The program's entry, apart from what the platform's main does, so that
// tests can run it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "converter/conversion.h"

namespace linkdb2txt {

// Name of the environment variable that overrides the built-in key.
inline constexpr const char* kKeyVariable = "LINKDB2TXT_KEY";

// The settings of a run: the key from the environment when set and not
// empty, else the build's default; dates in the current locale's pattern.
ConversionSettings SettingsFromEnvironment();

// What a run has to tell its user.
struct RunReport {
    std::string failure;                // "<class>: <message>" without a line end; empty on success
    std::vector<std::string> warnings;  // after a successful conversion, what it kept less of
};

// Runs the program on its arguments (UTF-8, the program's name first).
// Exactly two more arguments convert; any other count does nothing.
// Returns the exit status: 1 when a failure was reported, else 0.
int RunConverter(const std::vector<std::string>& args, const ConversionSettings& settings,
                 RunReport& report);

// Writes the report of memory that ran out, EOutOfMemory's line, without
// taking any memory: the last resort of the main functions.
void WriteOutOfMemoryReport() noexcept;

// The whole program once the platform's main has made the process ready
// and has its arguments as UTF-8: reads the settings, converts, and writes
// the report line, if any, to standard output.  Returns the exit status.
int ProgramMain(const std::vector<std::string>& args) noexcept;

}  // namespace linkdb2txt
