// The parts of the process's dealings that are the same everywhere.
#include "support/process.h"

#include <cstdio>

namespace linkdb2txt {

void WriteWarningLine(std::string_view text) {
    // A report already pending on standard output goes first.  Standard
    // error is in text mode on Windows, so the line ends in CR LF there.
    std::fflush(stdout);
    std::fputs("linkdb2txt: warning: ", stderr);
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fputs("\n", stderr);
    std::fflush(stderr);
}

}  // namespace linkdb2txt
