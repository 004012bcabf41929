// linkdb2txt INPUT OUTPUT: converts a link database collection to text.

#include <string>
#include <vector>

#include "converter/cli.h"
#include "platform/exit_cleanup.h"
#include "platform/process.h"

int main(int argc, char** argv) {
    linkdb2txt::InstallLastResort();
    // For the whole run: a stack overflow still removes the temporary file.
    const linkdb2txt::SignalStack signal_stack;
    linkdb2txt::PrepareProcess();
    std::vector<std::string> args;
    try {
        args.assign(argv, argv + argc);
    } catch (...) {
        linkdb2txt::WriteOutOfMemoryReport();
        return 1;
    }
    return linkdb2txt::ProgramMain(args);
}
