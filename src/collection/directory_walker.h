// The directory of a collection (the signature, a record count, then each
// record's name and data; byte layout in docs/architecture.md), walked
// record by record as its bytes arrive from the payload's layers.  Nothing
// is kept per record: each name is offered to a visitor, whose
// records are handed over as they pass, and every other record is passed
// over (seeked past in a stored file, decoded past in a layered one).
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string_view>

#include "collection/record_visitor.h"
#include "support/byte_source.h"
#include "support/byte_stream.h"

namespace linkdb2txt {

// Where a record handed over later lies in the payload.
struct RecordPlace {
    std::uint64_t offset = 0;  // its first data byte, counted from the payload's start
    std::uint64_t length = 0;  // its data length D
};

// Reads fields of the payload through a fixed buffer; a record's data goes
// around the buffer, straight from the payload into the reader's own.
class PayloadReader {
public:
    // size: the payload's exact length where it is known (a stored regular
    // file, a compressed payload's declared size), so that a length that
    // claims more is refused before it is read.
    // consumed: bytes of the payload the caller has read already.
    PayloadReader(ByteSource& payload, std::optional<std::uint64_t> size,
                  std::uint64_t consumed = 0);

    // Bytes consumed from the payload's start.
    std::uint64_t Offset() const { return offset_; }
    // Bytes the payload still holds, when its size is known.
    std::optional<std::uint64_t> Left() const;
    // Exactly n <= kBufferSize bytes, or nothing when the payload ends first.
    const std::uint8_t* Take(std::size_t n);
    // Up to n bytes into destination; fewer only at the payload's end.
    std::size_t Read(std::uint8_t* destination, std::size_t n);
    // Passes over up to n bytes; fewer only at the payload's end.
    std::uint64_t Skip(std::uint64_t n);

    // Room for the longest record head: a name length, a name of 65,535
    // bytes and a data length, with space to spare for reading ahead.
    static constexpr std::size_t kBufferSize = 128 * 1024;

private:
    // Makes at least n bytes buffered, unless the payload ends first.
    bool Fill(std::size_t n);

    ByteSource& payload_;                     // the payload with its layers off
    std::optional<std::uint64_t> size_;       // its length, when known
    std::size_t capacity_;                    // kBufferSize, or less for a short payload
    std::unique_ptr<std::uint8_t[]> buffer_;  // capacity_ bytes
    std::size_t begin_ = 0;                   // first buffered byte not consumed
    std::size_t end_ = 0;                     // end of the buffered bytes
    std::uint64_t offset_ = 0;                // payload bytes consumed
    bool ended_ = false;                      // the payload reported its end
};

// What a walk of the records ended in.  The walk never throws for the
// file's own faults: it records them, so that the layers below can still
// give their verdict, which comes first.
struct WalkOutcome {
    // The record to hand over after the walk (kReadLater), if one was asked for.
    std::optional<RecordPlace> later;
    // The directory's own fault: the signature missing (ECorruptFile, with
    // bad_signature set) or a record running past the end (EReadError).
    std::exception_ptr fault;
    bool bad_signature = false;  // the fault is the missing signature
    // What the visitor raised; after it, the visitor was asked nothing more.
    std::exception_ptr visitor_failure;
};

// The signature that starts every payload with its layers off.
inline constexpr std::size_t kSignatureSize = 8;
bool IsSignature(const std::uint8_t* bytes);
// Reads the payload's first 8 bytes; true when they are the signature.
bool ReadSignature(PayloadReader& payload);

// Walks every record after the signature, handing visitor what it wants.
// A record wanted later is copied into kept when the input cannot be read
// again (keep_later), else only its place is returned.  What the payload
// itself raises (a layer's failure) propagates.
WalkOutcome WalkRecords(PayloadReader& payload, RecordVisitor& visitor, bool keep_later,
                        ByteStream& kept);

// Hands visitor length bytes of payload (fewer where it ends first), to
// its Read or, for the record it wanted later, to ReadLater, and passes
// over what the visitor leaves.  True when all length bytes were there.
// The visitor's own exceptions are stored in visitor_failure.
bool HandOver(PayloadReader& payload, std::uint64_t length, RecordVisitor& visitor, bool later,
              std::exception_ptr& visitor_failure);

}  // namespace linkdb2txt
