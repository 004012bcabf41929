#include "collection/collection_reader.h"

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <utility>

#include "codecs/codec_error.h"

namespace linkdb2txt {
namespace {

constexpr std::uint8_t kCompressedMark = 38;  // '&' in byte 0
constexpr std::uint8_t kEncryptedMark = 42;   // '*' in byte 1

// A pipe's payload counted past kMaxPayloadSize.  Kept apart from memory
// that really ran out until the verdict.
struct PayloadTooLarge {};

// The rule a failure of the layers breaks.
CollectionFault LayerFaultOf(const ECodecError& error, std::optional<LzhFault>& lzh) {
    if (const auto* compressed = dynamic_cast<const ECompressedStreamCorrupt*>(&error)) {
        lzh = compressed->Fault();
        return CollectionFault::kCompressedStreamBad;
    }
    if (const auto* blowfish = dynamic_cast<const EBlowfishFailure*>(&error)) {
        return blowfish->Fault() == BlowfishFault::kEmptyKey
                   ? CollectionFault::kEmptyKey
                   : CollectionFault::kPadCountPastPayload;
    }
    // The decoder's own report of a failure of the decryption under it,
    // which was noted first.
    return CollectionFault::kCompressedStreamBad;
}

}  // namespace

// The payload's bytes as they come from a pipe, counted: one more than the
// largest payload ends the read.
class CollectionReader::CountedPipe final : public ByteSource {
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

CollectionReader::Pass::Pass() : stopped(false), bad_signature(false) {}

template <class Step>
auto CollectionReader::RecordSource::Guarded(Step step) -> decltype(step()) {
    if (directory_ == nullptr) return 0;
    try {
        return step();
    } catch (...) {
        reader_.NoteBelow(std::current_exception(), second_pass_);
        directory_ = nullptr;
        return 0;
    }
}

std::size_t CollectionReader::RecordSource::Read(std::uint8_t* destination, std::size_t n) {
    return Guarded([&] { return directory_->ReadData(destination, n); });
}

std::uint64_t CollectionReader::RecordSource::Skip(std::uint64_t n) {
    return Guarded([&] { return directory_->SkipData(n); });
}

CollectionReader::CollectionReader(InputSource& input, CollectionOptions options)
    : input_(input), options_(std::move(options)) {}

CollectionReader::~CollectionReader() = default;

void CollectionReader::ReadMarks() {
    if (marks_) return;
    std::uint8_t marks[kMarkBytes] = {0, 0};
    if (input_.Read(marks, sizeof marks) < sizeof marks) {
        RaiseCollectionFault(CollectionFault::kMarksCut, false);
    }
    marks_ = MarksOf(marks);
}

PayloadMarks MarksOf(const std::uint8_t (&marks)[kMarkBytes]) {
    return PayloadMarks{marks[0] == kCompressedMark, marks[1] == kEncryptedMark};
}

std::optional<std::uint64_t> CollectionReader::PayloadSize(const PayloadLayers& layers) const {
    if (marks_->compressed) return layers.DeclaredSize();
    if (marks_->encrypted) return plaintext_size_;
    return payload_size_;
}

void CollectionReader::CheckPadCount(const DecryptingSource& decryption) {
    std::uint8_t last[kPadCountBytes];
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(*payload_size_, sizeof last));
    if (input_.ReadAt(kMarkBytes + *payload_size_ - n, last, n) < n) {
        RaiseCollectionFault(CollectionFault::kFileChanged, true);
    }
    plaintext_size_ = decryption.PlaintextSizeOf(*payload_size_, {last, n});
}

void CollectionReader::NoteBelow(std::exception_ptr failure, bool second_pass) {
    if (!second_pass) first_->stopped = true;
    try {
        std::rethrow_exception(failure);
    } catch (const PayloadTooLarge&) {
        verdict_.Note(CollectionFault::kOverSizeLimit);
    } catch (const ECodecError& error) {
        // A second pass over bytes that passed the first: the file changed.
        std::optional<LzhFault> lzh;
        const CollectionFault fault = LayerFaultOf(error, lzh);
        if (second_pass) {
            verdict_.Note(CollectionFault::kFileChanged);
        } else {
            verdict_.Note(fault, lzh);
        }
    } catch (...) {
        if (!input_failure_) input_failure_ = failure;
    }
}

void CollectionReader::Begin() {
    ReadMarks();
    if (marks_->encrypted) {
        // The key schedule costs as much as decrypting many kilobytes: one
        // for the whole read, the second pass included.  A key that keys
        // none goes to the stage as a key, which refuses it when it must.
        try {
            cipher_ = std::make_unique<BlowfishCipher>(options_.key);
        } catch (const ECodecError&) {
        }
    }
    const std::optional<std::uint64_t> file_size = input_.Size();
    if (file_size) payload_size_ = *file_size > kMarkBytes ? *file_size - kMarkBytes : 0;

    Pass& pass = first_.emplace();
    // A pipe is counted as it is read; a regular file's size is known.
    if (!file_size) pass.pipe = std::make_unique<CountedPipe>(input_);
    ByteSource& raw = file_size ? static_cast<ByteSource&>(input_) : *pass.pipe;
    try {
        if (!marks_->Layered()) {
            // A stored payload must start with the signature, which is
            // checked before anything else is read (not even a buffer's
            // worth: the input may be a device that never ends).
            pass.directory.emplace(raw, payload_size_);
            if (!pass.directory->ReadSignature()) {
                RaiseCollectionFault(CollectionFault::kNoSignature, false);
            }
        }
        if (payload_size_ && *payload_size_ > kMaxPayloadSize) throw PayloadTooLarge{};
        std::function<void(const DecryptingSource&)> check_pad;
        if (payload_size_) check_pad = [this](const DecryptingSource& d) { CheckPadCount(d); };
        pass.layers = std::make_unique<PayloadLayers>(raw, *marks_, cipher_.get(), options_.key,
                                                      options_.read_ahead, check_pad);
        if (marks_->Layered()) {
            pass.directory.emplace(pass.layers->Top(), PayloadSize(*pass.layers));
            // A payload that does not start with the signature is corrupt,
            // whatever the layers would say of the rest: nothing more is
            // decoded (a few bytes may declare and code 2 GiB).
            if (!pass.directory->ReadSignature()) {
                verdict_.Note(CollectionFault::kNoSignature);
                pass.bad_signature = true;
                walk_ended_ = true;
            }
        }
    } catch (const ECodecError&) {
        NoteBelow(std::current_exception(), false);
        walk_ended_ = true;
    } catch (const PayloadTooLarge&) {
        NoteBelow(std::current_exception(), false);
        walk_ended_ = true;
    }
    record_.emplace(*this, pass.directory ? &*pass.directory : nullptr, false);
}

std::optional<RecordHead> CollectionReader::NextRecord() {
    if (!first_) Begin();
    if (input_failure_) std::rethrow_exception(input_failure_);
    if (walk_ended_ || settled_) return std::nullopt;
    std::optional<RecordHead> head;
    try {
        head = first_->directory->Next();
    } catch (...) {
        NoteBelow(std::current_exception(), false);
        walk_ended_ = true;
        if (input_failure_) std::rethrow_exception(input_failure_);
        return std::nullopt;
    }
    if (!head) {
        if (const auto fault = first_->directory->Fault()) verdict_.Note(*fault);
        walk_ended_ = true;
        return std::nullopt;
    }
    current_ = head->place;
    return head;
}

ByteSource& CollectionReader::RecordBytes() {
    if (!first_) Begin();
    return *record_;
}

void CollectionReader::ComeBackToCurrent() {
    if (come_back_to_ || !current_) return;
    come_back_to_ = current_;
    if (!input_.Size()) {
        // A pipe cannot be read again: the record waits in memory.
        kept_.Clear();
        AppendFrom(*record_, kept_, current_->length);
    }
}

void CollectionReader::SettleFirstPass() {
    if (settled_) return;
    // The records nobody asked for still have their say.
    while (NextRecord()) {
    }
    settled_ = true;
    Pass& pass = *first_;
    if (pass.layers && !pass.stopped && !pass.bad_signature) {
        try {
            pass.layers->Finish(plaintext_size_.has_value());
        } catch (...) {
            NoteBelow(std::current_exception(), false);
        }
    }
    // Whatever ended the pass, nothing reads the input behind this thread
    // any more.
    if (pass.layers) pass.layers->StopReadingAhead();
    if (pass.pipe && verdict_.Fault() != CollectionFault::kOverSizeLimit) {
        try {
            pass.pipe->ReadToEnd();
        } catch (const PayloadTooLarge&) {
            verdict_.Note(CollectionFault::kOverSizeLimit);
        }
    }
    if (input_failure_) std::rethrow_exception(input_failure_);
    verdict_.Raise(marks_->Layered());
    // Every pass over a regular file ends with its stamp: a file rewritten
    // while it was read (at the same size, even with its old modification
    // time) may have given lines of two versions, stored or layered, and
    // the last block read first must have been the last block of the file
    // the pass then read.  A pipe cannot be read twice and has no stamp.
    if (input_.Size() && !input_.Unchanged()) {
        RaiseCollectionFault(CollectionFault::kFileChanged, marks_->Layered());
    }
}

ByteSource& CollectionReader::GoBack() {
    if (!come_back_to_) throw std::logic_error("GoBack without a record marked to come back to");
    SettleFirstPass();
    if (!input_.Size()) {
        kept_source_.emplace(kept_.Bytes());
        return *kept_source_;
    }
    // A regular file is read again: seeked to the record when stored, else
    // decoded again up to it.  Every byte must be what the first pass saw.
    input_.SeekTo(kMarkBytes);
    Pass& pass = second_.emplace();
    bool there = false;
    try {
        pass.layers = std::make_unique<PayloadLayers>(input_, *marks_, cipher_.get(), options_.key,
                                                      options_.read_ahead);
        pass.directory.emplace(pass.layers->Top(), PayloadSize(*pass.layers));
        there = pass.directory->GoTo(*come_back_to_);
    } catch (const ECodecError&) {
    }
    if (!there) {
        // Nothing of the record is handed over from a file that no longer
        // reaches it.
        if (pass.layers) pass.layers->StopReadingAhead();
        RaiseCollectionFault(CollectionFault::kFileChanged, marks_->Layered());
    }
    second_record_.emplace(*this, &*pass.directory, true);
    return *second_record_;
}

void CollectionReader::Finish(std::exception_ptr callers_failure) {
    if (!first_) Begin();
    SettleFirstPass();
    if (second_) {
        Pass& pass = *second_;
        // What the caller left of the record is read too: all of it must
        // still be there.
        if (second_record_) second_record_->Skip(~std::uint64_t{0});
        if (pass.directory && pass.directory->Fault()) verdict_.Note(CollectionFault::kFileChanged);
        if (pass.layers) pass.layers->StopReadingAhead();
        if (input_failure_) std::rethrow_exception(input_failure_);
        verdict_.Raise(marks_->Layered());
        if (!input_.Unchanged()) {
            RaiseCollectionFault(CollectionFault::kFileChanged, marks_->Layered());
        }
    }
    if (callers_failure) std::rethrow_exception(callers_failure);
}

static_assert(kCollectionStartSize == kMarkBytes + kSignatureSize, "the marks, then the signature");

bool LooksLikeCollection(std::string_view start) {
    std::uint8_t marks[kMarkBytes] = {0, 0};
    start.copy(reinterpret_cast<char*>(marks), kMarkBytes);
    if (MarksOf(marks).Layered()) return true;
    return start.size() >= kCollectionStartSize &&
           StartsWithSignature(
               std::span(reinterpret_cast<const std::uint8_t*>(start.data()), start.size())
                   .subspan(kMarkBytes));
}

}  // namespace linkdb2txt
