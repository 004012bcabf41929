#include "platform/long_path.h"

namespace linkdb2txt {
namespace {

bool IsLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

}  // namespace

std::u16string ExtendedLengthPath(std::u16string_view path) {
    // The terminating zero needs a unit of its own.
    if (path.size() < kMaxPlainPathUnits) return std::u16string(path);
    // "\\?\..." is already the long form; "\\.\..." names a device (a pipe,
    // a port) and is no file path that could be lengthened.
    if (path.starts_with(u"\\\\?\\") || path.starts_with(u"\\\\.\\")) {
        return std::u16string(path);
    }
    if (path.starts_with(u"\\\\")) return u"\\\\?\\UNC\\" + std::u16string(path.substr(2));
    if (path.size() >= 3 && IsLetter(path[0]) && path[1] == u':' && path[2] == u'\\') {
        return u"\\\\?\\" + std::u16string(path);
    }
    return std::u16string(path);
}

}  // namespace linkdb2txt
