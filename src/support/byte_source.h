// ByteSource: bytes read in order, once.  The input file is one; each layer
// of a collection payload (decryption, decompression, one record of the
// directory) is another, reading from the one below it.  Every stage keeps
// a fixed buffer of its own, so a conversion needs the same memory whatever
// the size of the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace linkdb2txt {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    ByteSource() = default;
    ByteSource(const ByteSource&) = delete;
    ByteSource& operator=(const ByteSource&) = delete;

    // Reads up to n bytes into destination and returns how many arrived:
    // all n unless the source has reached its true end, so a short count
    // always means the end (and every later read delivers 0).  Failures
    // raise the stage's own exception.
    virtual std::size_t Read(std::uint8_t* destination, std::size_t n) = 0;

    // Passes over up to n bytes and returns how many: n unless the end came
    // first.  This default reads them into a scratch buffer and throws them
    // away; a source that can seek (a regular file) does so instead.
    virtual std::uint64_t Skip(std::uint64_t n);
};

// The bytes of a span, for tests and for the load-then-look-up helpers.
class MemorySource final : public ByteSource {
public:
    explicit MemorySource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::size_t Read(std::uint8_t* destination, std::size_t n) override;
    std::uint64_t Skip(std::uint64_t n) override;

    // Bytes not yet read or passed over.
    std::size_t Remaining() const { return bytes_.size() - offset_; }

private:
    std::span<const std::uint8_t> bytes_;  // everything the source delivers
    std::size_t offset_ = 0;               // next byte; never past bytes_.size()
};

}  // namespace linkdb2txt
