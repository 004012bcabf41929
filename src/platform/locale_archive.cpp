#include "platform/locale_archive.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include "support/text.h"

namespace linkdb2txt {
namespace {

// The archive's magic number, its first uint32.
constexpr std::uint32_t kArchiveMagic = 0xde020109;
// The header's uint32 fields: magic, serial, and three per table.
constexpr std::size_t kHeaderWords = 14;
// The name hash table's fields in the header: offset and size (entries).
constexpr std::size_t kNameHashOffset = 2;
constexpr std::size_t kNameHashSize = 4;
// One name hash entry: hash, name offset, record offset.
constexpr std::size_t kEntryWords = 3;
// Entries read at a time: a fixed buffer whatever the table's size.
constexpr std::size_t kEntriesPerRead = 64;
// Longest name compared: a locale name is far shorter (glibc's own tools
// keep them within a file name); longer names are no match.
constexpr std::size_t kLongestName = 255;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

bool ReadAt(std::FILE* file, std::uint64_t offset, void* buffer, std::size_t n) {
    // fseek takes a long, which may have 32 bits: an offset past 2 GiB - 1
    // is read as no match (archives hold a few hundred MiB at most).
    if (offset > 0x7FFFFFFF) return false;
    return std::fseek(file, static_cast<long>(offset), SEEK_SET) == 0 &&
           std::fread(buffer, 1, n, file) == n;
}

// Whether the zero-ended name at `offset` is `name`.
bool NameAtIs(std::FILE* file, std::uint32_t offset, std::string_view name) {
    std::array<char, kLongestName + 1> stored{};
    if (name.size() > kLongestName) return false;
    // The name and its zero byte; a short read near the end of the file
    // cannot match, as the zero would be missing.
    if (!ReadAt(file, offset, stored.data(), name.size() + 1)) return false;
    return std::memcmp(stored.data(), name.data(), name.size()) == 0 && stored[name.size()] == '\0';
}

}  // namespace

std::string NormalizedLocaleName(std::string_view name) {
    const std::size_t dot = name.find('.');
    if (dot == std::string_view::npos) return std::string(name);
    const std::size_t at = name.find('@', dot);
    const std::size_t end = at == std::string_view::npos ? name.size() : at;
    if (end == dot + 1) return std::string(name);  // no codeset
    std::string codeset;
    bool digits_only = true;
    for (const char c : name.substr(dot + 1, end - dot - 1)) {
        if (IsAsciiLetter(c)) {
            codeset += static_cast<char>(c | 0x20);  // ASCII lower case
            digits_only = false;
        } else if (IsAsciiDigit(c)) {
            codeset += c;
        }
    }
    if (digits_only) codeset.insert(0, "iso");
    std::string normalized(name.substr(0, dot + 1));
    normalized += codeset;
    normalized += name.substr(end);
    return normalized;
}

bool LocaleArchiveHolds(const std::string& archive_path, std::string_view name) {
    const File file(std::fopen(archive_path.c_str(), "rb"));
    if (!file) return false;
    std::array<std::uint32_t, kHeaderWords> header{};
    if (!ReadAt(file.get(), 0, header.data(), sizeof header)) return false;
    if (header[0] != kArchiveMagic) return false;
    const std::uint32_t table = header[kNameHashOffset];
    const std::uint32_t entries = header[kNameHashSize];
    std::array<std::uint32_t, kEntriesPerRead * kEntryWords> chunk{};
    constexpr std::size_t kEntryBytes = kEntryWords * sizeof(std::uint32_t);
    for (std::uint32_t first = 0; first < entries; first += kEntriesPerRead) {
        const std::size_t n = std::min<std::size_t>(kEntriesPerRead, entries - first);
        if (!ReadAt(file.get(), std::uint64_t{table} + std::uint64_t{first} * kEntryBytes,
                    chunk.data(), n * kEntryBytes)) {
            return false;
        }
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint32_t name_offset = chunk[i * kEntryWords + 1];
            if (name_offset != 0 && NameAtIs(file.get(), name_offset, name)) return true;
        }
    }
    return false;
}

}  // namespace linkdb2txt
