// linkdb2txt INPUT OUTPUT: converts a link database collection to text.
//
// The wide entry point (linked with -municode) receives the arguments as
// the UTF-16 the user typed, so every file name arrives whole, whatever
// the ANSI code page; inside the program they are UTF-8.

#include <string>
#include <vector>

#include "converter/cli.h"
#include "support/process.h"
#include "support/wide_string_win32.h"

int wmain(int argc, wchar_t** argv) {
    linkdb2txt::InstallLastResort();
    linkdb2txt::PrepareProcess();
    std::vector<std::string> args;
    try {
        for (int i = 0; i < argc; ++i) args.push_back(linkdb2txt::Utf8FromWide(argv[i]));
    } catch (...) {
        linkdb2txt::WriteOutOfMemoryReport();
        return 1;
    }
    return linkdb2txt::ProgramMain(args);
}
