// The parts of the process's dealings that are the same everywhere.
#include "support/process.h"

#include <string>

namespace linkdb2txt {

void WriteWarningLine(std::string_view text) {
    std::string line = "linkdb2txt: warning: ";
    line += text;
    line += '\n';
    WriteText(Channel::kError, line);
}

}  // namespace linkdb2txt
