// Where the GNU C library keeps installed locales, read without loading
// them: to tell a locale that is not installed from one that could not be
// loaded because memory ran out.  glibc maps the whole locale archive into
// memory to load any locale from it, and under an address-space limit
// (ulimit -v) that fails the same way as a name it does not hold:
// setlocale returns null, and errno says ENOENT from the folder it tried
// next.  So the program looks for the name itself, with a few fixed-size
// reads.
#pragma once

#include <string>
#include <string_view>

namespace linkdb2txt {

// A locale name as glibc looks it up: the codeset between '.' and '@' (or
// the end) reduced to its ASCII letters, lowered, and digits ("UTF-8" ->
// "utf8"), with "iso" before a codeset of digits alone ("8859-1" ->
// "iso88591").  Other names come back unchanged.
std::string NormalizedLocaleName(std::string_view name);

// Whether the locale archive at `archive_path` holds a locale named `name`
// exactly (names in the archive are normalized).  False when the file
// cannot be read or is no archive.
//
// The archive's layout, in the machine's byte order: a header of 14 uint32
// (magic 0xde020109, serial, then offset, used and size of the name hash
// table, of the string table, of the locale records and of the sum hash
// table); the name hash table is `size` entries of 3 uint32 (hash, offset
// of the name from the start of the file, offset of the record), an entry
// whose name offset is 0 being empty; names end in a zero byte.  Every
// entry is visited, so the hash function plays no part.
bool LocaleArchiveHolds(const std::string& archive_path, std::string_view name);

}  // namespace linkdb2txt
