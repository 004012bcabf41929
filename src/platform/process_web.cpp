#include <cstdio>

#include "platform/process.h"

namespace linkdb2txt {

// The page's worker hands its report line and warnings to the page as
// values (converter/main_web.cpp); what reaches the standard streams here
// goes to the browser's console, Emscripten's stdout and stderr.

void PrepareProcess() {}

// Writing the line takes no memory of its own either way.
void WriteReportLineWithoutMemory(std::string_view line) noexcept {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputs("\r\n", stdout);
    std::fflush(stdout);
}

void WriteReportLine(std::string_view line) { WriteReportLineWithoutMemory(line); }

bool WriteText(Channel channel, std::string_view text) {
    std::FILE* const stream = channel == Channel::kOutput ? stdout : stderr;
    std::fflush(stdout);
    const bool whole = std::fwrite(text.data(), 1, text.size(), stream) == text.size();
    return std::fflush(stream) == 0 && whole;
}

// The file's texts are shown as the bytes they are, as on POSIX systems.
std::string Utf8FromSystemText(std::string_view text) { return std::string(text); }

// A page has no environment: the key comes from the page's field.
std::optional<std::string> EnvironmentBytes(const char*) { return std::nullopt; }

}  // namespace linkdb2txt
