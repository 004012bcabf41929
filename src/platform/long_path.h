// Windows' file API takes a plain path name of fewer than MAX_PATH (260)
// UTF-16 units unless the machine's "long paths" policy is on, which most
// are not.  A name in the "\\?\" form has no such limit (about 32767
// units), so the Windows build hands every long name over in that form.
// The rule is plain string work, kept here so that it is built and tested
// on every platform.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace linkdb2txt {

// MAX_PATH: a plain name must fit, with its terminating zero, in this many
// UTF-16 units.
inline constexpr std::size_t kMaxPlainPathUnits = 260;

// The name the file API should be given for full_path, an absolute path as
// GetFullPathNameW returns it (backslashes, no "." or ".." steps, which the
// "\\?\" form would take literally).  A path shorter than MAX_PATH comes
// back unchanged, as does one already in the "\\?\" or device ("\\.\")
// form; a longer drive path "C:\..." becomes "\\?\C:\..." and a longer
// share path "\\server\share\..." becomes "\\?\UNC\server\share\...".
// Anything else (not absolute) is left as it is.
std::u16string ExtendedLengthPath(std::u16string_view full_path);

}  // namespace linkdb2txt
