#include "collection/directory.h"

#include <algorithm>
#include <array>

#include "support/little_endian.h"

namespace linkdb2txt {
namespace {

// The first bytes of every payload with its layers removed.
constexpr std::array<std::uint8_t, kSignatureSize> kSignature = {1, 2, 3, 4, 5, 6, 7, 8};

// The record count, and each record's name length and data length.
constexpr std::size_t kCountBytes = 4;
constexpr std::size_t kNameLengthBytes = 2;
constexpr std::size_t kDataLengthBytes = 4;
static_assert(Directory::kBufferSize >= kNameLengthBytes + 65535 + kDataLengthBytes,
              "the longest record head fits the buffer");

}  // namespace

bool StartsWithSignature(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= kSignature.size() &&
           std::equal(kSignature.begin(), kSignature.end(), bytes.begin());
}

Directory::Directory(ByteSource& payload, std::optional<std::uint64_t> size)
    : window_(payload, kBufferSize, size) {}

std::nullopt_t Directory::Stop(CollectionFault fault) {
    fault_ = fault;
    data_left_ = 0;
    return std::nullopt;
}

bool Directory::ReadSignature() {
    // Only the signature's bytes: a layered payload that does not start
    // with it is refused before more of it is decoded.
    while (window_.Size() < kSignatureSize && window_.Refill(kSignatureSize - window_.Size())) {
    }
    if (!StartsWithSignature(window_.Bytes())) return false;
    window_.Consume(kSignatureSize);
    return true;
}

std::optional<RecordHead> Directory::Next() {
    if (data_left_ != 0) SkipData(data_left_);
    if (fault_) return std::nullopt;
    if (!left_) {
        if (!window_.Ensure(kCountBytes)) return Stop(CollectionFault::kCountCut);
        // The count backs nothing: each record is read as it comes, and a
        // count larger than the records present ends at the first one
        // missing.  A negative count is an empty directory.
        left_ = ReadLE32Signed(window_.Data());
        window_.Consume(kCountBytes);
    }
    if (*left_ <= 0) return std::nullopt;
    --*left_;

    if (!window_.Ensure(kNameLengthBytes)) return Stop(CollectionFault::kNameCut);
    const std::size_t name_size = ReadLE16(window_.Data());
    // The name and the data length together, one look at the buffer.
    const std::size_t head_size = kNameLengthBytes + name_size + kDataLengthBytes;
    if (!window_.Ensure(head_size)) {
        return Stop(window_.Size() >= kNameLengthBytes + name_size ? CollectionFault::kDataLengthCut
                                                                   : CollectionFault::kNameCut);
    }
    const std::uint8_t* head = window_.Data();
    const std::int32_t signed_length = ReadLE32Signed(head + kNameLengthBytes + name_size);
    if (signed_length < 0) return Stop(CollectionFault::kNegativeLength);
    window_.Consume(head_size);
    const auto length = static_cast<std::uint64_t>(signed_length);
    // A length that claims more than the payload holds is refused before
    // anything is read or seeked.
    if (const auto left = window_.Left(); left && length > *left) {
        return Stop(CollectionFault::kLengthPastPayload);
    }
    data_left_ = length;
    return RecordHead{
        std::string_view(reinterpret_cast<const char*>(head + kNameLengthBytes), name_size),
        RecordPlace{Offset(), length}};
}

bool Directory::GoTo(const RecordPlace& place) {
    if (place.offset < Offset()) return false;
    const std::uint64_t gap = place.offset - Offset();
    if (window_.Skip(gap) < gap) return false;
    left_ = 0;  // the walk is over: only this record is read
    data_left_ = place.length;
    return true;
}

void Directory::Delivered(std::uint64_t got, std::uint64_t wanted) {
    data_left_ -= got;
    if (got < wanted) Stop(CollectionFault::kDataCut);
}

std::size_t Directory::ReadData(std::uint8_t* destination, std::size_t n) {
    n = static_cast<std::size_t>(std::min<std::uint64_t>(n, data_left_));
    if (n == 0) return 0;
    const std::size_t got = window_.Read(destination, n);
    Delivered(got, n);
    return got;
}

std::uint64_t Directory::SkipData(std::uint64_t n) {
    n = std::min(n, data_left_);
    if (n == 0) return 0;
    const std::uint64_t got = window_.Skip(n);
    Delivered(got, n);
    return got;
}

}  // namespace linkdb2txt
