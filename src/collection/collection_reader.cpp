#include "collection/collection_reader.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <memory>
#include <new>
#include <optional>

#include "codecs/codec_error.h"
#include "codecs/decompressing_source.h"
#include "codecs/decrypting_source.h"
#include "collection/directory_walker.h"
#include "collection/read_ahead_source.h"
#include "support/byte_stream.h"

namespace linkdb2txt {
namespace {

constexpr std::uint8_t kCompressedMark = 38;  // '&' in byte 0
constexpr std::uint8_t kEncryptedMark = 42;   // '*' in byte 1
constexpr std::size_t kMarkBytes = 2;         // the payload starts after them

// A pipe's payload counted past kMaxPayloadSize.  Kept apart from memory
// that really ran out until the verdict, where it becomes std::bad_alloc.
struct PayloadTooLarge {};

// The payload's bytes as they come from a pipe, counted: one more than the
// largest payload ends the read.
class CountedPipe final : public ByteSource {
public:
    explicit CountedPipe(ByteSource& input) : input_(input) {}

    // Skips read through Read, and so are counted there.
    std::size_t Read(std::uint8_t* destination, std::size_t n) override {
        const std::size_t got = input_.Read(destination, n);
        count_ += got;
        if (count_ > kMaxPayloadSize) throw PayloadTooLarge{};
        return got;
    }

    // Reads on to the pipe's end: a pipe is always read whole, so that a
    // payload over the limit fails as such whatever else is wrong with it.
    void ReadToEnd() { Skip(~std::uint64_t{0}); }

private:
    ByteSource& input_;        // the pipe after the marks
    std::uint64_t count_ = 0;  // payload bytes read so far
};

// The layers of one pass through the payload, outermost first: built anew
// for a second pass over a regular file.  Some 18 KiB (the decoder's
// tables and window, the decryption's key schedule), always made on the
// heap: a thread's stack may be as small as 16 KiB (`ulimit -s`).  The payload is decoded on a
// second thread (ReadAheadSource), ahead of the directory's walk, once it
// is more than a few bytes long: the layers cost as much as everything
// after them.
class Layers {
public:
    // Decrypts with cipher, keyed once for every pass, or, where the key
    // keys none, with key, whose failure then waits for the first byte.
    // check_pad, when set, looks at the decryption before anything is read
    // through it.
    Layers(ByteSource& raw, bool compressed, bool encrypted, const BlowfishCipher* cipher,
           const std::string& key,
           const std::function<void(const DecryptingSource&)>& check_pad = {}) {
        ByteSource* top = &raw;
        if (encrypted) {
            top = cipher != nullptr ? &decrypting_.emplace(*top, *cipher)
                                    : &decrypting_.emplace(*top, key);
            if (check_pad) check_pad(*decrypting_);
        }
        if (compressed) top = &decompressing_.emplace(*top);
        if (top != &raw) top = &read_ahead_.emplace(*top);
        top_ = top;
    }

    // The payload with the layers off.
    ByteSource& Top() { return *top_; }
    // Its exact length where a layer declares it.
    std::optional<std::uint64_t> DeclaredSize() const {
        if (decompressing_) return decompressing_->DeclaredSize();
        return std::nullopt;
    }
    // Each layer's verdict on the bytes the directory did not need: a
    // compressed stream is decoded on to its declared size, an encrypted
    // one read on to its pad count, unless that was checked already.
    void Finish(bool pad_checked) {
        if (read_ahead_) {
            // What the worker reads on is what the layers below would be
            // asked for next; its failure comes out here.
            if (decompressing_ || !pad_checked) read_ahead_->Skip(~std::uint64_t{0});
            read_ahead_->Stop();
        }
        if (decompressing_) decompressing_->DecodeToEnd();
        if (decrypting_ && !pad_checked) decrypting_->ReadToEnd();
    }
    // Stops the reading ahead: the source below is the caller's again.
    void StopReadingAhead() {
        if (read_ahead_) read_ahead_->Stop();
    }

private:
    std::optional<DecryptingSource> decrypting_;        // the outer layer, when encrypted
    std::optional<DecompressingSource> decompressing_;  // the inner layer, when compressed
    std::optional<ReadAheadSource> read_ahead_;         // reads the inner one ahead, when layered
    ByteSource* top_ = nullptr;                         // the last of them, or the raw payload
};

class CollectionRead {
public:
    CollectionRead(InputSource& input, const CollectionOptions& options, RecordVisitor& visitor)
        : input_(input), options_(options), visitor_(visitor) {}

    CollectionLayers Run();

private:
    // The cipher keyed for this read, if the key keyed one.
    const BlowfishCipher* CipherOrNone() const { return cipher_.get(); }
    // The payload has a layer to take off: it is compressed or encrypted.
    bool Layered() const { return layers_.compressed || layers_.encrypted; }
    [[noreturn]] void ReportCorrupt() const {
        if (options_.on_corrupt) options_.on_corrupt();
        throw ECorruptFile(kFileIsCorrupt);
    }
    // A regular file that changed during a pass ends as a cut file does:
    // its layers fail, or its records run past the end.
    [[noreturn]] void ReportCut() const {
        if (Layered()) ReportCorrupt();
        throw EReadError(kStreamReadError);
    }
    // The exact payload length a pass can count on, if any.
    std::optional<std::uint64_t> PayloadSize(const Layers& layers) const {
        if (layers_.compressed) return layers.DeclaredSize();
        if (layers_.encrypted) return plaintext_size_;
        return payload_size_;
    }
    // A regular file's encrypted payload is judged by its pad count before
    // it is decrypted: its last block is read first.
    void CheckPadCount(const DecryptingSource& decryption);
    void ReadLater(const WalkOutcome& outcome, const ByteStream& kept,
                   std::exception_ptr& visitor_failure);

    InputSource& input_;                           // the collection file
    const CollectionOptions& options_;             // key and handlers
    RecordVisitor& visitor_;                       // who gets the records
    CollectionLayers layers_;                      // what the marks said, and the key
    std::unique_ptr<BlowfishCipher> cipher_;       // keyed with that key once, for every pass;
                                                   // 4 KiB, kept off the stack
    std::optional<std::uint64_t> payload_size_;    // a regular file's payload length
    std::optional<std::uint64_t> plaintext_size_;  // its length decrypted, from the pad count
};

void CollectionRead::CheckPadCount(const DecryptingSource& decryption) {
    std::uint8_t last[kPadCountBytes];
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(*payload_size_, sizeof last));
    if (input_.ReadAt(kMarkBytes + *payload_size_ - n, last, n) < n) ReportCut();
    plaintext_size_ = decryption.PlaintextSizeOf(*payload_size_, {last, n});
}

CollectionLayers CollectionRead::Run() {
    std::uint8_t marks[kMarkBytes] = {0, 0};
    if (input_.Read(marks, sizeof marks) < sizeof marks) ReportCorrupt();
    layers_.compressed = marks[0] == kCompressedMark;
    layers_.encrypted = marks[1] == kEncryptedMark;
    layers_.key = options_.key;
    if (layers_.encrypted && options_.ask_for_key) options_.ask_for_key(layers_.key);
    if (layers_.encrypted) {
        // The key schedule costs as much as decrypting many kilobytes: one
        // for the whole read, the second pass included.  A key that keys
        // none goes to the stage as a key, which refuses it when it must.
        try {
            cipher_ = std::make_unique<BlowfishCipher>(layers_.key);
        } catch (const ECodecError&) {
        }
    }

    const std::optional<std::uint64_t> file_size = input_.Size();
    if (file_size) payload_size_ = *file_size > kMarkBytes ? *file_size - kMarkBytes : 0;
    // A pipe is counted as it is read; a regular file's size is known.
    std::optional<CountedPipe> pipe;
    ByteSource& raw = file_size ? static_cast<ByteSource&>(input_) : pipe.emplace(input_);

    bool too_large = false;
    std::exception_ptr layer_fault;
    std::unique_ptr<Layers> layers;
    std::optional<PayloadReader> payload;
    WalkOutcome outcome;
    ByteStream kept;
    try {
        if (!Layered()) {
            // A stored payload must start with the signature, which is
            // checked before anything else is read (not even a buffer's
            // worth: the input may be a device that never ends).
            std::uint8_t signature[kSignatureSize];
            if (raw.Read(signature, sizeof signature) < sizeof signature ||
                !IsSignature(signature)) {
                ReportCorrupt();
            }
            payload.emplace(raw, payload_size_, sizeof signature);
        }
        if (payload_size_ && *payload_size_ > kMaxPayloadSize) throw PayloadTooLarge{};
        std::function<void(const DecryptingSource&)> check_pad;
        if (payload_size_) check_pad = [this](const DecryptingSource& d) { CheckPadCount(d); };
        layers = std::make_unique<Layers>(raw, layers_.compressed, layers_.encrypted,
                                          CipherOrNone(), layers_.key, check_pad);
        if (Layered()) {
            payload.emplace(layers->Top(), PayloadSize(*layers));
            if (!ReadSignature(*payload)) {
                outcome.fault = std::make_exception_ptr(ECorruptFile(kFileIsCorrupt));
                outcome.bad_signature = true;
            }
        }
        if (!outcome.fault) outcome = WalkRecords(*payload, visitor_, !file_size, kept);
        // A payload that does not start with the signature is corrupt,
        // whatever the layers would say of the rest: nothing more is
        // decoded (a few bytes may declare and code 2 GiB).
        if (!outcome.bad_signature) layers->Finish(plaintext_size_.has_value());
    } catch (const ECodecError&) {
        layer_fault = std::current_exception();
    } catch (const PayloadTooLarge&) {
        too_large = true;
    }
    // Whatever ended the pass, nothing reads the input behind this thread
    // any more.
    if (layers) layers->StopReadingAhead();
    if (pipe && !too_large) {
        try {
            pipe->ReadToEnd();
        } catch (const PayloadTooLarge&) {
            too_large = true;
        }
    }

    if (too_large) throw std::bad_alloc();
    if (layer_fault || outcome.bad_signature) ReportCorrupt();
    if (outcome.fault) std::rethrow_exception(outcome.fault);
    // Every pass over a regular file ends with its stamp: a file rewritten
    // while it was read (at the same size, even with its old modification
    // time) may have given lines of two versions, stored or layered, and
    // the last block read first must have been the last block of the file
    // the pass then read.  A pipe cannot be read twice and has no stamp.
    if (file_size && !input_.Unchanged()) ReportCut();
    std::exception_ptr visitor_failure = outcome.visitor_failure;
    if (outcome.later && !visitor_failure) ReadLater(outcome, kept, visitor_failure);
    if (visitor_failure) std::rethrow_exception(visitor_failure);
    return layers_;
}

void CollectionRead::ReadLater(const WalkOutcome& outcome, const ByteStream& kept,
                               std::exception_ptr& visitor_failure) {
    const RecordPlace place = *outcome.later;
    if (!input_.Size()) {
        // A pipe's record was kept whole in memory as it passed.
        MemorySource data(kept.Bytes());
        try {
            visitor_.ReadLater(data, place.length);
        } catch (...) {
            visitor_failure = std::current_exception();
        }
        return;
    }
    // A regular file is read again: seeked to the record when stored, else
    // decoded again up to it.  Every byte must be what the first pass saw.
    input_.SeekTo(kMarkBytes);
    try {
        const auto layers = std::make_unique<Layers>(input_, layers_.compressed, layers_.encrypted,
                                                     CipherOrNone(), layers_.key);
        PayloadReader payload(layers->Top(), PayloadSize(*layers));
        const bool whole = payload.Skip(place.offset) == place.offset &&
                           HandOver(payload, place.length, visitor_, true, visitor_failure);
        layers->StopReadingAhead();
        if (!whole) ReportCut();
    } catch (const ECodecError&) {
        ReportCut();
    }
    if (!input_.Unchanged()) ReportCut();
}

}  // namespace

CollectionLayers ReadCollection(InputSource& input, const CollectionOptions& options,
                                RecordVisitor& visitor) {
    return CollectionRead(input, options, visitor).Run();
}

static_assert(kCollectionStartSize == 2 + kSignatureSize, "the marks, then the signature");

bool LooksLikeCollection(std::string_view start) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(start[i]); };
    if ((start.size() > 0 && byte(0) == kCompressedMark) ||
        (start.size() > 1 && byte(1) == kEncryptedMark)) {
        return true;
    }
    return start.size() >= kCollectionStartSize &&
           IsSignature(reinterpret_cast<const std::uint8_t*>(start.data()) + 2);
}

}  // namespace linkdb2txt
