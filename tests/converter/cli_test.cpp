// When the Windows program waits for a key before it ends: only in a
// console window of its own, which Explorer opens for a double-click or a
// file dropped on the program and closes the moment the program ends.  The
// decision takes what the system says of the console, so it is tested
// here on every platform, without starting the program from Explorer.
#include "converter/cli.h"

#include <gtest/gtest.h>

namespace linkdb2txt {
namespace {

TEST(Console, OnlyAWindowOfItsOwnWithKeysToReadWaitsForAKey) {
    struct Case {
        const char* started;              // how the program was started
        unsigned long console_processes;  // GetConsoleProcessList's count, the program included
        bool input_is_console;            // standard input reads the console's keys
        bool waits;
    };
    const Case cases[] = {
        {"from Explorer", 1, true, true},
        {"from Command Prompt", 2, true, false},
        {"from a batch file run by a shell in the console", 3, true, false},
        {"in a new console with standard input redirected", 1, false, false},
        {"from Command Prompt with standard input redirected", 2, false, false},
        {"without a console (a service, a detached process)", 0, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ConsoleClosesWithTheProgram(c.console_processes, c.input_is_console), c.waits)
            << c.started;
    }
}

}  // namespace
}  // namespace linkdb2txt
