/*
 * Buffers are private anonymous mappings, which the kernel fills with zeros; releasing one needs
 * the length it was mapped with.
 */
#include "support/large_buffer.h"

#include <sys/mman.h>

#include <new>

namespace linkdb2txt {

std::uint8_t* AllocateLargeBuffer(std::size_t length) {
    void* base = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // mmap reports failure as MAP_FAILED, not as null.
    if (base == MAP_FAILED) throw std::bad_alloc();
    ::madvise(base, length, MADV_HUGEPAGE);  // advice only: fine if refused
    return static_cast<std::uint8_t*>(base);
}

void ReleaseLargeBuffer(std::uint8_t* data, std::size_t length) noexcept {
    ::munmap(data, length);
}

}  // namespace linkdb2txt
