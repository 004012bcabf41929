// A bounds-checked reading position over bytes in memory: the one way the
// program reads the fields of the formats it parses (the collection's
// directory, the link database's Version and Data streams).
//
// Every read either delivers all its bytes and advances, or returns false
// and leaves the position where it was.  Integers are little-endian, as
// everywhere in the file.  The reads are inline: the link database's
// reader makes several per entry, for millions of entries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "support/little_endian.h"

namespace linkdb2txt {

// The longest short text: its uint16 length and 65,535 bytes.
inline constexpr std::size_t kLongestShortText = 2 + 65535;

class ByteCursor {
public:
    explicit ByteCursor(std::span<const std::uint8_t> bytes)
        : next_(bytes.data()), end_(bytes.data() + bytes.size()) {}

    // Bytes from the position to the end.
    std::size_t Remaining() const { return static_cast<std::size_t>(end_ - next_); }

    bool Skip(std::size_t n) {
        if (n > Remaining()) return false;
        next_ += n;
        return true;
    }
    bool ReadBytes(std::size_t n, std::span<const std::uint8_t>& value) {
        if (n > Remaining()) return false;
        value = {next_, n};
        next_ += n;
        return true;
    }
    bool ReadU8(std::uint8_t& value) {
        if (next_ == end_) return false;
        value = *next_++;
        return true;
    }
    // Counts and sizes: signed 32-bit two's complement.
    bool ReadI32(std::int32_t& value) {
        if (Remaining() < 4) return false;
        value = ReadLE32Signed(next_);
        next_ += 4;
        return true;
    }

    // A short text: a uint16 length and that many bytes.  When the bytes
    // end before the text does, the read fails and text still gets the
    // characters that are there (none when even the length is truncated): the
    // link database keeps what arrived of a truncated text.
    bool ReadShortText(std::string_view& text) {
        const std::size_t left = Remaining();
        if (left < 2) [[unlikely]] {
            text = {};
            return false;
        }
        const std::size_t length = ReadLE16(next_);
        const auto* start = reinterpret_cast<const char*>(next_ + 2);
        if (length > left - 2) [[unlikely]] {
            text = std::string_view(start, left - 2);
            return false;
        }
        text = std::string_view(start, length);
        next_ += 2 + length;
        return true;
    }

    // A short text the caller knows to be followed by fields of at least
    // `after` bytes, where Remaining() >= 2 + after is known (the read
    // before checked it): one comparison checks the text and leaves that
    // room.  False, with nothing read, when they do not fit.
    bool ReadShortTextBefore(std::size_t after, std::string_view& text) {
        const std::size_t length = ReadLE16(next_);
        if (length > Remaining() - 2 - after) [[unlikely]]
            return false;
        text = std::string_view(reinterpret_cast<const char*>(next_ + 2), length);
        next_ += 2 + length;
        return true;
    }
    // A byte the caller knows to be there (Remaining() >= 1).
    std::uint8_t TakeU8() { return *next_++; }
    // A short text the caller knows to be there whole, as it is when
    // Remaining() leaves room for the longest one (kLongestShortText) and
    // whatever the caller takes after it: no comparison at all.
    std::string_view TakeShortText() {
        const std::size_t length = ReadLE16(next_);
        const std::string_view text(reinterpret_cast<const char*>(next_ + 2), length);
        next_ += 2 + length;
        return text;
    }

private:
    const std::uint8_t* next_;  // the next byte to read
    const std::uint8_t* end_;   // the end of what the cursor may read; never before next_
};

}  // namespace linkdb2txt
