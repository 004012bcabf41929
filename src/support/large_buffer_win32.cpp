#include "support/large_buffer.h"

#include <windows.h>

#include <new>

namespace linkdb2txt {

// Windows hands out large pages only to accounts with the "lock pages in
// memory" privilege, so these are ordinary pages, committed at once; what
// the unit still buys is that the heap never holds the big buffers.
std::uint8_t* AllocateLargeBuffer(std::size_t length) {
    void* base = ::VirtualAlloc(nullptr, length, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (base == nullptr) throw std::bad_alloc();
    return static_cast<std::uint8_t*>(base);
}

void ReleaseLargeBuffer(std::uint8_t* data, std::size_t /*length*/) noexcept {
    ::VirtualFree(data, 0, MEM_RELEASE);
}

}  // namespace linkdb2txt
