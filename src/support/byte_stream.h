// A growable in-memory byte buffer with a size and a read/write position, the
// one stream type the program passes around.  Sizes stay below 2^31 because
// every size in the file format is a signed 32-bit count.
//
// Growth never zero-fills: the bytes between the old and the new size are
// always written by the caller first (Write) or explicitly (SetSize), so the
// buffer is touched once.  The conversion streams and keeps no large
// buffer; a stream holds at most one record that a pipe cannot give twice.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace linkdb2txt {

class ByteStream {
public:
    // Largest size and position: signed 32-bit counts in the file format.
    static constexpr std::size_t kMaxSize = 0x7FFFFFFF;

    ByteStream() = default;
    ByteStream(ByteStream&& other) noexcept;
    ByteStream& operator=(ByteStream&& other) noexcept;
    ByteStream(const ByteStream&) = delete;  // no copies: a stream may be large
    ByteStream& operator=(const ByteStream&) = delete;
    ~ByteStream() = default;

    std::size_t Size() const { return size_; }
    std::size_t Position() const { return position_; }
    std::size_t Capacity() const { return capacity_; }
    // The position may lie past the end; reads there deliver nothing and a
    // write there first fills the gap with zero bytes.
    void SetPosition(std::size_t position);

    // Reads up to n bytes at the position; returns how many arrived.
    std::size_t Read(void* destination, std::size_t n);
    // Writes n bytes at the position, growing the buffer as needed.
    void Write(const void* source, std::size_t n);
    // Size and position 0; the memory is kept for reuse.
    void Clear();
    // Truncates, or extends with zero bytes.
    void SetSize(std::size_t size);
    // Makes room for at least capacity bytes without changing the size.
    void Reserve(std::size_t capacity);

    // Appending in place: AppendSpace makes room for n bytes after the end
    // and returns where they go; CommitAppend then adds the k <= n bytes
    // actually produced and moves the position to the new end.  This lets
    // file reads and decoders fill the buffer without a staging copy.
    std::uint8_t* AppendSpace(std::size_t n);
    void CommitAppend(std::size_t k);

    std::uint8_t* Data() { return data_.get(); }
    const std::uint8_t* Data() const { return data_.get(); }
    std::span<const std::uint8_t> Bytes() const { return {data_.get(), size_}; }
    std::span<std::uint8_t> MutableBytes() { return {data_.get(), size_}; }

private:
    void EnsureCapacity(std::size_t needed);

    std::unique_ptr<std::uint8_t[]> data_;  // capacity_ bytes, size_ of them valid
    std::size_t capacity_ = 0;              // allocated bytes
    std::size_t size_ = 0;                  // bytes that hold data
    std::size_t position_ = 0;              // next byte to read or write
};

}  // namespace linkdb2txt
