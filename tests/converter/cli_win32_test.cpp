// The real Windows program, started as another program would start it:
// the bytes of its report line, names outside any code page, and the
// short date format of the user's regional settings.
#include "converter/cli.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_io.h"
#include "platform/wide_string_win32.h"
#include "testlib/long_folder_win32.h"
#include "testlib/process.h"
#include "testlib/test_helpers.h"
#include "writer/collection_writer.h"

namespace linkdb2txt {
namespace {

namespace fs = std::filesystem;
using testlib::Entry;
using testlib::Group;

class CommandLine : public testlib::TempDirTest {
protected:
    // Runs the program; returns its exit status and keeps its output.
    int Run(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {LINKDB2TXT_BINARY};
        argv.insert(argv.end(), args.begin(), args.end());
        return testlib::RunProgram(argv, Path("run.stdout"), Path("run.stderr"));
    }
    std::string Stdout() const { return testlib::ReadFile(Path("run.stdout")); }
    std::string Stderr() const { return testlib::ReadFile(Path("run.stderr")); }

    // One group with one entry whose dates are 31 December 2000.
    static std::string DatedCollection(const std::string& date) {
        Entry entry;
        entry.text_a = "http://example.org/";
        entry.date_a = date;
        entry.date_b = date;
        return testlib::LinkCollection({Group{"G", {entry}}});
    }
};

// A program without a console of its own (a scheduler, a windowed program)
// that starts the program gets it a new console, which holds it alone and
// whose keys its standard input reads, as when Explorer starts it; but it
// was not Explorer, so the program converts and ends, never waiting for a
// key that no one will press.
TEST_F(CommandLine, StartedByAProgramInANewConsoleItConvertsAndEnds) {
    ASSERT_TRUE(testlib::WriteFile(Path("in.col"), DatedCollection("12/31/2000")));
    std::wstring command = L"\"" + WideFromUtf8(LINKDB2TXT_BINARY) + L"\" \"" +
                           WideFromUtf8(Path("in.col")) + L"\" \"" + WideFromUtf8(Path("out.txt")) +
                           L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    ASSERT_NE(::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE,
                               nullptr, nullptr, &startup, &process),
              0);
    // Long enough for any conversion of this size; a program waiting for a
    // key would wait forever.
    constexpr DWORD kPatience = 60000;
    const DWORD waited = ::WaitForSingleObject(process.hProcess, kPatience);
    if (waited != WAIT_OBJECT_0) ::TerminateProcess(process.hProcess, 99);
    EXPECT_EQ(waited, WAIT_OBJECT_0) << "it waited for a key";
    DWORD status = 99;
    ::GetExitCodeProcess(process.hProcess, &status);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    EXPECT_EQ(status, 0u);
    EXPECT_TRUE(fs::exists(testlib::PathFromUtf8(Path("out.txt"))));
}

// The report line ends in exactly CR LF on the bytes the process writes:
// the C runtime's text mode would make it CR CR LF.
TEST_F(CommandLine, TheReportLineEndsInOneCarriageReturnAndLineFeed) {
    ASSERT_TRUE(testlib::WriteFile(Path("bad.col"), std::string("\x00\x00junk", 6)));
    EXPECT_EQ(Run({Path("bad.col"), Path("out.txt")}), 1);
    EXPECT_EQ(Stdout(), "ECorruptFile: File is corrupt.\r\n");
    EXPECT_EQ(Stderr(), "");
}

// --help and --version alone answer on standard output; any other call
// without two names writes nothing but the usage on standard error; a
// missing INPUT converts nothing and says so there.  Every one exits 0,
// and every line ends in CR LF.
TEST_F(CommandLine, AWrongCallShowsTheUsageOnStandardError) {
    EXPECT_EQ(Run({"--help"}), 0);
    const std::string usage = Stdout();
    EXPECT_TRUE(usage.starts_with("Usage: linkdb2txt INPUT OUTPUT\r\n")) << usage;
    for (const char* part : {"LINKDB2TXT_KEY", "README.txt"}) {
        EXPECT_NE(usage.find(part), std::string::npos) << part;
    }
    std::string bare_line_feeds = usage;
    std::erase(bare_line_feeds, '\r');
    EXPECT_EQ(usage.size() - bare_line_feeds.size(),
              static_cast<std::size_t>(std::count(usage.begin(), usage.end(), '\n')))
        << "a line without CR";
    EXPECT_EQ(Stderr(), "");
    EXPECT_EQ(Run({"--version"}), 0);
    EXPECT_EQ(Stdout(), std::string("linkdb2txt ") + LINKDB2TXT_VERSION + "\r\n");

    ASSERT_TRUE(testlib::WriteFile(Path("in.col"), DatedCollection("12/31/2000")));
    const std::string needed = "linkdb2txt: two names are needed, INPUT and OUTPUT; ";
    struct Case {
        std::vector<std::string> args;  // after the program
        std::string first_line;         // of standard error, before the usage text
    };
    const Case cases[] = {
        {{}, ""},
        {{Path("in.col")}, needed + "1 was given.\r\n\r\n"},
        {{Path("in.col"), Path("out.txt"), Path("third")}, needed + "3 were given.\r\n\r\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Run(c.args), 0) << c.args.size();
        EXPECT_EQ(Stdout(), "") << c.args.size();
        EXPECT_EQ(Stderr(), c.first_line + usage) << c.args.size();
        EXPECT_FALSE(fs::exists(Path("out.txt"))) << c.args.size();
    }

    const std::string absent = Path("r\xC3\xA9sum\xC3\xA9.col");  // résumé.col
    EXPECT_EQ(Run({absent, Path("out.txt")}), 0);
    EXPECT_EQ(Stdout(), "");
    EXPECT_EQ(Stderr(), "linkdb2txt: warning: input \"" + absent +
                            "\" does not exist or is a folder; nothing was converted\r\n");
    EXPECT_FALSE(fs::exists(Path("out.txt")));
}

// Names in no ANSI code page arrive whole through the wide entry point,
// and the report that names one shows it in UTF-8 when redirected.
TEST_F(CommandLine, NamesOutsideTheCodePageConvertAndAreReportedInUtf8) {
    const std::string input = Path("\xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x94\x97.col");  // 日本 🔗.col
    const std::string output = Path("r\xC3\xA9sultat.txt");  // résultat.txt
    ASSERT_TRUE(testlib::WriteFile(input, DatedCollection("12/31/2000")));
    EXPECT_EQ(Run({input, output}), 0);
    EXPECT_EQ(Stdout(), "");
    EXPECT_TRUE(fs::exists(fs::path(WideFromUtf8(output))));

    // Held open without sharing: the open fails, and the report names it.
    const HANDLE holder = ::CreateFileW(WideFromUtf8(input).c_str(), GENERIC_READ, 0, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    EXPECT_EQ(Run({input, output}), 1);
    ::CloseHandle(holder);
    const std::string report = Stdout();
    EXPECT_EQ(report.rfind("EFOpenError: Cannot open file \"", 0), 0u) << report;
    EXPECT_NE(report.find(input.substr(input.rfind('\\') + 1)), std::string::npos) << report;
    EXPECT_EQ(report.substr(report.size() - 2), "\r\n");
}

// A database that its program holds open for writing (sharing reading and
// writing) converts, as a copy in Explorer would read it.
TEST_F(CommandLine, AnInputHeldOpenForWritingConverts) {
    ASSERT_TRUE(testlib::WriteFile(Path("in.col"), DatedCollection("12/31/2000")));
    const HANDLE writer = ::CreateFileW(
        WideFromUtf8(Path("in.col")).c_str(), GENERIC_READ | GENERIC_WRITE,
        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    EXPECT_EQ(Run({Path("in.col"), Path("out.txt")}), 0) << Stdout();
    ::CloseHandle(writer);
    EXPECT_NE(testlib::ReadFile(Path("out.txt")).find("http://example.org/"), std::string::npos);
}

// Input and output in a folder whose path is longer than MAX_PATH convert
// without the machine's long-paths setting, and the same-file test sees
// through such names too.
TEST_F(CommandLine, NamesLongerThanMaxPathConvert) {
    const testlib::LongFolder long_folder(dir_);
    const std::string& folder = long_folder.Path();
    ASSERT_FALSE(folder.empty());
    const std::string input = folder + "\\in.col";
    const std::string output = folder + "\\out.txt";
    {
        OutputFile file(input);
        file.Write(DatedCollection("12/31/2000"));
        file.Finish();
    }
    EXPECT_EQ(Run({input, output}), 0) << Stdout();
    EXPECT_TRUE(FileExists(output));
    EXPECT_EQ(Run({input, input}), 1);
    EXPECT_EQ(Stdout(), "EInOutError: Input and output are the same file\r\n");
}

// Windows names are the same file whatever the case of their letters:
// OUTPUT spelt in capitals is the input, and is refused.
TEST_F(CommandLine, TheInputSpeltInOtherCaseIsRefused) {
    const std::string database = DatedCollection("12/31/2000");
    ASSERT_TRUE(testlib::WriteFile(Path("in.col"), database));
    EXPECT_EQ(Run({Path("in.col"), Path("IN.COL")}), 1);
    EXPECT_EQ(Stdout(), "EInOutError: Input and output are the same file\r\n");
    EXPECT_EQ(testlib::ReadFile(Path("in.col")), database);
}

// The short date format is the user's, read when the program starts:
// after a change of the regional setting the next run follows it.
TEST_F(CommandLine, DatesFollowTheUsersShortDateFormat) {
    const wchar_t* const key = L"Control Panel\\International";
    const wchar_t* const value = L"sShortDate";
    std::wstring saved(256, L'\0');
    DWORD saved_size = static_cast<DWORD>(saved.size() * sizeof(wchar_t));
    const bool had_value = ::RegGetValueW(HKEY_CURRENT_USER, key, value, RRF_RT_REG_SZ, nullptr,
                                          saved.data(), &saved_size) == ERROR_SUCCESS;
    saved.resize(had_value ? saved_size / sizeof(wchar_t) - 1 : 0);
    auto set_format = [&](const std::wstring& format) {
        return ::RegSetKeyValueW(HKEY_CURRENT_USER, key, value, REG_SZ, format.c_str(),
                                 static_cast<DWORD>((format.size() + 1) * sizeof(wchar_t)));
    };

    struct Case {
        std::wstring format;  // the user's short date format
        std::string stored;   // the date as a machine with it stored it
        std::string written;  // the date in the export
    };
    const Case cases[] = {
        {L"dd.MM.yyyy", "31.12.2000 10:22:33", "31.12.2000"},
        {L"yyyy-MM-dd", "2000-12-31", "2000-12-31"},
        {L"M/d/yyyy", "12/31/2000", "12/31/2000"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(set_format(c.format), ERROR_SUCCESS);
        ASSERT_TRUE(testlib::WriteFile(Path("in.col"), DatedCollection(c.stored)));
        EXPECT_EQ(Run({Path("in.col"), Path("out.txt")}), 0) << Stdout();
        const std::string line = testlib::ReadFile(Path("out.txt"));
        EXPECT_NE(line.find("\"" + c.written + "\",,\"" + c.written + "\""), std::string::npos)
            << Utf8FromWide(c.format) << ": " << line;
    }
    // The warning about dates that did not read is UTF-8 in a redirected
    // standard error, as reports are: the separator "·", stored as B7 in
    // code page 1252, arrives as C2 B7 in the format and the zero date.
    if (::GetACP() == 1252) {
        ASSERT_EQ(set_format(L"dd\u00B7MM\u00B7yyyy"), ERROR_SUCCESS);
        ASSERT_TRUE(testlib::WriteFile(Path("in.col"), DatedCollection("not recorded")));
        EXPECT_EQ(Run({Path("in.col"), Path("out.txt")}), 0) << Stdout();
        EXPECT_EQ(
            Stderr(),
            "linkdb2txt: warning: 2 of 2 dates, the first \"not recorded\", did not read as "
            "DD\xC2\xB7MM\xC2\xB7YYYY, the short date format of the regional settings, and "
            "were written as the zero date 30\xC2\xB7"
            "12\xC2\xB7"
            "1899; set the short date "
            "format in the regional settings to the one the file's dates were written in\r\n");
        // The export keeps the byte the file's dates have.
        EXPECT_NE(testlib::ReadFile(Path("out.txt"))
                      .find("\"30\xB7"
                            "12\xB7"
                            "1899\""),
                  std::string::npos);
    }
    if (had_value) {
        set_format(saved);
    } else {
        ::RegDeleteKeyValueW(HKEY_CURRENT_USER, key, value);
    }
}

// Properties > Details shows the project's version and names, and the
// manifest asks for no elevation, names Windows 7 to 11 and long paths.
TEST(Resources, TheProgramCarriesItsVersionAndManifest) {
    const std::wstring exe = WideFromUtf8(LINKDB2TXT_BINARY);
    DWORD ignored = 0;
    const DWORD size = ::GetFileVersionInfoSizeW(exe.c_str(), &ignored);
    ASSERT_NE(size, 0u) << "no version resource";
    std::vector<char> info(size);
    ASSERT_NE(::GetFileVersionInfoW(exe.c_str(), 0, size, info.data()), 0);
    auto text = [&](const std::wstring& name) {
        void* value = nullptr;
        UINT length = 0;
        const std::wstring path = L"\\StringFileInfo\\040904B0\\" + name;
        if (::VerQueryValueW(info.data(), path.c_str(), &value, &length) == 0) return std::string();
        std::wstring_view chars(static_cast<const wchar_t*>(value), length);
        while (!chars.empty() && chars.back() == L'\0') chars.remove_suffix(1);
        return Utf8FromWide(chars);
    };
    EXPECT_EQ(text(L"FileVersion"), LINKDB2TXT_VERSION);
    EXPECT_EQ(text(L"ProductVersion"), LINKDB2TXT_VERSION);
    EXPECT_EQ(text(L"ProductName"), "linkdb2txt");
    EXPECT_EQ(text(L"OriginalFilename"), "linkdb2txt.exe");
    EXPECT_NE(text(L"FileDescription"), "");
    EXPECT_NE(text(L"LegalCopyright").find("MIT"), std::string::npos);
    void* fixed = nullptr;
    UINT fixed_size = 0;
    ASSERT_NE(::VerQueryValueW(info.data(), L"\\", &fixed, &fixed_size), 0);
    const auto& numbers = *static_cast<const VS_FIXEDFILEINFO*>(fixed);
    EXPECT_EQ(std::to_string(HIWORD(numbers.dwFileVersionMS)) + "." +
                  std::to_string(LOWORD(numbers.dwFileVersionMS)) + "." +
                  std::to_string(HIWORD(numbers.dwFileVersionLS)),
              LINKDB2TXT_VERSION);

    const HMODULE module = ::LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module, nullptr);
    const HRSRC resource = ::FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    ASSERT_NE(resource, nullptr) << "no manifest";
    const std::string manifest(
        static_cast<const char*>(::LockResource(::LoadResource(module, resource))),
        ::SizeofResource(module, resource));
    ::FreeLibrary(module);
    for (const char* part : {"level=\"asInvoker\"",
                             "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",  // Windows 7
                             "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",  // Windows 10 and 11
                             "<longPathAware", ">true</longPathAware>"}) {
        EXPECT_NE(manifest.find(part), std::string::npos) << part;
    }
}

// The PE header says Windows 7 (6.1) twice, as the subsystem's version and
// the operating system's, and lets the program use addresses above 2 GiB
// (for the 32-bit program, the 4 GiB that 64-bit Windows gives it).
TEST(Resources, TheHeaderNamesWindows7AndIsLargeAddressAware) {
    const std::string exe = testlib::ReadFile(LINKDB2TXT_BINARY);
    IMAGE_DOS_HEADER dos{};
    ASSERT_GE(exe.size(), sizeof dos);
    std::memcpy(&dos, exe.data(), sizeof dos);
    ASSERT_EQ(dos.e_magic, IMAGE_DOS_SIGNATURE);
    // The headers of the test's own architecture, which is the program's.
    IMAGE_NT_HEADERS nt{};
    const auto at = static_cast<std::size_t>(dos.e_lfanew);
    ASSERT_GE(exe.size(), at + sizeof nt);
    std::memcpy(&nt, exe.data() + at, sizeof nt);
    ASSERT_EQ(nt.Signature, IMAGE_NT_SIGNATURE);
    EXPECT_EQ(nt.OptionalHeader.Magic, IMAGE_NT_OPTIONAL_HDR_MAGIC);
    EXPECT_EQ(nt.OptionalHeader.MajorSubsystemVersion, 6);
    EXPECT_EQ(nt.OptionalHeader.MinorSubsystemVersion, 1);
    EXPECT_EQ(nt.OptionalHeader.MajorOperatingSystemVersion, 6);
    EXPECT_EQ(nt.OptionalHeader.MinorOperatingSystemVersion, 1);
    EXPECT_NE(nt.FileHeader.Characteristics & IMAGE_FILE_LARGE_ADDRESS_AWARE, 0);
}

// The key's characters become the bytes a Windows program of the ANSI
// code page had for them: "café" is 63 61 66 E9 in Windows-1252.
TEST(SettingsFromEnvironment, TheKeyIsTakenInTheAnsiCodePage) {
    if (::GetACP() != 1252) GTEST_SKIP() << "the ANSI code page here is " << ::GetACP();
    const std::optional<std::string> saved = testlib::GetEnvironment(kKeyVariable);
    testlib::SetEnvironment(kKeyVariable, "caf\xC3\xA9");  // UTF-8 of "café"
    EXPECT_EQ(SettingsFromEnvironment().key, "caf\xE9");
    testlib::SetEnvironment(kKeyVariable, saved);
}

}  // namespace
}  // namespace linkdb2txt
