/*
 * Keeps a heap block, its capacity, the count of valid bytes and the position in step. Every
 * growth goes through EnsureCapacity, which may replace the block, so a pointer from Data or
 * AppendSpace holds only until the next growth. Writes, appends and sizes beyond kMaxSize throw
 * before the stream changes, while SetPosition and Reserve clamp instead.
 */
#include "support/byte_stream.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "support/exceptions.h"

namespace linkdb2txt {

// The counts are zeroed by hand because a defaulted move would copy them, leaving the source with
// a size but no memory.
ByteStream::ByteStream(ByteStream&& other) noexcept
    : data_(std::move(other.data_)),
      capacity_(std::exchange(other.capacity_, 0)),
      size_(std::exchange(other.size_, 0)),
      position_(std::exchange(other.position_, 0)) {}

ByteStream& ByteStream::operator=(ByteStream&& other) noexcept {
    if (this != &other) {
        data_ = std::move(other.data_);
        capacity_ = std::exchange(other.capacity_, 0);
        size_ = std::exchange(other.size_, 0);
        position_ = std::exchange(other.position_, 0);
    }
    return *this;
}

void ByteStream::SetPosition(std::size_t position) { position_ = std::min(position, kMaxSize); }

std::size_t ByteStream::Read(void* destination, std::size_t n) {
    if (position_ >= size_) return 0;
    const std::size_t count = std::min(n, size_ - position_);
    if (count != 0) std::memcpy(destination, data_.get() + position_, count);
    position_ += count;
    return count;
}

void ByteStream::EnsureCapacity(std::size_t needed) {
    if (needed <= capacity_) return;
    if (needed > kMaxSize) throw std::bad_alloc();
    // Doubling keeps appends amortised linear; the first step is small so
    // that tiny streams stay tiny.
    std::size_t grown = std::max<std::size_t>({needed, capacity_ * 2, 256});
    // Needing 300 bytes with a capacity of 256 gives 512; a doubling past kMaxSize is cut to it,
    // which still covers needed.
    grown = std::min(grown, kMaxSize);
    // Allocated before any member changes, so a failed allocation leaves the stream intact.
    std::unique_ptr<std::uint8_t[]> fresh(new std::uint8_t[grown]);
    if (size_ != 0) std::memcpy(fresh.get(), data_.get(), size_);
    data_ = std::move(fresh);
    capacity_ = grown;
}

void ByteStream::Write(const void* source, std::size_t n) {
    if (n == 0) return;
    if (n > kMaxSize - position_) throw std::bad_alloc();
    const std::size_t end = position_ + n;
    EnsureCapacity(end);
    // With size 10 and position 15, bytes 10 to 14 are zeroed here, since new memory is
    // uninitialised.
    if (position_ > size_) std::memset(data_.get() + size_, 0, position_ - size_);
    std::memcpy(data_.get() + position_, source, n);
    position_ = end;
    size_ = std::max(size_, end);
}

void ByteStream::Clear() {
    size_ = 0;
    position_ = 0;
}

void ByteStream::SetSize(std::size_t size) {
    if (size > kMaxSize) throw std::bad_alloc();
    if (size > size_) {
        EnsureCapacity(size);
        std::memset(data_.get() + size_, 0, size - size_);
    }
    size_ = size;
    // Truncating pulls a position past the new end back to it.
    position_ = std::min(position_, size_);
}

std::uint8_t* ByteStream::AppendSpace(std::size_t n) {
    if (n > kMaxSize - size_) throw std::bad_alloc();
    EnsureCapacity(size_ + n);
    return data_.get() + size_;
}

void ByteStream::CommitAppend(std::size_t k) {
    // The clamp keeps the size within the allocated block.
    size_ = std::min(size_ + k, capacity_);
    position_ = size_;
}

void ByteStream::Reserve(std::size_t capacity) { EnsureCapacity(std::min(capacity, kMaxSize)); }

}  // namespace linkdb2txt
