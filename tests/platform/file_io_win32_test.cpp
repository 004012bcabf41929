// File behaviour of the Windows build: its path forms, names outside any
// code page, and files that another program holds open.
#include "platform/file_io.h"

#include <gtest/gtest.h>
#include <windows.h>

// After windows.h, whose types they use.
#include <aclapi.h>
#include <sddl.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/system_message.h"
#include "platform/wide_string_win32.h"
#include "support/byte_stream.h"
#include "support/exceptions.h"
#include "testlib/long_folder_win32.h"
#include "testlib/temporary_folder.h"
#include "testlib/test_helpers.h"
#include "writer/collection_writer.h"

namespace linkdb2txt {
namespace {

namespace fs = std::filesystem;

using FileIo = testlib::TempDirTest;

// Writes a file under name with OutputFile, and checks that the existence
// and same-file tests find it and that InputFile reads it back.
void ExpectWrittenAndReadBack(const std::string& name) {
    {
        OutputFile out(name);
        out.Write("bytes");
        out.Finish();
    }
    EXPECT_TRUE(FileExists(name));
    EXPECT_TRUE(SameFile(name, name));
    InputFile in(name);
    std::uint8_t bytes[8];
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), in.Read(bytes, sizeof bytes)),
              "bytes");
}

// Windows resolves "." and ".." itself, takes either slash, and keeps a
// drive letter or a \\server\share root.
TEST(ExpandFileName, KeepsDriveLettersAndServerSharesAndResolvesDotSteps) {
    const std::pair<std::string, std::string> cases[] = {
        {R"(C:\a\.\b\..\c.col)", R"(C:\a\c.col)"},
        {"C:/a/b/../c.col", R"(C:\a\c.col)"},
        {R"(D:\..\x)", R"(D:\x)"},
        {R"(\\server\share\dir\..\links.col)", R"(\\server\share\links.col)"},
        {"//server/share/./links.col", R"(\\server\share\links.col)"},
    };
    for (const auto& [name, full] : cases) EXPECT_EQ(ExpandFileName(name), full) << name;
    const std::string cwd = fs::current_path().string();
    EXPECT_EQ(ExpandFileName(R"(some\.\file)"), cwd + R"(\some\file)");
}

// The message is the system's own text, without the line break that
// FormatMessage ends it with.
TEST_F(FileIo, OpenFailureNamesTheFullPathAndTheSystemText) {
    const std::string name = Path("missing.col");
    const std::string text = SystemMessage(ERROR_FILE_NOT_FOUND);
    ASSERT_FALSE(text.empty());
    EXPECT_NE(text.back(), '\n');
    EXPECT_NE(text.back(), '\r');
    EXPECT_EQ(text.find("System error"), std::string::npos) << "no text from the system";
    EXPECT_EQ(testlib::MessageOf<EFOpenError>([&] { InputFile file(name); }),
              "Cannot open file \"" + ExpandFileName(name) + "\". " + text);
}

// Names in no code page: accented Latin, CJK and an emoji (a surrogate
// pair).  (A lone surrogate, which NTFS allows in a name, is carried
// through the UTF-8 conversion -- see the UTF-16 tests -- but Wine cannot
// put one in a Linux file name, so it is not opened here.)
TEST_F(FileIo, AnyNameOpensAsGiven) {
    const std::string names[] = {
        "d\xC3\xA9j\xC3\xA0.col",        // déjà.col
        "\xE6\x97\xA5\xE6\x9C\xAC.col",  // 日本.col
        "\xF0\x9F\x94\x97 links.col",    // 🔗 links.col
    };
    for (const std::string& leaf : names) {
        const std::string name = Path(leaf);
        ExpectWrittenAndReadBack(name);
        EXPECT_TRUE(fs::exists(fs::path(WideFromUtf8(name)))) << "written under another name";
    }
}

// Another program holding the input open without sharing it makes the
// open fail with the system's sharing-violation text.  One that holds it
// open for writing but shares reading and writing, as a program keeping
// its database open does, does not stand in the way.
TEST_F(FileIo, AnInputHeldOpenIsReadUnlessItsHolderSharesNothing) {
    std::ofstream(Path("db.col"), std::ios::binary) << "bytes";
    const std::wstring wide = WideFromUtf8(Path("db.col"));
    {
        const HANDLE holder = ::CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(holder, INVALID_HANDLE_VALUE);
        EXPECT_EQ(testlib::MessageOf<EFOpenError>([&] { InputFile file(Path("db.col")); }),
                  "Cannot open file \"" + ExpandFileName(Path("db.col")) + "\". " +
                      SystemMessage(ERROR_SHARING_VIOLATION));
        EXPECT_TRUE(FileExists(Path("db.col"))) << "held open, but there";
        ::CloseHandle(holder);
    }
    const HANDLE writer = ::CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    InputFile in(Path("db.col"));
    std::uint8_t bytes[8];
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), in.Read(bytes, sizeof bytes)),
              "bytes");
    ::CloseHandle(writer);
}

// Names whose full path is MAX_PATH (260) units or longer reach every file
// call in their "\\?\" form, which needs no long-paths setting.
TEST_F(FileIo, NamesLongerThanMaxPathWork) {
    const testlib::LongFolder long_folder(dir_);
    const std::string& folder = long_folder.Path();
    ASSERT_FALSE(folder.empty());
    ExpectWrittenAndReadBack(folder + "\\links.col");
    const std::string other = folder + "\\other.col";
    EXPECT_FALSE(FileExists(other));
    EXPECT_EQ(testlib::MessageOf<EFOpenError>([&] { InputFile file(other); }),
              "Cannot open file \"" + other + "\". " + SystemMessage(ERROR_FILE_NOT_FOUND));
}

// Writes "new" through an OutputFile to name; "" on success, else the
// report.
std::string WriteNew(const std::string& name) {
    try {
        OutputFile out(name);
        out.Write("new");
        out.Finish();
    } catch (const EInOutError& e) {
        return e.Message();
    }
    return "";
}

DWORD AttributesOf(const std::string& name) {
    return ::GetFileAttributesW(WideFromUtf8(name).c_str());
}

// A replaced OUTPUT keeps the attributes a user sets (hidden, system); a
// read-only one is never replaced: the plain create refuses it, as before.
// (Wine run as root lets root write the file, so there the plain create
// writes it in place, read-only still.)
TEST_F(FileIo, TheReplacedOutputKeepsItsAttributesAndAReadOnlyOneIsRefused) {
    const DWORD cases[] = {FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_SYSTEM, FILE_ATTRIBUTE_READONLY};
    for (const DWORD attributes : cases) {
        const std::string name = Path("out.txt");
        const std::wstring wide = WideFromUtf8(name);
        ASSERT_TRUE(testlib::WriteFile(name, "old"));
        ASSERT_NE(::SetFileAttributesW(wide.c_str(), attributes), 0);
        ASSERT_NE(AttributesOf(name) & attributes, 0u) << attributes;
        bool refused = false;
        if (attributes == FILE_ATTRIBUTE_READONLY) {
            const FileHandle writer(reinterpret_cast<std::intptr_t>(
                ::CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr)));
            refused = !writer.IsOpen();
        }
        EXPECT_EQ(WriteNew(name), refused ? "File access denied" : "") << attributes;
        EXPECT_EQ(testlib::ReadFile(name), refused ? "old" : "new") << attributes;
        EXPECT_NE(AttributesOf(name) & attributes, 0u) << attributes;
        EXPECT_EQ(testlib::TemporaryFilesIn(dir_), std::vector<std::string>{}) << attributes;
        ::SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_NORMAL);
        fs::remove(fs::path(wide));
    }
}

// Where a rename would do harm or cannot be done, OUTPUT is written in
// place: both names of a file with two hard links see the lines, a device
// stays the device, and a file another program holds open without letting
// it be deleted gets the lines, when that program lets it be written.
TEST_F(FileIo, OutputsThatCannotBeReplacedAreWrittenInPlace) {
    ASSERT_TRUE(testlib::WriteFile(Path("first.txt"), "old"));
    fs::create_hard_link(fs::path(WideFromUtf8(Path("first.txt"))),
                         fs::path(WideFromUtf8(Path("second.txt"))));
    EXPECT_EQ(WriteNew(Path("second.txt")), "");
    EXPECT_EQ(testlib::ReadFile(Path("first.txt")), "new");
    EXPECT_TRUE(SameFile(Path("first.txt"), Path("second.txt")));

    EXPECT_EQ(WriteNew("NUL"), "");
    EXPECT_EQ(testlib::TemporaryFilesIn(fs::current_path()), std::vector<std::string>{});

    ASSERT_TRUE(testlib::WriteFile(Path("held.txt"), "old"));
    const HANDLE holder = ::CreateFileW(WideFromUtf8(Path("held.txt")).c_str(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    EXPECT_EQ(WriteNew(Path("held.txt")), "");
    ::CloseHandle(holder);
    EXPECT_EQ(testlib::ReadFile(Path("held.txt")), "new");

    // A holder that shares deleting too lets the file be opened for
    // replacing, but Windows still refuses the move over a file that is
    // open: the export is then copied into it, and the holder reads it.
    ASSERT_TRUE(testlib::WriteFile(Path("shared.txt"), "old"));
    const HANDLE sharer = ::CreateFileW(WideFromUtf8(Path("shared.txt")).c_str(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(sharer, INVALID_HANDLE_VALUE);
    EXPECT_EQ(WriteNew(Path("shared.txt")), "");
    EXPECT_EQ(testlib::ReadFile(Path("shared.txt")), "new");
    ::CloseHandle(sharer);

    EXPECT_EQ(testlib::TemporaryFilesIn(dir_), std::vector<std::string>{});
}

// A program that holds OUTPUT open to read and write it, sharing reading
// and writing (with or without deleting), as an editor or a log viewer
// may: the export is written into the file, which the holder then reads.
TEST_F(FileIo, AnOutputHeldOpenForWritingIsWrittenInPlace) {
    for (const DWORD sharing : {DWORD{FILE_SHARE_READ | FILE_SHARE_WRITE},
                                DWORD{FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE}}) {
        const std::string name = Path("held.txt");
        ASSERT_TRUE(testlib::WriteFile(name, "the old export"));
        const FileHandle holder(reinterpret_cast<std::intptr_t>(
            ::CreateFileW(WideFromUtf8(name).c_str(), GENERIC_READ | GENERIC_WRITE, sharing,
                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)));
        ASSERT_TRUE(holder.IsOpen());
        EXPECT_EQ(WriteNew(name), "") << sharing;
        char got[32] = {};
        DWORD count = 0;
        OVERLAPPED from_start{};
        EXPECT_NE(::ReadFile(reinterpret_cast<HANDLE>(holder.Native()), got, sizeof got, &count,
                             &from_start),
                  0);
        EXPECT_EQ(std::string(got, count), "new") << sharing;
        EXPECT_EQ(testlib::TemporaryFilesIn(dir_), std::vector<std::string>{}) << sharing;
    }
}

// The access list of the old file, as SDDL ("D:P(A;;FA;;;SY)..."), or
// empty when it cannot be read.
std::wstring AccessListOf(const std::string& name) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetNamedSecurityInfoW(WideFromUtf8(name).c_str(), SE_FILE_OBJECT,
                                DACL_SECURITY_INFORMATION, nullptr, nullptr, nullptr, nullptr,
                                &descriptor) != ERROR_SUCCESS) {
        return {};
    }
    wchar_t* text = nullptr;
    std::wstring list;
    if (::ConvertSecurityDescriptorToStringSecurityDescriptorW(
            descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text, nullptr) != 0) {
        list = text;
        ::LocalFree(text);
    }
    ::LocalFree(descriptor);
    return list;
}

// This process's user, as an SDDL SID string.
std::wstring ThisUser() {
    HANDLE token = nullptr;
    if (::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token) == 0) return {};
    std::vector<unsigned char> buffer(256);
    DWORD size = 0;
    std::wstring sid;
    wchar_t* text = nullptr;
    if (::GetTokenInformation(token, TokenUser, buffer.data(), static_cast<DWORD>(buffer.size()),
                              &size) != 0 &&
        ::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text) !=
            0) {
        sid = text;
        ::LocalFree(text);
    }
    ::CloseHandle(token);
    return sid;
}

// An OUTPUT that only SYSTEM and its owner may open keeps that list, not
// the folder's, whether the run replaces it or writes it in place.  (Wine
// keeps no access lists: a list given at creation sets the Unix mode bits,
// and the list read back is made from them, SYSTEM and the owner with all
// rights and Everyone with what the bits give others; the protected flag
// and any other entry are dropped, and a list set later is ignored.  So
// under Wine the test sees whether Everyone gains access, on Windows the
// whole list.)
TEST_F(FileIo, TheReplacedOutputKeepsARestrictiveAccessList) {
    const std::string name = Path("private.txt");
    const std::wstring user = ThisUser();
    ASSERT_FALSE(user.empty());
    const std::wstring restrictive = L"D:P(A;;FA;;;SY)(A;;FA;;;" + user + L")";
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_NE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(
                  restrictive.c_str(), SDDL_REVISION_1, &descriptor, nullptr),
              0);
    SECURITY_ATTRIBUTES security{sizeof security, descriptor, FALSE};
    const bool made = FileHandle(reinterpret_cast<std::intptr_t>(::CreateFileW(
                                     WideFromUtf8(name).c_str(), GENERIC_WRITE, 0, &security,
                                     CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr)))
                          .IsOpen();
    ::LocalFree(descriptor);
    ASSERT_TRUE(made);
    const std::wstring before = AccessListOf(name);
    ASSERT_NE(before, L"");
    ASSERT_EQ(before.find(L";;;WD)"), std::wstring::npos) << "Everyone may open it";
    EXPECT_EQ(WriteNew(name), "");
    EXPECT_EQ(testlib::ReadFile(name), "new");
    EXPECT_EQ(AccessListOf(name), before);
    EXPECT_EQ(testlib::TemporaryFilesIn(dir_), std::vector<std::string>{});
}

using InPlaceOutput = testlib::InPlaceOutputTest;

// A read-only OUTPUT goes to the in-place open, which only Finish makes:
// without Finish the file keeps its old export even where it could be
// written, and Finish's open refuses it as the plain create always did.
// The spool lives in the temporary folder under a name of its own until
// it is closed.  (Wine run as root lets root write the file: there Finish
// writes it.)
TEST_F(InPlaceOutput, AReadOnlyOutputIsOpenedOnlyByFinish) {
    const std::string name = Path("out.txt");
    const std::wstring wide = WideFromUtf8(name);
    ASSERT_TRUE(testlib::WriteFile(name, "the old export"));
    ASSERT_NE(::SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_READONLY), 0);
    const bool refused = !FileHandle(reinterpret_cast<std::intptr_t>(::CreateFileW(
                                         wide.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                         FILE_ATTRIBUTE_NORMAL, nullptr)))
                              .IsOpen();
    for (const bool finish : {false, true}) {
        std::string report;
        {
            OutputFile out(name);
            out.Write(lines_);
            EXPECT_EQ(SpoolFolderFiles().size(), 1u) << finish;
            EXPECT_EQ(testlib::ReadFile(name), "the old export") << finish;
            if (finish) {
                try {
                    out.Finish();
                } catch (const EInOutError& e) {
                    report = e.Message();
                }
            }
        }
        const bool written = finish && !refused;
        EXPECT_EQ(report, finish && refused ? "File access denied" : "") << finish;
        EXPECT_TRUE(testlib::ReadFile(name) == (written ? lines_ : "the old export")) << finish;
        EXPECT_NE(AttributesOf(name) & FILE_ATTRIBUTE_READONLY, 0u) << finish;
        EXPECT_EQ(testlib::TemporaryFilesIn(dir_), std::vector<std::string>{}) << finish;
        EXPECT_EQ(SpoolFolderFiles(), std::vector<std::string>{}) << finish;
    }
    ::SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// Another run writing the same file in place, played by this test: it
// holds the file open to write it, as a run writing in place does, with
// the lock over the whole file, and writes its export in two halves.  A
// run into the same file (the held name or a second hard link) waits for
// the lock and leaves its own export whole.
TEST_F(InPlaceOutput, ARunWritingInPlaceWaitsForTheFilesLock) {
    const std::string target = Path("first.txt");
    ASSERT_TRUE(testlib::WriteFile(target, "the old export"));
    fs::create_hard_link(fs::path(WideFromUtf8(target)),
                         fs::path(WideFromUtf8(Path("second.txt"))));
    const std::string other(lines_.size() + 100, 'o');
    const auto half = static_cast<DWORD>(other.size() / 2);
    for (const std::string& name : {target, Path("second.txt")}) {
        const FileHandle holder(reinterpret_cast<std::intptr_t>(
            ::CreateFileW(WideFromUtf8(target).c_str(), GENERIC_READ | GENERIC_WRITE,
                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)));
        ASSERT_TRUE(holder.IsOpen());
        const auto handle = reinterpret_cast<HANDLE>(holder.Native());
        OVERLAPPED whole{};
        ASSERT_NE(::LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole), 0);
        ASSERT_NE(::SetEndOfFile(handle), 0);
        DWORD put = 0;
        ASSERT_NE(::WriteFile(handle, other.data(), half, &put, nullptr), 0);
        std::atomic<bool> done = false;
        std::string report;
        std::thread run([&] {
            try {
                OutputFile out(name);
                out.Write(lines_);
                out.Finish();
            } catch (const EInOutError& e) {
                report = e.Message();
            }
            done = true;
        });
        // Time enough for a run that does not wait to have written all.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        EXPECT_FALSE(done) << name << ": the run did not wait for the lock";
        ASSERT_NE(::WriteFile(handle, other.data() + half, static_cast<DWORD>(other.size()) - half,
                              &put, nullptr),
                  0);
        OVERLAPPED unlock{};
        ASSERT_NE(::UnlockFileEx(handle, 0, MAXDWORD, MAXDWORD, &unlock), 0);
        run.join();
        EXPECT_EQ(report, "") << name;
        EXPECT_TRUE(testlib::ReadFile(target) == lines_) << name << ": a mixed export";
        EXPECT_EQ(testlib::TemporaryFilesIn(dir_), std::vector<std::string>{}) << name;
    }
}

}  // namespace
}  // namespace linkdb2txt
