// File names in tests: the program takes UTF-8 names everywhere.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace linkdb2txt::testlib {

// A path from a UTF-8 name, and back: std::string names in
// std::filesystem are in the ANSI code page on Windows.
inline std::filesystem::path PathFromUtf8(std::string_view name) {
    return std::filesystem::path(std::u8string(name.begin(), name.end()));
}
inline std::string Utf8FromPath(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace linkdb2txt::testlib
