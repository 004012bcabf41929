// linkdb2txt INPUT OUTPUT: converts a link database collection to text.
//
// The wide entry point (linked with -municode) receives the arguments as
// the UTF-16 the user typed, so every file name arrives whole, whatever
// the ANSI code page; inside the program they are UTF-8.

#include <conio.h>
#include <windows.h>
// After windows.h, which it needs.
#include <tlhelp32.h>

#include <array>
#include <string>
#include <vector>

#include "converter/cli.h"
#include "converter/messages.h"
#include "platform/process.h"
#include "platform/wide_string_win32.h"

namespace {

// Whether the process that started this one is Explorer (explorer.exe),
// found by its id in a snapshot of the processes.  False when the system
// cannot tell: the program then converts, as when a program starts it.
bool ParentIsExplorer() {
    const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return false;
    const DWORD self = ::GetCurrentProcessId();
    DWORD parent = 0;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Process32FirstW(snapshot, &entry); more != 0;
         more = ::Process32NextW(snapshot, &entry)) {
        if (entry.th32ProcessID == self) parent = entry.th32ParentProcessID;
    }
    bool explorer = false;
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Process32FirstW(snapshot, &entry); parent != 0 && more != 0;
         more = ::Process32NextW(snapshot, &entry)) {
        if (entry.th32ProcessID == parent) {
            explorer = ::CompareStringOrdinal(entry.szExeFile, -1, L"explorer.exe", -1, TRUE) ==
                       CSTR_EQUAL;
            break;
        }
    }
    ::CloseHandle(snapshot);
    return explorer;
}

// Whether a person started the program from Explorer, in a console window
// of its own (StartedByAPersonFromExplorer).
bool StartedFromExplorer() {
    linkdb2txt::ConsoleStart start;
    // Room for two process ids: a second one (a shell, a parent program)
    // is all the decision needs to know.
    std::array<DWORD, 2> processes{};
    start.console_processes =
        ::GetConsoleProcessList(processes.data(), static_cast<DWORD>(processes.size()));
    DWORD mode = 0;
    const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    start.input_is_console =
        input != nullptr && input != INVALID_HANDLE_VALUE && ::GetConsoleMode(input, &mode) != 0;
    // Asked last, and only when the rest holds: a snapshot of every
    // process costs more than the console's questions.
    start.parent_is_explorer =
        start.console_processes == 1 && start.input_is_console && ParentIsExplorer();
    return linkdb2txt::StartedByAPersonFromExplorer(start);
}

// Started from Explorer: converts nothing, shows the usage text (saying so
// when files were dropped on the program) and keeps the window that
// Explorer opened until a key is pressed, so that it can be read.  Also
// says where the program is meant to be run.
void ShowUsageAndWaitForAKey(std::size_t dropped) {
    std::string text = linkdb2txt::ExplorerStartText(dropped);
    text +=
        "\nlinkdb2txt runs in Command Prompt: open it, and type the command there\n"
        "with the two names, as README.txt beside linkdb2txt.exe shows.\n"
        "\nPress any key to close this window.\n";
    linkdb2txt::WriteText(linkdb2txt::Channel::kError, text);
    // A key that makes two codes (a function or arrow key) leaves its
    // second one unread: the program ends anyway.
    ::_getwch();
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    linkdb2txt::InstallLastResort();
    linkdb2txt::PrepareProcess();
    if (StartedFromExplorer()) {
        try {
            ShowUsageAndWaitForAKey(argc > 1 ? static_cast<std::size_t>(argc - 1) : 0);
        } catch (...) {
            // Memory for the text ran out: the window closes unasked.
        }
        return 0;
    }
    std::vector<std::string> args;
    try {
        for (int i = 0; i < argc; ++i) args.push_back(linkdb2txt::Utf8FromWide(argv[i]));
    } catch (...) {
        linkdb2txt::WriteOutOfMemoryReport();
        return 1;
    }
    return linkdb2txt::ProgramMain(args);
}
