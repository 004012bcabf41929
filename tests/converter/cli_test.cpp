// When the Windows program converts nothing and waits for a key: only when
// a person started it from Explorer (a double-click, files dropped on it),
// in a console window of its own, which closes the moment the program
// ends.  Started by any other program, in a console of its own too, it
// converts and never waits.  The decision takes what the system says of
// the console and the parent, so it is tested here on every platform,
// without starting the program from Explorer.
#include "converter/cli.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "testlib/process.h"

namespace linkdb2txt {
namespace {

TEST(StartedByAPersonFromExplorer,
     OnlyExplorerInAWindowOfItsOwnWithKeysToReadShowsTheUsageAndWaits) {
    struct Case {
        const char* started;  // how the program was started
        ConsoleStart start;   // what the system says of it
        bool from_explorer;   // converts nothing, shows the usage and waits
    };
    const Case cases[] = {
        {"from Explorer", {1, true, true}, true},
        {"by a windowed program or a scheduler, in a console of its own", {1, true, false}, false},
        {"from Command Prompt", {2, true, false}, false},
        {"from Command Prompt that Explorer started", {2, true, true}, false},
        {"from a batch file run by a shell in the console", {3, true, false}, false},
        {"from Explorer with standard input redirected", {1, false, true}, false},
        {"from Command Prompt with standard input redirected", {2, false, false}, false},
        {"without a console (a service, a detached process)", {0, false, false}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StartedByAPersonFromExplorer(c.start), c.from_explorer) << c.started;
    }
}

TEST(SettingsFromEnvironment, TheEnvironmentKeyOverridesTheBuiltInOneWhenNotEmpty) {
    const std::optional<std::string> saved = testlib::GetEnvironment(kKeyVariable);
    testlib::SetEnvironment(kKeyVariable, std::nullopt);
    EXPECT_EQ(SettingsFromEnvironment().key, LINKDB2TXT_DEFAULT_KEY_FOR_TESTS);
    testlib::SetEnvironment(kKeyVariable, "");  // on Windows the same as unset
    EXPECT_EQ(SettingsFromEnvironment().key, LINKDB2TXT_DEFAULT_KEY_FOR_TESTS);
    testlib::SetEnvironment(kKeyVariable, "other key");
    EXPECT_EQ(SettingsFromEnvironment().key, "other key");
    testlib::SetEnvironment(kKeyVariable, saved);
}

}  // namespace
}  // namespace linkdb2txt
