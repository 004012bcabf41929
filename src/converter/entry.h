// The program's entry, apart from process set-up, so that tests can run it.
#pragma once

#include <cstdio>

#include "converter/conversion.h"

namespace linkdb2txt {

// Name of the environment variable that overrides the built-in key.
inline constexpr const char* kKeyVariable = "LINKDB2TXT_KEY";

// The settings of a run: the key from the environment when set and not
// empty, else the build's default; dates in the current locale's pattern.
ConversionSettings SettingsFromEnvironment();

// Runs the program on argv.  Exactly two arguments convert; any other count
// does nothing.  A failure is reported as one line "<class>: <message>"
// (CR LF) on report.  Returns the exit status: 1 when a line was reported,
// else 0.
int RunConverter(int argc, const char* const* argv, const ConversionSettings& settings,
                 std::FILE* report);

}  // namespace linkdb2txt
