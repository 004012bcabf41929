/*
 * Builds link database files in memory from the inside out: Bytes appends integers and
 * length-prefixed texts, VersionStream and DataStream use it for stream contents, Directory wraps
 * named streams in records, and Collection puts two mark bytes in front. LinkCollection runs the
 * whole chain, and WriteFile and ReadFile move finished bytes to and from disk.
 */
#include "writer/collection_writer.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace linkdb2txt::testlib {
namespace {

// Names are UTF-8; std::string names in std::filesystem are in the ANSI
// code page on Windows, so the name goes through u8string.
std::filesystem::path PathOf(std::string_view utf8_name) {
    return std::filesystem::path(std::u8string(utf8_name.begin(), utf8_name.end()));
}

}  // namespace

Bytes& Bytes::U8(std::uint8_t v) {
    bytes_ += static_cast<char>(v);
    return *this;
}

Bytes& Bytes::U16(std::uint16_t v) {
    U8(static_cast<std::uint8_t>(v));
    return U8(static_cast<std::uint8_t>(v >> 8));
}

Bytes& Bytes::I32(std::int32_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; ++i) U8(static_cast<std::uint8_t>(u >> (8 * i)));
    return *this;
}

Bytes& Bytes::Raw(std::string_view bytes) {
    bytes_ += bytes;
    return *this;
}

Bytes& Bytes::Short(std::string_view text) {
    // The length field has 16 bits, so a text may have at most 65535 bytes for the count to match
    // what follows.
    U16(static_cast<std::uint16_t>(text.size()));
    return Raw(text);
}

std::string VersionStream(std::int32_t format) { return Bytes().I32(format).str(); }

std::string DataStream(const std::vector<Group>& groups, bool older, std::string_view header) {
    Bytes b;
    b.I32(static_cast<std::int32_t>(groups.size())).Short(header);
    for (const Group& g : groups) {
        b.Short(g.name);
        if (older) b.I32(0);  // reserved
        b.I32(static_cast<std::int32_t>(g.entries.size()));
        for (const Entry& e : g.entries) {
            b.Short(e.text_a).Short(e.text_b).Short(e.date_a).Short(e.date_b);
            // The layouts part after four shared texts: an entry with every text empty takes 8 + 1
            // + 4 = 13 bytes in the current one and 8 + 1 + 10 = 19 in the older.
            if (older) {
                b.U8(e.flag).Short(e.text_c).Short(e.status_text);
                b.Short(e.tail1).Short(e.tail2).Short(e.tail3);
            } else {
                b.U8(e.status).Short(e.text_c).Short(e.tail);
            }
        }
    }
    return b.str();
}

std::string DirectoryStart(std::int32_t count) {
    return Bytes().Raw(std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8)).I32(count).str();
}

std::string DirectoryRecord(std::string_view name, std::string_view data) {
    return Bytes().Short(name).I32(static_cast<std::int32_t>(data.size())).Raw(data).str();
}

std::string Directory(const std::vector<NamedStream>& streams) {
    std::string directory = DirectoryStart(static_cast<std::int32_t>(streams.size()));
    for (const auto& [name, data] : streams) directory += DirectoryRecord(name, data);
    return directory;
}

std::string Collection(std::string_view payload, std::uint8_t compression_mark,
                       std::uint8_t encryption_mark) {
    // The marks are only recorded: a nonzero one compresses or encrypts nothing here, and payload
    // goes in unchanged.
    return Bytes().U8(compression_mark).U8(encryption_mark).Raw(payload).str();
}

std::string LinkCollection(const std::vector<Group>& groups, std::int32_t format) {
    // Both streams follow from format, which keeps them in step: 121 is below 122 and so selects
    // the older entry layout.
    return Collection(Directory({{"Version", VersionStream(format)},
                                 {"Data", DataStream(groups, format < kCurrentFormat)}}));
}

bool WriteFile(const std::string& path, std::string_view bytes) {
    std::ofstream out(PathOf(path), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(PathOf(path), std::ios::binary);
    std::ostringstream s;
    // A file that could not be opened gives an empty string, just as an empty file does.
    s << in.rdbuf();
    return s.str();
}

}  // namespace linkdb2txt::testlib
