// The user's short date format in the page: the browser's short date style
// (Intl.DateTimeFormat), described as a Windows short date picture so that
// the same reduction as on Windows makes the format of it.
#include <emscripten.h>

#include <array>
#include <string>

#include "platform/user_locale.h"

namespace linkdb2txt {
namespace {

// The browser's short date style as a picture and its time separator,
// "<picture>\n<time separator>\n<language>", written to out (room bytes,
// the end included); false where the browser has no Intl.  The page's
// worker reads Intl.DateTimeFormat (browserShortDate in web/worker.js): the
// picture only names what the browser writes, part by part, and the
// reduction is the same as for Windows' pictures.
// clang-format off
EM_JS(bool, BrowserShortDate, (char* out, int room), {
    const answer = Module["browserShortDate"]();
    if (answer === null) return false;
    stringToUTF8(answer, out, room);
    return true;
});
// clang-format on

// Room for the answer: a picture, a separator and a language tag are a few
// dozen bytes; a longer answer is truncated, and a truncated picture falls back.
constexpr int kAnswerRoom = 256;

}  // namespace

UserLocaleDates CurrentUserLocaleDates() {
    UserLocaleDates dates;
    dates.setting = DateSetting::kBrowser;
    dates.syntax = DatePatternSyntax::kWindowsPicture;
    std::array<char, kAnswerRoom> answer{};
    if (!BrowserShortDate(answer.data(), kAnswerRoom)) {
        dates.readable = false;
        return dates;
    }
    const std::string text(answer.data());
    const std::size_t first = text.find('\n');
    const std::size_t second = text.find('\n', first + 1);
    dates.date_pattern = text.substr(0, first);
    if (first != std::string::npos) dates.time_pattern = text.substr(first + 1, second - first - 1);
    if (second != std::string::npos) dates.locale = text.substr(second + 1);
    return dates;
}

// Dates in the page are read and written as UTF-8 bytes; a separator
// outside ASCII has no one-byte form there.
std::optional<char> AnsiCodePageByte(std::string_view) { return std::nullopt; }

}  // namespace linkdb2txt
