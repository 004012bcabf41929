// linkdb2txt INPUT OUTPUT: converts a link database collection to text.
//
// The wide entry point (linked with -municode) receives the arguments as
// the UTF-16 the user typed, so every file name arrives whole, whatever
// the ANSI code page; inside the program they are UTF-8.

#include <conio.h>
#include <windows.h>

#include <array>
#include <string>
#include <vector>

#include "converter/cli.h"
#include "platform/process.h"
#include "platform/wide_string_win32.h"

namespace {

// Whether the console window is the program's own (ConsoleClosesWithTheProgram):
// Explorer started it, and the window closes when it ends.
bool StartedFromExplorer() {
    // Room for two process ids: a second one (a shell, a parent program)
    // is all the decision needs to know.
    std::array<DWORD, 2> processes{};
    const DWORD count =
        ::GetConsoleProcessList(processes.data(), static_cast<DWORD>(processes.size()));
    DWORD mode = 0;
    const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    const bool input_is_console =
        input != nullptr && input != INVALID_HANDLE_VALUE && ::GetConsoleMode(input, &mode) != 0;
    return linkdb2txt::ConsoleClosesWithTheProgram(count, input_is_console);
}

// Keeps the window that Explorer opened until a key is pressed, so that
// what the program wrote can be read.  A run with the wrong number of
// names has shown the usage text; it also says where the program is meant
// to be run.
void WaitForAKey(std::size_t arguments) {
    std::string text;
    if (arguments != 2) {
        text +=
            "\nlinkdb2txt runs in Command Prompt: open it, and type the command there\n"
            "with the two names, as README.txt beside linkdb2txt.exe shows.\n";
    }
    text += "\nPress any key to close this window.\n";
    linkdb2txt::WriteText(linkdb2txt::Channel::kError, text);
    // A key that makes two codes (a function or arrow key) leaves its
    // second one unread: the program ends anyway.
    ::_getwch();
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    linkdb2txt::InstallLastResort();
    linkdb2txt::PrepareProcess();
    const bool own_window = StartedFromExplorer();
    std::vector<std::string> args;
    try {
        for (int i = 0; i < argc; ++i) args.push_back(linkdb2txt::Utf8FromWide(argv[i]));
    } catch (...) {
        linkdb2txt::WriteOutOfMemoryReport();
        return 1;
    }
    const int status = linkdb2txt::ProgramMain(args);
    if (own_window) {
        try {
            WaitForAKey(args.empty() ? 0 : args.size() - 1);
        } catch (...) {
            // Memory for the prompt ran out: the window closes unasked.
        }
    }
    return status;
}
