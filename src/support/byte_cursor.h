// A bounds-checked reading position over bytes in memory: the one way the
// program reads the fields of the formats it parses (the collection's
// directory, the link database's Version and Data streams).
//
// Every read either delivers all its bytes and advances, or returns false
// and leaves the position where it was.  Integers are little-endian, as
// everywhere in the file.  The reads are inline: the link database's
// reader makes several per entry, for millions of entries.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "support/little_endian.h"

namespace linkdb2txt {

class ByteCursor {
public:
    explicit ByteCursor(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    // Bytes from the position to the end.
    std::size_t Remaining() const { return bytes_.size() - offset_; }

    bool Skip(std::size_t n) {
        if (n > Remaining()) return false;
        offset_ += n;
        return true;
    }
    bool ReadBytes(std::size_t n, std::span<const std::uint8_t>& value) {
        if (n > Remaining()) return false;
        value = bytes_.subspan(offset_, n);
        offset_ += n;
        return true;
    }
    bool ReadU8(std::uint8_t& value) {
        if (Remaining() < 1) return false;
        value = bytes_[offset_++];
        return true;
    }
    // Counts and sizes: signed 32-bit two's complement.
    bool ReadI32(std::int32_t& value) {
        if (Remaining() < 4) return false;
        value = ReadLE32Signed(bytes_.data() + offset_);
        offset_ += 4;
        return true;
    }

    // A short text: a uint16 length and that many bytes.  When the bytes
    // end before the text does, the read fails and text still gets the
    // characters that are there (none when even the length is cut): the
    // link database keeps what arrived of a cut text.
    bool ReadShortText(std::string_view& text) {
        if (Remaining() < 2) {
            text = {};
            return false;
        }
        const std::size_t length = ReadLE16(bytes_.data() + offset_);
        const std::size_t present = std::min(length, Remaining() - 2);
        text =
            std::string_view(reinterpret_cast<const char*>(bytes_.data() + offset_ + 2), present);
        if (present < length) return false;
        offset_ += 2 + present;
        return true;
    }

private:
    std::span<const std::uint8_t> bytes_;  // everything the cursor may read
    std::size_t offset_ = 0;               // next byte; never past bytes_.size()
};

}  // namespace linkdb2txt
