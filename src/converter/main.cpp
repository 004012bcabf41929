// linkdb2txt INPUT OUTPUT: converts a link database collection to text.

#include <clocale>
#include <cstdio>
#include <exception>

#include "converter/entry.h"
#include "support/process.h"

int main(int argc, char** argv) {
    // Output failures are reported, never a silent death by signal.
    linkdb2txt::IgnoreOutputSignals();
    // Dates are read and written in the user's short date pattern.
    std::setlocale(LC_ALL, "");
    try {
        const auto settings = linkdb2txt::SettingsFromEnvironment();
        return linkdb2txt::RunConverter(argc, argv, settings, stdout);
    } catch (...) {
        // Settings can only fail for memory; nothing may escape main.
        std::fputs("EOutOfMemory: Out of memory\r\n", stdout);
        return 1;
    }
}
