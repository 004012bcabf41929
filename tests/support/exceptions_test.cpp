// The program's exceptions: the short texts that the system's error
// numbers (POSIX errno values, Win32 codes) become in EInOutError.
#include "support/exceptions.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <utility>

namespace linkdb2txt {
namespace {

TEST(InOutError, MapsSystemErrorsToTheShortTexts) {
    const std::pair<int, std::string> cases[] = {
        {ENOENT, "Invalid filename"},
        {ENOTDIR, "Invalid filename"},
        {EACCES, "File access denied"},
        {EPERM, "File access denied"},
        {EROFS, "File access denied"},
        {EISDIR, "File access denied"},
        {EMFILE, "Too many open files"},
        {ENFILE, "Too many open files"},
        // (Appended, not "..." + string: GCC 12's -Wrestrict takes the
        // insert that operator+ makes for x86 for an overlapping copy.)
        {ENOSPC, "Disk full"},
        {EIO, std::string("I/O error ").append(std::to_string(EIO))},
#ifdef EDQUOT  // not among Windows' errno values
        {EDQUOT, "Disk full"},
#endif
    };
    for (const auto& [error, text] : cases) {
        const EInOutError e = InOutErrorFromErrno(error);
        EXPECT_EQ(e.Message(), text) << error;
        EXPECT_STREQ(e.ClassName(), "EInOutError");
    }
}

// The Win32 codes (GetLastError) that have a short text, and one that has
// none.
TEST(InOutError, MapsWin32ErrorsToTheShortTexts) {
    const std::pair<std::uint32_t, std::string> cases[] = {
        {2, "File not found"},      {3, "Invalid filename"},    {123, "Invalid filename"},
        {5, "File access denied"},  {19, "File access denied"}, {32, "File access denied"},
        {4, "Too many open files"}, {39, "Disk full"},          {112, "Disk full"},
        {1, "I/O error 1"},         {109, "I/O error 109"},     {1392, "I/O error 1392"},
    };
    for (const auto& [code, text] : cases) {
        const EInOutError e = InOutErrorFromWin32Error(code);
        EXPECT_EQ(e.Message(), text) << code;
        EXPECT_STREQ(e.ClassName(), "EInOutError");
    }
}

}  // namespace
}  // namespace linkdb2txt
