// Large buffers taken straight from the operating system instead of the
// heap.
#pragma once

#include <cstddef>
#include <cstdint>

namespace linkdb2txt {

// Buffers from this size on come from AllocateLargeBuffer, in huge pages
// where the system offers them: the first write to each fresh 4 KiB page
// costs a fault, and for a large decoded collection those faults cost more
// than the decoding.  2 MiB is the huge page size of x86-64.  Lengths are
// whole multiples of it.
inline constexpr std::size_t kLargeBufferUnit = std::size_t{2} << 20;

// Zero-filled memory of length bytes (a multiple of kLargeBufferUnit);
// throws std::bad_alloc when the system has none.
std::uint8_t* AllocateLargeBuffer(std::size_t length);

// Gives back a buffer from AllocateLargeBuffer with the same length.
void ReleaseLargeBuffer(std::uint8_t* data, std::size_t length) noexcept;

}  // namespace linkdb2txt
