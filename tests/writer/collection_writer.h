// Writer of collection files and link databases, so that the fixture tools
// and the tests build the exact bytes they need (the tests link it from
// here; it depends on nothing of theirs).  It writes the formats the
// converter reads: a directory of named streams behind the signature, and
// the Version and Data streams in both entry layouts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace linkdb2txt::testlib {

// Little-endian byte builder.
class Bytes {
public:
    Bytes& U8(std::uint8_t v);
    Bytes& U16(std::uint16_t v);
    Bytes& I32(std::int32_t v);
    Bytes& Raw(std::string_view bytes);
    // uint16 length, then the bytes.
    Bytes& Short(std::string_view text);
    const std::string& str() const { return bytes_; }

private:
    std::string bytes_;  // what was written so far
};

// One entry; the fields of the layout not written are ignored.
struct Entry {
    std::string text_a;               // first text (both layouts)
    std::string text_b;               // second text (both)
    std::string date_a;               // first date as text (both)
    std::string date_b;               // second date as text (both)
    std::uint8_t status = 0;          // status byte (current layout)
    std::string text_c;               // third text (both)
    std::string tail;                 // quoted tail (current layout)
    std::uint8_t flag = 0;            // flag byte (older layout)
    std::string status_text;          // status text (older layout)
    std::string tail1, tail2, tail3;  // tail values (older layout)
};

struct Group {
    std::string name;            // group name
    std::vector<Entry> entries;  // its entries
};

// Format numbers of the two layouts.
inline constexpr std::int32_t kCurrentFormat = 122;
inline constexpr std::int32_t kOlderFormat = 121;

std::string VersionStream(std::int32_t format);
// The Data stream; older selects the layout before format 122.
std::string DataStream(const std::vector<Group>& groups, bool older = false,
                       std::string_view header = "Links");

using NamedStream = std::pair<std::string, std::string>;
// Signature, count and entries: a payload with no layer applied.
std::string Directory(const std::vector<NamedStream>& streams);
// The pieces of a directory, for directories too large to list as
// NamedStreams: the signature and the count, then one record per stream.
std::string DirectoryStart(std::int32_t count);
std::string DirectoryRecord(std::string_view name, std::string_view data);
// A stored, plain collection file (marks 0 0) around a payload.
std::string Collection(std::string_view payload, std::uint8_t compression_mark = 0,
                       std::uint8_t encryption_mark = 0);
// A stored, plain collection of a link database.
std::string LinkCollection(const std::vector<Group>& groups, std::int32_t format = kCurrentFormat);

// Writes bytes to a file; returns false on failure.
bool WriteFile(const std::string& path, std::string_view bytes);
std::string ReadFile(const std::string& path);

}  // namespace linkdb2txt::testlib
