// The system's own text for one of its error numbers, as the open-failure
// reports show it.
#pragma once

#include <string>

namespace linkdb2txt {

// POSIX: strerror of an errno value ("No such file or directory").
// Windows: FormatMessage of a GetLastError code in the user's language,
// without the line break it ends in ("The system cannot find the file
// specified.").
std::string SystemMessage(int error_number);

}  // namespace linkdb2txt
