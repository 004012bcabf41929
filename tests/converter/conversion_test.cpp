#include "converter/conversion.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "collection/layered_payloads.h"
#include "converter/cli.h"
#include "converter/user_date_format.h"
#include "testlib/platform.h"
#include "testlib/process.h"
#include "testlib/string_writer.h"
#include "testlib/test_helpers.h"
#include "writer/collection_writer.h"

namespace linkdb2txt {
namespace {

namespace fs = std::filesystem;
using testlib::Collection;
using testlib::Directory;
using testlib::Entry;
using testlib::Group;

// What one run of the program did.
struct RunResult {
    int status = 0;                     // exit status
    std::string report;                 // the report line, without its line end
    std::vector<std::string> warnings;  // warning lines, without the program's prefix
};

class Conversion : public testlib::TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        settings_.key = "quail";
    }

    RunResult RunWith(const std::vector<std::string>& args) {
        std::vector<std::string> argv{"linkdb2txt"};
        argv.insert(argv.end(), args.begin(), args.end());
        RunReport report;
        RunResult result;
        result.status = RunConverter(argv, settings_, report);
        result.report = report.failure;
        result.warnings = report.warnings;
        return result;
    }

    RunResult Convert(const std::string& input, const std::string& output) {
        return RunWith({input, output});
    }

    ConversionSettings settings_;
};

std::vector<Group> TwoGroups() {
    Entry e1;
    e1.text_a = "http://one.example/";
    e1.text_b = "One";
    e1.date_a = "12/16/2026 14:07:13";
    e1.date_b = "1/2/2003";
    e1.text_c = "first";
    e1.tail = "\"a\",\"b\",\"c\"";
    Entry e2 = e1;
    e2.text_a = "http://two.example/";
    e2.tail = "\"x,y\"";
    return {{"Mine", {e1, e2}}, {"Nothing", {}}};
}

// The export of TwoGroups, written out by hand.
const std::string kTwoGroupsExport =
    "<START>\"Mine\",,\"http://one.example/\",,\"One\",,\"first\",,\"12/16/2026\",,"
    "\"01/02/2003\",,\"a\",,\"b\",,\"c\"</START>\r\n"
    "<START>\"Mine\",,\"http://two.example/\",,\"One\",,\"first\",,\"12/16/2026\",,"
    "\"01/02/2003\",,\"x,,y\"</START>\r\n"
    "<START>\"Nothing\",,\"\",,\"\",,\"\",,\"\",,\"\",,\"\",,\"\",,\"\"</START>\r\n";

TEST_F(Conversion, WritesOneLinePerEntryAndOnePerEmptyGroup) {
    ASSERT_TRUE(testlib::WriteFile(Path("in.col"), testlib::LinkCollection(TwoGroups())));
    const RunResult run = Convert(Path("in.col"), Path("out.txt"));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.report, "");
    EXPECT_TRUE(run.warnings.empty());
    EXPECT_EQ(testlib::ReadFile(Path("out.txt")), kTwoGroupsExport);
}

// A group "G" whose entry count says 2 but whose Data ends after the first
// entry, whose first date is day-first: one date of two does not read as
// month/day/year, and the database is cut.
std::string CutCollectionWithADayFirstDate() {
    Entry e;
    e.text_a = "http://one.example/";
    e.date_a = "31.12.2000";
    e.date_b = "1/2/2003";
    const std::string data = testlib::Bytes().I32(1).Short("h").Short("G").I32(2).str() +
                             testlib::DataStream({{"", {e}}}, false, "").substr(12);
    return Collection(Directory({{"Version", testlib::VersionStream(122)}, {"Data", data}}));
}

TEST_F(Conversion, WarningsTellWhatTheExportKeptLessOf) {
    settings_.dates.setting = DateSetting::kLcTime;
    settings_.dates.locale = "xx_XX";
    ASSERT_TRUE(testlib::WriteFile(Path("in.col"), CutCollectionWithADayFirstDate()));
    const RunResult run = Convert(Path("in.col"), Path("out.txt"));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.report, "");
    EXPECT_EQ(run.warnings,
              (std::vector<std::string>{
                  "1 of 2 dates, \"31.12.2000\", did not read as MM/DD/YYYY, the short date "
                  "format of xx_XX, and was written as the zero date 12/30/1899; set LC_TIME to "
                  "the locale the file's dates were written in",
                  "the database ends before the groups and entries it announces; 2 entries were "
                  "exported"}));
    // The export is the same as without the warnings.
    EXPECT_EQ(testlib::ReadFile(Path("out.txt")),
              "<START>\"G\",,\"http://one.example/\",,\"\",,\"\",,\"12/30/1899\",,\"01/02/2003\",,"
              "</START>\r\n"
              "<START>\"G\",,\"\",,\"\",,\"\",,\"12/30/1899\",,\"12/30/1899\",,</START>\r\n");

    // A date format that could not be used comes first; the count of
    // entries is worded for one and for none.
    settings_.dates.fallback = DateFallback::kNotNumeric;
    settings_.dates.pattern = "%d. %b %Y";
    const std::string fallback =
        "the short date format \"%d. %b %Y\" of xx_XX is not a numeric date in the order "
        "month/day/year, day/month/year or year/month/day; dates are read and written as "
        "MM/DD/YYYY";
    struct CutCase {
        std::string data;      // the Data stream
        std::string exported;  // the end of the warning
    };
    const CutCase cut_cases[] = {
        {testlib::Bytes().I32(1).Short("h").Short("G").I32(1).str(), "1 entry was exported"},
        {testlib::Bytes().I32(1).Short("h").str(), "0 entries were exported"},
    };
    for (const CutCase& c : cut_cases) {
        ASSERT_TRUE(testlib::WriteFile(
            Path("cut.col"),
            Collection(Directory({{"Version", testlib::VersionStream(122)}, {"Data", c.data}}))));
        EXPECT_EQ(Convert(Path("cut.col"), Path("out.txt")).warnings,
                  (std::vector<std::string>{fallback,
                                            "the database ends before the groups and entries it "
                                            "announces; " +
                                                c.exported}));
    }
    // Nothing to convert is a warning of its own; a failed run has none.
    EXPECT_EQ(
        Convert(Path("absent.col"), Path("out.txt")).warnings,
        (std::vector<std::string>{"input \"" + Path("absent.col") +
                                  "\" does not exist or is a folder; nothing was converted"}));
    EXPECT_TRUE(Convert(Path("in.col"), Path("no/folder/out.txt")).warnings.empty());
}

TEST_F(Conversion, AnExistingOutputIsReplaced) {
    ASSERT_TRUE(testlib::WriteFile(Path("in.col"), testlib::LinkCollection({{"G", {}}})));
    ASSERT_TRUE(testlib::WriteFile(Path("out.txt"), std::string(10000, 'o')));
    EXPECT_EQ(Convert(Path("in.col"), Path("out.txt")).status, 0);
    EXPECT_EQ(testlib::ReadFile(Path("out.txt")),
              "<START>\"G\",,\"\",,\"\",,\"\",,\"\",,\"\",,\"\",,\"\",,\"\"</START>\r\n");
}

TEST_F(Conversion, AnyOtherArgumentCountDoesNothing) {
    ASSERT_TRUE(testlib::WriteFile(Path("in.col"), testlib::LinkCollection(TwoGroups())));
    const std::vector<std::vector<std::string>> cases = {
        {}, {Path("in.col")}, {Path("in.col"), Path("out.txt"), Path("third")}};
    for (const auto& args : cases) {
        const RunResult run = RunWith(args);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.report, "");
        EXPECT_FALSE(fs::exists(Path("out.txt")));
    }
}

// The command line reads as GNU programs read theirs: options anywhere,
// "--" ends them (a name may then start with '-'), a lone "-" is a name,
// -h is --help, and an option the program does not know is a wrong call.
TEST_F(Conversion, TheCommandLineReadsAsGnuProgramsReadTheirs) {
    ASSERT_TRUE(testlib::WriteFile(Path("in.col"), testlib::LinkCollection(TwoGroups())));
    ASSERT_TRUE(testlib::WriteFile(Path("-x.col"), testlib::LinkCollection(TwoGroups())));
    const std::string in = Path("in.col");
    const std::string out = Path("out.txt");
    enum class Does { kHelp, kVersion, kUsage, kUnknown, kConvert };
    struct Case {
        std::vector<std::string> args;  // after the program
        Does does;                      // what the call does
        std::string shown = {};  // the unknown option; for a wrong call, "" when no name came
    };
    const Case cases[] = {
        {{"-h"}, Does::kHelp},
        {{"--help"}, Does::kHelp},
        {{in, out, "--help"}, Does::kHelp},
        {{"--version", "-h"}, Does::kVersion},
        {{"-h", "--version"}, Does::kHelp},
        {{"-x"}, Does::kUnknown, "-x"},
        {{"--frobnicate", in, out}, Does::kUnknown, "--frobnicate"},
        {{in, out, "-v", "--help"}, Does::kUnknown, "-v"},
        {{"--", in}, Does::kUsage, "1 was"},
        {{"--"}, Does::kUsage, ""},
        // Last, as they write OUTPUT.
        {{"--", in, Path("--help")}, Does::kConvert},
        {{"--", Path("-x.col"), out}, Does::kConvert},
    };
    for (const Case& c : cases) {
        std::string context;
        for (const std::string& a : c.args) context += " " + a;
        std::vector<std::string> argv{"linkdb2txt"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        RunReport report;
        EXPECT_EQ(RunConverter(argv, settings_, report), 0) << context;
        EXPECT_EQ(report.failure, "") << context;
        switch (c.does) {
            case Does::kHelp:
                EXPECT_EQ(report.answer, UsageText()) << context;
                EXPECT_EQ(report.usage, "") << context;
                break;
            case Does::kVersion:
                EXPECT_EQ(report.answer, VersionText()) << context;
                break;
            case Does::kUsage:
                EXPECT_EQ(report.answer, "") << context;
                EXPECT_EQ(report.usage, WrongCallText(c.shown.empty() ? 0 : 1)) << context;
                break;
            case Does::kUnknown:
                EXPECT_EQ(report.answer, "") << context;
                EXPECT_EQ(report.usage,
                          "linkdb2txt: unknown option \"" + c.shown + "\"\n\n" + UsageText())
                    << context;
                break;
            case Does::kConvert:
                EXPECT_EQ(report.answer, "") << context;
                EXPECT_EQ(report.usage, "") << context;
                break;
        }
        if (c.does != Does::kConvert) {
            EXPECT_FALSE(fs::exists(out)) << context;
        }
    }
    EXPECT_EQ(testlib::ReadFile(out), kTwoGroupsExport) << "-x.col was converted";
    EXPECT_EQ(testlib::ReadFile(Path("--help")), kTwoGroupsExport) << "a name after --";
}

TEST_F(Conversion, AMissingInputIsNothingToDo) {
    fs::create_directories(Path("a-folder"));
    for (const std::string& input : {Path("absent.col"), Path("a-folder")}) {
        const RunResult run = Convert(input, Path("out.txt"));
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.report, "");
        EXPECT_FALSE(fs::exists(Path("out.txt")));
    }
}

TEST_F(Conversion, FailuresPrintOneLineAndExitWithOne) {
    const std::string signature("\x01\x02\x03\x04\x05\x06\x07\x08", 8);
    struct Case {
        std::string file;
        std::string report;
    };
    const Case cases[] = {
        {std::string("\x00\x00\x01\x02\x03\x04\x05\x06\x07\x09", 10),
         "ECorruptFile: File is corrupt."},
        {std::string("\x26", 1), "ECorruptFile: File is corrupt."},
        {Collection(testlib::Bytes().Raw(signature).I32(1).Short("Data").I32(99).str()),
         "EReadError: Stream read error"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(testlib::WriteFile(Path("in.col"), c.file));
        const RunResult run = Convert(Path("in.col"), Path("out.txt"));
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.report, c.report);
        EXPECT_FALSE(fs::exists(Path("out.txt"))) << "a failed load must not create the output";
    }
    // An output that exists is left as it was.
    ASSERT_TRUE(testlib::WriteFile(Path("out.txt"), "keep"));
    EXPECT_EQ(Convert(Path("in.col"), Path("out.txt")).status, 1);
    EXPECT_EQ(testlib::ReadFile(Path("out.txt")), "keep");
}

TEST_F(Conversion, ACollectionWithoutDataGivesAnEmptyFile) {
    ASSERT_TRUE(testlib::WriteFile(
        Path("in.col"), Collection(Directory({{"Version", testlib::VersionStream(122)}}))));
    const RunResult run = Convert(Path("in.col"), Path("out.txt"));
    EXPECT_EQ(run.status, 0);
    ASSERT_TRUE(fs::exists(Path("out.txt")));
    EXPECT_EQ(fs::file_size(Path("out.txt")), 0u);
}

TEST_F(Conversion, OutputFailuresAreReportedAsInOutErrors) {
    ASSERT_TRUE(testlib::WriteFile(Path("in.col"), testlib::LinkCollection(TwoGroups())));
    EXPECT_EQ(Convert(Path("in.col"), Path("no/folder/out.txt")).report,
              "EInOutError: Invalid filename");
    EXPECT_EQ(Convert(Path("in.col"), dir_.string()).report, "EInOutError: File access denied");
    if (!testlib::kOnWindows) {  // a device that is always full
        const RunResult full = Convert(Path("in.col"), "/dev/full");
        EXPECT_EQ(full.report, "EInOutError: Disk full");
        EXPECT_EQ(full.status, 1);
    }
}

TEST_F(Conversion, RefusesToWriteOverItsInput) {
    const std::string database = testlib::LinkCollection(TwoGroups());
    ASSERT_TRUE(testlib::WriteFile(Path("in.col"), database));
    fs::create_hard_link(Path("in.col"), Path("hard.col"));
    std::vector<std::string> outputs = {Path("in.col"), (dir_ / "." / "in.col").string(),
                                        Path("hard.col")};
    if (!testlib::kOnWindows) {
        fs::create_symlink(Path("in.col"), Path("link.col"));
        outputs.push_back(Path("link.col"));
    }
    for (const std::string& output : outputs) {
        const RunResult run = Convert(Path("in.col"), output);
        EXPECT_EQ(run.status, 1) << output;
        EXPECT_EQ(run.report, "EInOutError: Input and output are the same file") << output;
        EXPECT_EQ(testlib::ReadFile(Path("in.col")), database) << output;
    }
}

// An OUTPUT that is itself a collection (either mark set, or the signature
// after the marks) is another database the user keeps, named by a slip:
// it is refused after the input's verdict and left as it is.  An old
// export, an empty file and a missing one are replaced as always.
TEST_F(Conversion, NeverReplacesAnOutputThatIsACollection) {
    const std::string database = testlib::LinkCollection(TwoGroups());
    ASSERT_TRUE(testlib::WriteFile(Path("in.col"), database));
    ASSERT_EQ(Convert(Path("in.col"), Path("export.txt")).status, 0);
    const std::string stored = database;
    std::string compressed_mark = database, encrypted_mark = database;
    compressed_mark[0] = '&';
    encrypted_mark[1] = '*';
    const struct {
        const char* name;
        std::string contents;
        bool kept;
    } cases[] = {
        {"stored.col", stored, true},
        {"compressed.col", compressed_mark, true},
        {"encrypted.col", encrypted_mark, true},
        {"one-mark.col", "&", true},
        {"old-export.txt", testlib::ReadFile(Path("export.txt")), false},
        {"empty.txt", "", false},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(testlib::WriteFile(Path(c.name), c.contents));
        const RunResult run = Convert(Path("in.col"), Path(c.name));
        EXPECT_EQ(run.status, c.kept ? 1 : 0) << c.name;
        EXPECT_EQ(
            run.report,
            c.kept ? "EInOutError: Output is a collection file, not an export; it was kept" : "")
            << c.name;
        EXPECT_EQ(testlib::ReadFile(Path(c.name)),
                  c.kept ? c.contents : testlib::ReadFile(Path("export.txt")))
            << c.name;
    }
    EXPECT_EQ(testlib::TemporaryFilesIn(dir_), std::vector<std::string>{});

    // The input's own failure comes first.
    ASSERT_TRUE(testlib::WriteFile(Path("cut.col"), database.substr(0, 1)));
    EXPECT_EQ(Convert(Path("cut.col"), Path("stored.col")).report,
              "ECorruptFile: File is corrupt.");
}

// The real program: exit status and standard output as a shell sees them.
TEST_F(Conversion, TheProgramReportsOnStandardOutputAndSetsItsExitStatus) {
    ASSERT_TRUE(testlib::WriteFile(Path("bad.col"), std::string("\x00\x00junk", 6)));
    ASSERT_TRUE(testlib::WriteFile(Path("good.col"), testlib::LinkCollection(TwoGroups())));
    struct Case {
        std::vector<std::string> args;      // the program and its arguments
        int status;                         // exit status
        std::string stdout_text;            // all of standard output
        std::vector<std::string> warnings;  // how each line of standard error starts
    };
    ASSERT_TRUE(testlib::WriteFile(Path("cut.col"), CutCollectionWithADayFirstDate()));
    const std::string program = LINKDB2TXT_BINARY;
    // (A call without two names, with the usage on standard error, is the
    // command-line tests' AWrongCallShowsTheUsageOnStandardError.)
    const Case cases[] = {
        {{program, Path("good.col"), Path("out.txt")}, 0, "", {}},
        {{program, Path("bad.col"), Path("out2.txt")}, 1, "ECorruptFile: File is corrupt.\r\n", {}},
        // Less data than the file claims: the export, exit 0, and the
        // warnings on standard error only.
        {{program, Path("cut.col"), Path("out3.txt")},
         0,
         "",
         {"linkdb2txt: warning: 1 of 2 dates, \"31.12.2000\", did not read as ",
          "linkdb2txt: warning: the database ends before the groups and entries it announces; "
          "2 entries were exported"}},
    };
    const std::optional<std::string> saved_locale = testlib::GetEnvironment("LC_ALL");
    testlib::SetEnvironment("LC_ALL", "C");  // the C locale's dates
    for (const Case& c : cases) {
        const int status = testlib::RunProgram(c.args, Path("stdout"), Path("stderr"));
        EXPECT_EQ(status, c.status) << c.args.size();
        EXPECT_EQ(testlib::ReadFile(Path("stdout")), c.stdout_text) << c.args.size();
        // One line per warning; Windows ends them in CR LF.
        std::string errors = testlib::ReadFile(Path("stderr"));
        std::erase(errors, '\r');
        std::vector<std::string> lines;
        for (std::size_t start = 0; start < errors.size();) {
            const std::size_t end = errors.find('\n', start);
            lines.push_back(errors.substr(start, end - start));
            start = end == std::string::npos ? errors.size() : end + 1;
        }
        ASSERT_EQ(lines.size(), c.warnings.size()) << errors;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            EXPECT_TRUE(lines[i].starts_with(c.warnings[i])) << lines[i];
        }
        EXPECT_TRUE(errors.empty() || errors.ends_with('\n')) << errors;
    }
    testlib::SetEnvironment("LC_ALL", saved_locale);
    // The C locale's dates.  On Windows the regional settings decide, with
    // their widths (Wine's en-US, M/d/yyyy, writes 1/2/2003): there the
    // export is the one this conversion writes in the user's format.
    if (testlib::kOnWindows) {
        settings_.dates = CurrentShortDateFormat();
        ASSERT_EQ(Convert(Path("good.col"), Path("expected.txt")).status, 0);
        EXPECT_EQ(testlib::ReadFile(Path("out.txt")), testlib::ReadFile(Path("expected.txt")));
    } else {
        EXPECT_EQ(testlib::ReadFile(Path("out.txt")), kTwoGroupsExport);
    }
}

}  // namespace
}  // namespace linkdb2txt

namespace linkdb2txt {
namespace {

// The shipped example converts to the export committed beside it.
TEST_F(Conversion, TheShippedExampleConvertsToItsExpectedExport) {
    const std::string dir = LINKDB2TXT_EXAMPLE_DIR;
    const RunResult run = Convert(dir + "/links.col", Path("links.txt"));
    EXPECT_EQ(run.report, "");
    EXPECT_EQ(testlib::ReadFile(Path("links.txt")), testlib::ReadFile(dir + "/links.expected.txt"));
}

}  // namespace
}  // namespace linkdb2txt

namespace linkdb2txt {
namespace {

// The stages of a conversion run on threads of their own or all on the
// caller's (as in the page); either way the export, the summary and a
// damaged file's report are the same.  The database is large enough for
// both workers to start: its payload passes the read-ahead's first MiB and
// its lines fill the writer's first buffers many times.
TEST(ExportCollection, TheStagesGiveTheSameResultWithOrWithoutThreads) {
    std::vector<Group> groups(3);
    for (std::size_t g = 0; g < groups.size(); ++g) {
        groups[g].name = "group " + std::to_string(g);
        for (int i = 0; i < 6000; ++i) {
            Entry entry;
            entry.text_a = "http://example.org/" + std::to_string(i) + std::string(80, 'u');
            entry.text_b = "title " + std::to_string(i * 7);
            entry.date_a = "01/02/2003";
            entry.date_b = i % 100 == 0 ? "never" : "12/31/1999 23:59:59";
            entry.tail = "\"a,b\",\"c\"";
            groups[g].entries.push_back(entry);
        }
    }
    const std::string payload =
        Directory({{"Version", testlib::VersionStream(testlib::kCurrentFormat)},
                   {"Data", testlib::DataStream(groups)}});
    ASSERT_GT(payload.size(), 2u << 20);
    std::string cut = testlib::Compressed(payload);
    cut.resize(cut.size() - 2);
    const std::pair<const char*, std::string> files[] = {
        {"stored", Collection(payload)},
        {"both layers",
         Collection(testlib::Encrypted(testlib::Compressed(payload), "quail"), 38, 42)},
        {"a compressed stream cut", Collection(cut, 38)},
    };
    // The export, the summary's counts and the report, one after another.
    const auto convert = [](const std::string& file, bool threads) {
        ConversionSettings settings;
        settings.key = "quail";
        settings.threads = threads;
        MemorySource input(testlib::BytesOf(file));
        testlib::StringWriter output;
        std::string result;
        try {
            const ReadSummary summary = ExportCollection(input, settings, output);
            result = std::to_string(summary.entries) + " entries, " +
                     std::to_string(summary.bad_dates) + " bad dates\n";
        } catch (const Exception& e) {
            result = std::string(e.ClassName()) + ": " + e.Message() + "\n";
        }
        return result + output.Text();
    };
    for (const auto& [what, file] : files) {
        const std::string threaded = convert(file, true);
        EXPECT_GT(threaded.size(), 1000u) << what;
        EXPECT_TRUE(threaded == convert(file, false)) << what;
    }
}

}  // namespace
}  // namespace linkdb2txt
