#include "platform/process.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>

namespace linkdb2txt {

void PrepareProcess() {
    // By default SIGPIPE (a pipe without reader) and SIGXFSZ (a write over
    // RLIMIT_FSIZE) kill the process without a word.  Ignored, they turn
    // into EPIPE and EFBIG from write().
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, nullptr);
    ::sigaction(SIGXFSZ, &ignore, nullptr);
    // The system's texts in reports (strerror) in the user's language and
    // character set.  Each category on its own: with LC_ALL, one the system
    // lacks would drop all of them to C.  LC_TIME, for the dates, is the
    // date format's own business (CurrentShortDateFormat).
    std::setlocale(LC_MESSAGES, "");
    std::setlocale(LC_CTYPE, "");
}

void WriteReportLine(std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputs("\r\n", stdout);
    std::fflush(stdout);
}

bool WriteText(Channel channel, std::string_view text) {
    std::FILE* const stream = channel == Channel::kOutput ? stdout : stderr;
    std::fflush(stdout);  // a report already pending goes first
    const bool whole = std::fwrite(text.data(), 1, text.size(), stream) == text.size();
    // The C library's buffer may take the text and fail only when flushed.
    return std::fflush(stream) == 0 && whole && std::ferror(stream) == 0;
}

namespace {

// Writes all of bytes to a descriptor; false once it takes none.
bool WriteAll(int descriptor, std::string_view bytes) noexcept {
    while (!bytes.empty()) {
        const ssize_t put = ::write(descriptor, bytes.data(), bytes.size());
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(put));
    }
    return true;
}

}  // namespace

void WriteReportLineWithoutMemory(std::string_view line) noexcept {
    // When the one report channel is gone, the exit status still tells.
    if (WriteAll(STDOUT_FILENO, line)) WriteAll(STDOUT_FILENO, "\r\n");
}

std::string Utf8FromSystemText(std::string_view text) { return std::string(text); }

std::optional<std::string> EnvironmentBytes(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

}  // namespace linkdb2txt
