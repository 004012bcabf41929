// ByteSource: bytes read in order, once.  The input file is one; each layer
// of a collection payload (decryption, decompression, one record of the
// directory) is another, reading from the one below it.  Every stage keeps
// a fixed buffer of its own, so a conversion needs the same memory whatever
// the size of the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace linkdb2txt {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    ByteSource() = default;
    ByteSource(const ByteSource&) = delete;
    ByteSource& operator=(const ByteSource&) = delete;

    // Reads up to n bytes into destination and returns how many arrived:
    // all n unless the source has reached its end (the end of file, for a
    // file), so a short count always means the end (and every later read
    // delivers 0).  Failures raise the stage's own exception.
    virtual std::size_t Read(std::uint8_t* destination, std::size_t n) = 0;

    // Passes over up to n bytes and returns how many: n unless the end came
    // first.  This default reads them into a scratch buffer and throws them
    // away; a source that can seek (a regular file) does so instead.
    virtual std::uint64_t Skip(std::uint64_t n);
};

class ByteStream;

// Appends up to n bytes of source to the end of stream and returns how
// many arrived.  The stream grows as the bytes arrive, so a length that
// claims more than the source holds costs no memory for what is missing.
std::uint64_t AppendFrom(ByteSource& source, ByteStream& stream, std::uint64_t n);

// The input of a conversion, read from its start.  A regular file can also
// be read again (its last block first, or a stream that comes before the
// one that says how to read it); a pipe cannot, and says so by having no
// Size.
class InputSource : public ByteSource {
public:
    // The size pinned when the input was opened, for an input that can be
    // read again; empty for a pipe, a FIFO or a device, read once to its end.
    virtual std::optional<std::uint64_t> Size() const = 0;
    // Bytes read or passed over since the start (or since the last SeekTo).
    virtual std::uint64_t Position() const = 0;
    // Only with a Size: up to n bytes at offset, without moving Position.
    virtual std::size_t ReadAt(std::uint64_t offset, std::uint8_t* destination, std::size_t n) = 0;
    // Only with a Size: goes back (or on) to offset for another pass.  An
    // input that is no longer the one opened reads as ended from there.
    virtual void SeekTo(std::uint64_t offset) = 0;
    // True while the input is still what it was when opened: a regular
    // file with the same size, modification and change times and identity.
    // Every pass over a regular file ends by asking.
    virtual bool Unchanged() const = 0;
};

// The bytes of a span: a collection held in memory by the tests and the
// fuzz targets, or a record kept for a second look.  It reads like a
// regular file, or, when made once_only, like a pipe (no Size).
class MemorySource final : public InputSource {
public:
    explicit MemorySource(std::span<const std::uint8_t> bytes, bool once_only = false)
        : bytes_(bytes), once_only_(once_only) {}

    std::size_t Read(std::uint8_t* destination, std::size_t n) override;
    std::uint64_t Skip(std::uint64_t n) override;
    std::optional<std::uint64_t> Size() const override;
    std::uint64_t Position() const override { return offset_; }
    std::size_t ReadAt(std::uint64_t offset, std::uint8_t* destination, std::size_t n) override;
    void SeekTo(std::uint64_t offset) override;
    bool Unchanged() const override { return true; }

    // Bytes not yet read or passed over.
    std::size_t Remaining() const { return bytes_.size() - offset_; }

private:
    std::span<const std::uint8_t> bytes_;  // everything the source delivers
    std::size_t offset_ = 0;               // next byte; never past bytes_.size()
    bool once_only_;                       // reads like a pipe: no Size, no second pass
};

}  // namespace linkdb2txt
