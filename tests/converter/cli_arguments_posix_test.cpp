// The real program's calls, run as a shell would run them: the answers to
// --help and --version, a call that is not two names, the options' end,
// and the key variable.  Each case checks what the run printed and its
// exit status.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "converter/cli_posix_helpers.h"
#include "testlib/test_helpers.h"

namespace linkdb2txt {
namespace {

namespace fs = std::filesystem;
using testlib::CommandLine;
using testlib::LargeCollection;
using testlib::Launch;
using testlib::Outcome;

// --help and --version alone answer on standard output.  Any other call
// without two names reads and writes no file, leaves standard output empty
// for the callers that read it, and shows the usage on standard error,
// with a first line that says two names are needed when it got some.
// Every one exits 0.
TEST_F(CommandLine, AWrongCallShowsTheUsageOnStandardError) {
    const Outcome help = Run({Program(), "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.errors, "");
    EXPECT_TRUE(help.report.starts_with("Usage: linkdb2txt INPUT OUTPUT\n")) << help.report;
    for (const char* part : {"INPUT ", "OUTPUT ", "LINKDB2TXT_KEY", "man linkdb2txt", "README"}) {
        EXPECT_NE(help.report.find(part), std::string::npos) << part;
    }
    EXPECT_EQ(help.report.find('\r'), std::string::npos) << "POSIX lines end in LF alone";
    const Outcome version = Run({Program(), "--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.report, std::string("linkdb2txt ") + LINKDB2TXT_VERSION + "\n");
    EXPECT_EQ(version.errors, "");

    ASSERT_TRUE(testlib::WriteFile(Path("in.col"), LargeCollection(1)));
    struct Case {
        std::vector<std::string> args;  // after the program
        std::string first_line;         // of standard error, before the usage text
    };
    const std::string needed = "linkdb2txt: two names are needed, INPUT and OUTPUT; ";
    const Case cases[] = {
        {{}, ""},
        {{Path("in.col")}, needed + "1 was given.\n\n"},
        {{Path("in.col"), Path("out.txt"), Path("third")}, needed + "3 were given.\n\n"},
        // An option the program does not know, wherever it stands.
        {{Path("in.col"), Path("out.txt"), "--frobnicate"},
         "linkdb2txt: unknown option \"--frobnicate\"\n\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv = {Program()};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const Outcome run = Run(argv);
        EXPECT_EQ(run.status, 0) << c.args.size();
        EXPECT_EQ(run.report, "") << c.args.size();
        EXPECT_EQ(run.errors, c.first_line + help.report) << c.args.size();
        EXPECT_FALSE(fs::exists(Path("out.txt"))) << c.args.size();
        ExpectNoTemporaryFiles(std::to_string(c.args.size()) + " arguments");
    }
}

// -h answers as --help does; an answer that cannot be written (standard
// output a full device) is a failure said on standard error, exit 1, as
// for GNU programs; and after "--" a name may start with '-'.
TEST_F(CommandLine, AnswersThatCannotBeWrittenFailAndDashDashEndsTheOptions) {
    const Outcome help = Run({Program(), "--help"});
    const Outcome short_help = Run({Program(), "-h"});
    EXPECT_EQ(short_help.status, 0);
    EXPECT_EQ(short_help.report, help.report);
    for (const char* option : {"--help", "-h", "--version"}) {
        const Outcome full = Bash(R"("$0" "$1" > /dev/full)", {option});
        EXPECT_EQ(full.status, 1) << option;
        EXPECT_EQ(full.errors, "linkdb2txt: the answer could not be written to standard output\n")
            << option;
    }
    ASSERT_TRUE(testlib::WriteFile(Path("-x.col"), LargeCollection(1)));
    const Outcome dashed = Bash(R"(cd "$1" && "$0" -- -x.col out.txt)", {dir_.string()});
    EXPECT_EQ(dashed.status, 0) << dashed.report << dashed.errors;
    EXPECT_EQ(dashed.report, "");
    EXPECT_TRUE(fs::exists(Path("out.txt")));
}

// The key variable set but empty, as "LINKDB2TXT_KEY= linkdb2txt ..."
// sets it, is no key: the build's key decrypts the example.  One blank is
// a key, and a wrong one.
TEST_F(CommandLine, AnEmptyKeyVariableLeavesTheBuildsKey) {
    const std::string example = std::string(LINKDB2TXT_EXAMPLE_DIR) + "/links.col";
    const std::string expected =
        testlib::ReadFile(std::string(LINKDB2TXT_EXAMPLE_DIR) + "/links.expected.txt");
    struct Case {
        std::vector<std::string> environment;
        std::string report;  // empty: the example converts
    };
    const Case cases[] = {
        {{}, ""},
        {{"LINKDB2TXT_KEY="}, ""},
        {{std::string("LINKDB2TXT_KEY=") + LINKDB2TXT_DEFAULT_KEY_FOR_TESTS}, ""},
        {{"LINKDB2TXT_KEY= "}, "ECorruptFile: File is corrupt.\r\n"},
    };
    for (const Case& c : cases) {
        const std::string context = c.environment.empty() ? "unset" : "'" + c.environment[0] + "'";
        fs::remove(Path("out.txt"));
        Launch launch{{Program(), example, Path("out.txt")}};
        launch.environment = c.environment;
        const Outcome run = Run(launch);
        EXPECT_EQ(run.report, c.report) << context;
        EXPECT_EQ(run.status, c.report.empty() ? 0 : 1) << context;
        if (c.report.empty()) {
            EXPECT_TRUE(testlib::ReadFile(Path("out.txt")) == expected) << context;
        }
    }
}

}  // namespace
}  // namespace linkdb2txt
