// The directory of a collection, the payload with its layers off: the
// signature, a record count, then each record's name and data (byte layout
// in docs/architecture.md).  It is read record by record as its bytes
// arrive, through one fixed buffer; nothing is kept per record.
//
// The directory finds its own faults and says which rule each breaks
// (Fault) rather than raising them, so that the layers below can still
// give their verdict, which comes first.  What the payload itself raises
// (a layer's failure, a read error) goes through to the caller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "collection/collection_fault.h"
#include "support/byte_source.h"
#include "support/source_window.h"

namespace linkdb2txt {

// The signature that starts every payload with its layers off.
inline constexpr std::size_t kSignatureSize = 8;
// Whether bytes, at least kSignatureSize of them, start with the signature.
bool StartsWithSignature(std::span<const std::uint8_t> bytes);

// Where a record's data lies in the payload, to come back to it.
struct RecordPlace {
    std::uint64_t offset = 0;  // its first data byte, counted from the payload's start
    std::uint64_t length = 0;  // its data length
};

// One record's head, as the directory walk meets it.
struct RecordHead {
    std::string_view name;  // its name; valid until the directory reads on
    RecordPlace place;      // where its data lies, and its length
};

class Directory {
public:
    // Room for the longest record head: a name length, a name of 65,535
    // bytes and a data length, with space to spare for reading ahead.
    static constexpr std::size_t kBufferSize = 128 * 1024;

    // payload: the payload with its layers off, from its start, of exactly
    // size bytes when that is known (a stored regular file, a compressed
    // payload's declared size), so that a length claiming more is refused
    // before it is read.
    Directory(ByteSource& payload, std::optional<std::uint64_t> size);

    // Reads the signature; false when the payload does not start with it
    // (then nothing more has been read than its first 8 bytes).
    bool ReadSignature();
    // Passes over what is left of the current record and reads the next
    // record's head; empty at the directory's end or at a fault.
    std::optional<RecordHead> Next();
    // Passes over everything up to place and makes it the current record
    // (a second pass to a record met in the first); false when the payload
    // ends first.
    bool GoTo(const RecordPlace& place);

    // Up to n bytes of the current record's data; fewer only at its end,
    // or where the payload ends inside it (a kDataCut fault).
    std::size_t ReadData(std::uint8_t* destination, std::size_t n);
    // Passes over up to n bytes of it, in the same way.
    std::uint64_t SkipData(std::uint64_t n);
    // Bytes of the current record not yet read.
    std::uint64_t DataLeft() const { return data_left_; }

    // The rule the directory broke, once it has stopped for it.
    std::optional<CollectionFault> Fault() const { return fault_; }

private:
    // Bytes consumed from the payload's start.
    [[gnu::always_inline]] std::uint64_t Offset() const { return window_.Consumed(); }
    // Stops the walk for fault.
    std::nullopt_t Stop(CollectionFault fault);
    // Counts bytes of the current record delivered of `wanted`.
    void Delivered(std::uint64_t got, std::uint64_t wanted);

    SourceWindow window_;                   // the payload's bytes
    std::optional<std::int32_t> left_;      // records still to read, once the count is read
    std::uint64_t data_left_ = 0;           // bytes of the current record not yet read
    std::optional<CollectionFault> fault_;  // the rule broken, once the walk stopped
};

}  // namespace linkdb2txt
