#include "collection/directory_walker.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "support/byte_stream.h"
#include "support/exceptions.h"
#include "support/little_endian.h"

namespace linkdb2txt {
namespace {

// The first bytes of every payload with its layers removed.
constexpr std::array<std::uint8_t, kSignatureSize> kSignature = {1, 2, 3, 4, 5, 6, 7, 8};

// A read straight into the caller's memory pays off from this size on;
// smaller reads go through the buffer.
constexpr std::size_t kDirectReadFrom = 64 * 1024;

// One record's data as a source of its own: at most its length, and the
// failures of the layers below told apart from the visitor's own.
class RecordData final : public ByteSource {
public:
    RecordData(PayloadReader& payload, std::uint64_t length) : payload_(payload), left_(length) {}

    std::size_t Read(std::uint8_t* destination, std::size_t n) override {
        n = static_cast<std::size_t>(std::min<std::uint64_t>(n, left_));
        return Take(n, [&] { return payload_.Read(destination, n); });
    }
    std::uint64_t Skip(std::uint64_t n) override {
        n = std::min(n, left_);
        return Take(n, [&] { return payload_.Skip(n); });
    }

    std::uint64_t Left() const { return left_; }
    bool Short() const { return short_; }
    const std::exception_ptr& LayerFailure() const { return layer_failure_; }

private:
    // Runs one read or skip of n bytes of the record, keeping what a layer
    // below raises, and counts what it delivered.
    template <class Step>
    auto Take(std::uint64_t n, Step step) -> decltype(step()) {
        try {
            const auto got = step();
            left_ -= got;
            if (got < n) left_ = 0, short_ = true;
            return got;
        } catch (...) {
            layer_failure_ = std::current_exception();
            throw;
        }
    }

    PayloadReader& payload_;            // where the bytes come from
    std::uint64_t left_;                // bytes of the record not yet delivered
    bool short_ = false;                // the payload ended inside the record
    std::exception_ptr layer_failure_;  // what a layer below raised, if anything
};

}  // namespace

PayloadReader::PayloadReader(ByteSource& payload, std::optional<std::uint64_t> size,
                             std::uint64_t consumed)
    : payload_(payload),
      size_(size),
      // A payload shorter than the buffer fits it whole.
      capacity_(size && *size < kBufferSize + consumed
                    ? static_cast<std::size_t>(*size > consumed ? *size - consumed : 0)
                    : kBufferSize),
      buffer_(std::make_unique_for_overwrite<std::uint8_t[]>(capacity_)),
      offset_(consumed) {}

std::optional<std::uint64_t> PayloadReader::Left() const {
    if (!size_) return std::nullopt;
    return *size_ > offset_ ? *size_ - offset_ : 0;
}

bool PayloadReader::Fill(std::size_t n) {
    if (end_ - begin_ >= n) return true;
    if (ended_) return false;
    if (begin_ != 0) {
        std::memmove(buffer_.get(), buffer_.get() + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
    }
    // Read no further than the payload's known end, so that a regular
    // file's next record can still be seeked to.  The first fill takes
    // only the signature: a layered payload that does not start with it
    // is refused before more of it is decoded.
    std::size_t want =
        offset_ == 0 && end_ == 0 ? std::min(capacity_, kSignatureSize) : capacity_ - end_;
    if (const auto left = Left()) {
        const std::uint64_t unread = *left > end_ ? *left - end_ : 0;
        want = static_cast<std::size_t>(std::min<std::uint64_t>(want, unread));
    }
    const std::size_t got = payload_.Read(buffer_.get() + end_, want);
    end_ += got;
    if (got < want) ended_ = true;  // a short read is the true end
    return end_ - begin_ >= n;
}

const std::uint8_t* PayloadReader::Take(std::size_t n) {
    if (!Fill(n)) return nullptr;
    const std::uint8_t* field = buffer_.get() + begin_;
    begin_ += n;
    offset_ += n;
    return field;
}

std::size_t PayloadReader::Read(std::uint8_t* destination, std::size_t n) {
    std::size_t done = std::min(n, end_ - begin_);
    if (done != 0) std::memcpy(destination, buffer_.get() + begin_, done);
    begin_ += done;
    offset_ += done;
    while (done < n && !ended_) {
        const std::size_t want = n - done;
        if (want >= kDirectReadFrom) {
            const std::size_t got = payload_.Read(destination + done, want);
            done += got;
            offset_ += got;
            if (got < want) ended_ = true;
        } else {
            Fill(want);
            const std::size_t part = std::min(want, end_ - begin_);
            if (part == 0) break;
            std::memcpy(destination + done, buffer_.get() + begin_, part);
            begin_ += part;
            offset_ += part;
            done += part;
        }
    }
    return done;
}

std::uint64_t PayloadReader::Skip(std::uint64_t n) {
    const auto buffered = static_cast<std::size_t>(std::min<std::uint64_t>(n, end_ - begin_));
    begin_ += buffered;
    offset_ += buffered;
    std::uint64_t done = buffered;
    if (done < n && !ended_) {
        const std::uint64_t got = payload_.Skip(n - done);
        if (got < n - done) ended_ = true;
        done += got;
        offset_ += got;
    }
    return done;
}

bool HandOver(PayloadReader& payload, std::uint64_t length, RecordVisitor& visitor, bool later,
              std::exception_ptr& visitor_failure) {
    RecordData data(payload, length);
    if (!visitor_failure) {
        try {
            if (later) {
                visitor.ReadLater(data, length);
            } else {
                visitor.Read(data, length);
            }
        } catch (...) {
            // A layer's failure is the file's and goes on; anything else
            // (the export could not be written, say) is the visitor's, and
            // waits until the file has had its verdict.
            if (data.LayerFailure()) std::rethrow_exception(data.LayerFailure());
            visitor_failure = std::current_exception();
        }
    }
    if (data.Left() != 0) data.Skip(data.Left());
    return !data.Short();
}

bool IsSignature(const std::uint8_t* bytes) {
    return std::equal(kSignature.begin(), kSignature.end(), bytes);
}

bool ReadSignature(PayloadReader& payload) {
    const std::uint8_t* signature = payload.Take(kSignature.size());
    return signature != nullptr && IsSignature(signature);
}

WalkOutcome WalkRecords(PayloadReader& payload, RecordVisitor& visitor, bool keep_later,
                        ByteStream& kept) {
    WalkOutcome outcome;
    const auto read_error = [&] {
        outcome.fault = std::make_exception_ptr(EReadError(kStreamReadError));
        return outcome;
    };

    const std::uint8_t* count_field = payload.Take(4);
    if (count_field == nullptr) return read_error();
    const std::int32_t count = ReadLE32Signed(count_field);

    // The count backs nothing: each record is read as it comes, and a count
    // larger than the records present ends at the first one missing.
    for (std::int32_t i = 0; i < count; ++i) {
        const std::uint8_t* name_length = payload.Take(2);
        if (name_length == nullptr) return read_error();
        const std::size_t name_size = ReadLE16(name_length);
        // The name and the data length together, one look at the buffer.
        const std::uint8_t* head = payload.Take(name_size + 4);
        if (head == nullptr) return read_error();
        const std::string_view name(reinterpret_cast<const char*>(head), name_size);
        const std::int32_t signed_length = ReadLE32Signed(head + name_size);
        if (signed_length < 0) return read_error();
        const auto length = static_cast<std::uint64_t>(signed_length);
        // A length that claims more than the payload holds is refused before
        // anything is read or seeked.
        if (const auto left = payload.Left(); left && length > *left) return read_error();

        const RecordUse use = outcome.visitor_failure ? RecordUse::kPassOver : visitor.Want(name);
        bool whole = true;
        if (use == RecordUse::kReadNow) {
            whole = HandOver(payload, length, visitor, false, outcome.visitor_failure);
        } else if (use == RecordUse::kReadLater && !outcome.later) {
            outcome.later = RecordPlace{payload.Offset(), length};
            if (keep_later) {
                // A pipe cannot be read again: the record waits in memory.
                kept.Clear();
                RecordData data(payload, length);
                whole = AppendFrom(data, kept, length) == length;
            } else {
                whole = payload.Skip(length) == length;
            }
        } else {
            whole = payload.Skip(length) == length;
        }
        if (!whole) return read_error();
    }
    return outcome;
}

}  // namespace linkdb2txt
