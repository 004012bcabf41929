// A stream collection: one file holding any number of named byte streams
// (records), optionally compressed and optionally encrypted as a whole.
//
// Two mark bytes (compressed, encrypted), then the payload; with both
// layers removed (encryption is the outer one) the payload is the
// directory of named records (directory.h).  The byte layouts are in
// docs/architecture.md.
//
// The reader is pulled: its caller asks for the next record, reads as much
// of its bytes as it wants, and asks for the next; the reader never calls
// back.  A collection is read in one pass from the file's start, through a
// fixed set of buffers whatever its size: the file, the decryption, the
// decompression, the directory, record by record.  Whatever of a record
// its caller does not read is passed over (seeked past in a stored file,
// decoded past in a layered one).  One record met in the pass may be come
// back to after it (a second pass over a regular file; a pipe's record
// kept in memory as it passed).
//
// The file's faults do not interrupt the caller: the records simply end
// (a record's bytes come short, the next record is none), and the last
// call, Finish, raises the one failure the file earns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "collection/collection_fault.h"
#include "collection/directory.h"
#include "collection/payload_layers.h"
#include "support/byte_source.h"
#include "support/byte_stream.h"

namespace linkdb2txt {

// The largest payload: sizes in the format are signed 32-bit counts.
inline constexpr std::uint64_t kMaxPayloadSize = 0x7FFFFFFF;

// How to read a collection.
struct CollectionOptions {
    std::string key;         // the key for an encrypted payload
    bool read_ahead = true;  // the layers may be decoded on a second thread
};

class CollectionReader {
public:
    // Reads input from its start (nothing is read before the first call).
    CollectionReader(InputSource& input, CollectionOptions options);
    ~CollectionReader();
    CollectionReader(const CollectionReader&) = delete;
    CollectionReader& operator=(const CollectionReader&) = delete;

    // Passes over what is left of the current record and reads the next
    // record's head; empty at the directory's end, or once the file has
    // broken a rule (Finish raises it).  A stored payload that does not
    // start with the signature raises ECorruptFile at once, before anything
    // more is read (the input may be a device that never ends).
    std::optional<RecordHead> NextRecord();
    // The current record's data: its length bytes, fewer only where the
    // file ends or fails inside it.  Valid until the next call.
    ByteSource& RecordBytes();
    // Marks the current record to come back to after the directory's end;
    // at most one.  A pipe cannot be read again: its bytes are kept in
    // memory as they pass.
    void ComeBackToCurrent();
    // The record marked, once the file has had its verdict without failure
    // (raised here otherwise): a regular file is read again from its
    // start, stored records seeked to and layered ones decoded up to (the
    // key is not asked again); a file that no longer reaches the record
    // ends here as a truncated file does.  Valid until Finish.
    ByteSource& GoBack();

    // Reads on to the end of the file (the records not pulled, the layers
    // to their declared ends, a pipe to its end) and raises the one
    // failure the file earns, the first of:
    //  1. a failure of the input itself (a read error, memory running out);
    //  2. the rest as CollectionVerdict orders them: a payload over
    //     kMaxPayloadSize; a layer's fault or the signature missing; a
    //     record past the payload's end; a regular file changed during the
    //     pass (InputSource::Unchanged) or between the passes;
    //  3. the caller's own failure, held until now (the export could not
    //     be written), if given.
    void Finish(std::exception_ptr callers_failure = nullptr);

private:
    class CountedPipe;

    // One pass through the payload: its layers and its directory.  Held in
    // the reader itself, as the record's source is: a small file (every
    // fuzzing input) then costs no allocation for them.
    struct Pass {
        // Out of line, not member initializers: clang takes those as not
        // yet known inside the reader's own definition, where optional's
        // emplace needs them, and the pipe's type is complete only there.
        Pass();

        std::unique_ptr<CountedPipe> pipe;      // a pipe's payload, counted
        std::unique_ptr<PayloadLayers> layers;  // the layers (some 18 KiB), once made
        std::optional<Directory> directory;     // the records, once the payload is reached
        bool stopped;                           // a failure from below ended it
        bool bad_signature;                     // the layered payload lacks the signature
    };

    // A record's data as a source of its own.  What the stages below raise
    // is the reader's to keep: the record just ends there.
    class RecordSource final : public ByteSource {
    public:
        RecordSource(CollectionReader& reader, Directory* directory, bool second_pass)
            : reader_(reader), directory_(directory), second_pass_(second_pass) {}

        std::size_t Read(std::uint8_t* destination, std::size_t n) override;
        std::uint64_t Skip(std::uint64_t n) override;

    private:
        // Runs one read or skip of the record's bytes (step), keeping what
        // a stage below raises; the record then ends.
        template <class Step>
        auto Guarded(Step step) -> decltype(step());

        CollectionReader& reader_;  // who keeps the failures
        Directory* directory_;      // where the bytes come from; null once failed
        bool second_pass_;          // the pass back to a marked record
    };

    // Reads the marks, once: ECorruptFile (kMarksCut) when the file is
    // shorter than them.
    void ReadMarks();
    // Begins the first pass, once.
    void Begin();
    // The first pass's verdict, once: reads on to its end and raises.
    void SettleFirstPass();
    // Where a failure from below goes: kept until Finish (the file's own
    // faults as its verdict, anything else to be raised first).
    void NoteBelow(std::exception_ptr failure, bool second_pass);
    // The exact payload length a pass can count on, if any.
    std::optional<std::uint64_t> PayloadSize(const PayloadLayers& layers) const;
    // A regular file's encrypted payload is judged by its pad count before
    // it is decrypted: its last block is read first.
    void CheckPadCount(const DecryptingSource& decryption);

    InputSource& input_;                           // the collection file
    CollectionOptions options_;                    // key and threads
    std::optional<PayloadMarks> marks_;            // what the marks said, once read
    std::unique_ptr<BlowfishCipher> cipher_;       // keyed once for every pass; 4 KiB, kept
                                                   // off the stack
    std::optional<std::uint64_t> payload_size_;    // a regular file's payload length
    std::optional<std::uint64_t> plaintext_size_;  // its length decrypted, from the pad count
    std::optional<Pass> first_;                    // the pass from the file's start
    std::optional<Pass> second_;                   // the pass back to the marked record
    std::optional<RecordSource> record_;           // the first pass's current record's bytes
    std::optional<RecordSource> second_record_;    // the marked record's, on the second pass
    CollectionVerdict verdict_;                    // the file's faults so far
    std::exception_ptr input_failure_;             // a failure of the input itself
    std::optional<RecordPlace> current_;           // the current record's place
    std::optional<RecordPlace> come_back_to_;      // the record marked, if any
    ByteStream kept_;                              // a pipe's marked record
    std::optional<MemorySource> kept_source_;      // its bytes, once gone back to
    bool walk_ended_ = false;                      // the first pass's records have ended
    bool settled_ = false;                         // the first pass has had its verdict
};

// The two mark bytes that start every collection file.
inline constexpr std::size_t kMarkBytes = 2;
// What the marks say.
PayloadMarks MarksOf(const std::uint8_t (&marks)[kMarkBytes]);

// How many bytes of a file's start LooksLikeCollection looks at: the two
// marks and the signature of a stored payload.
inline constexpr std::size_t kCollectionStartSize = 10;

// Whether a file that starts with start (its first kCollectionStartSize
// bytes, or all of a shorter file) is a collection: either mark is set, or
// the signature follows the marks.  An export never starts so (its first
// line starts with a tag), so a file that does is a database, never an
// export to replace.
bool LooksLikeCollection(std::string_view start);

}  // namespace linkdb2txt
