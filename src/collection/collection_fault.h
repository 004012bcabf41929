// The rules a collection file can break, each with its name, and the one
// place that says which of several faults a file is reported for.
//
// The user sees only the report line of the exception a fault travels in
// ("ECorruptFile: File is corrupt.", "EReadError: Stream read error",
// "EOutOfMemory: Out of memory"); the fault it carries says, to the tests
// and to a reader of docs/robustness.md, which rule refused the file.
#pragma once

#include <cstdint>
#include <new>
#include <optional>

#include "codecs/codec_error.h"
#include "support/exceptions.h"

namespace linkdb2txt {

enum class CollectionFault {
    // The marks and the signature.
    kMarksCut,     // the file is shorter than its two mark bytes
    kNoSignature,  // the payload, its layers off, does not start with the signature
    // The size limit.
    kOverSizeLimit,  // a payload longer than a signed 32-bit count can say
    // The layers (encryption, then compression).
    kEmptyKey,             // an encrypted payload and an empty key
    kPadCountPastPayload,  // the last decrypted byte counts more pad bytes than there are
    kCompressedStreamBad,  // an -lh5- stream no encoder makes (LzhFault says which rule)
    // The directory.
    kCountCut,           // the payload ends inside the record count
    kNameCut,            // it ends inside a record's name length or name
    kDataLengthCut,      // it ends inside a record's data length
    kNegativeLength,     // a record's data length is negative
    kLengthPastPayload,  // a data length larger than the rest of the payload
    kDataCut,            // the payload ends inside a record's data
    // The input.
    kFileChanged,  // a regular file changed while it was read, or between two passes
};

// The collection's own failure: the file is damaged.
inline constexpr const char* kFileIsCorrupt = "File is corrupt.";

class ECorruptFile : public Exception {
public:
    static constexpr const char* kClassName = "ECorruptFile";
    explicit ECorruptFile(CollectionFault fault, std::optional<LzhFault> lzh = std::nullopt)
        : Exception(kFileIsCorrupt), fault_(fault), lzh_(lzh) {}
    const char* ClassName() const override { return kClassName; }
    CollectionFault Fault() const { return fault_; }
    // For kCompressedStreamBad: the -lh5- rule the stream breaks.
    std::optional<LzhFault> Lzh() const { return lzh_; }

private:
    CollectionFault fault_;        // the rule the file breaks
    std::optional<LzhFault> lzh_;  // the -lh5- rule, for a compressed stream no encoder makes
};

// A record of the directory that runs past the payload's end, or a stored
// file that changed: "EReadError: Stream read error", with its rule.
class ECollectionReadError : public EReadError {
public:
    explicit ECollectionReadError(CollectionFault fault)
        : EReadError(kStreamReadError), fault_(fault) {}
    CollectionFault Fault() const { return fault_; }

private:
    CollectionFault fault_;  // the rule the file breaks
};

// A payload over the size limit: memory the format cannot address, which
// the command line reports as "EOutOfMemory: Out of memory".
class PayloadOverSizeLimit : public std::bad_alloc {
public:
    const char* what() const noexcept override { return "payload over the size limit"; }
    CollectionFault Fault() const { return CollectionFault::kOverSizeLimit; }
};

// What a pass over the file found, so far: the fault that wins.  A file
// may break several rules (a truncated file whose layers fail too); it is
// reported for the one that comes first in this order:
//   1. the size limit, which no other verdict outweighs (a pipe is read to
//      its end to count it);
//   2. a layer's fault or the signature missing: the file is corrupt;
//   3. the directory's faults: a record runs past the end;
//   4. a regular file that changed while it was read.
// Of two faults of the same rank the first found wins.
class CollectionVerdict {
public:
    // Notes a fault found; the verdict keeps the one that wins.
    void Note(CollectionFault fault, std::optional<LzhFault> lzh = std::nullopt);
    // The fault that wins, if any.
    std::optional<CollectionFault> Fault() const { return fault_; }
    // Raises the winning fault in its exception; a file changed while read
    // ends as a file truncated there would: corrupt when layered, else a record
    // past the end.  Returns when there is none.
    void Raise(bool layered) const;

private:
    std::optional<CollectionFault> fault_;  // the fault that wins so far
    std::optional<LzhFault> lzh_;           // its -lh5- rule, for kCompressedStreamBad
};

// Raises fault in its exception at once: the marks and a stored payload's
// signature are checked before anything else is read.
[[noreturn]] void RaiseCollectionFault(CollectionFault fault, bool layered,
                                       std::optional<LzhFault> lzh = std::nullopt);

}  // namespace linkdb2txt
