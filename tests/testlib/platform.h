// Which platform the tests run on, for the few cases that need a feature
// only POSIX systems have and skip elsewhere.
#pragma once

namespace linkdb2txt::testlib {

// The build defines LINKDB2TXT_TESTS_ON_WINDOWS as 1 or 0.
inline constexpr bool kOnWindows = LINKDB2TXT_TESTS_ON_WINDOWS != 0;

// The reason a test gives when it skips a symbolic link on Windows, where
// making one needs a privilege (and Wine cannot make one at all).
inline constexpr const char* kNoSymbolicLinks =
    "symbolic links need a privilege on Windows, and Wine cannot make them";

}  // namespace linkdb2txt::testlib
