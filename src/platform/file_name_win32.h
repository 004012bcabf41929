// The name that the Windows file API is given for one of the program's
// UTF-8 file names, for the Windows implementation files only.
#pragma once

#include <string>

namespace linkdb2txt {

// name as UTF-16; when its full path is MAX_PATH units or longer, that full
// path in its "\\?\" form (see ExtendedLengthPath), which the file API
// opens without the machine's long-paths setting.  Every CreateFileW,
// GetFileAttributesW and the like takes its name from here.
std::wstring FileApiName(const std::string& name);

}  // namespace linkdb2txt
