// Running programs and changing the environment from tests, the same way
// on every platform.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace linkdb2txt::testlib {

// Runs args[0] with the arguments after it (UTF-8, passed as they are: no
// shell in between) and waits for it.  Its standard output and standard
// error go to the named files; standard input is empty.  Returns the exit
// status, or -1 when the program did not exit normally (a signal).
int RunProgram(const std::vector<std::string>& args, const std::string& stdout_path,
               const std::string& stderr_path);

// Sets a variable of this process's environment, or removes it when value
// is nothing; programs run afterwards inherit it.
void SetEnvironment(const std::string& name, const std::optional<std::string>& value);

// The variable's value, or nothing when it is not set.
std::optional<std::string> GetEnvironment(const std::string& name);

}  // namespace linkdb2txt::testlib
